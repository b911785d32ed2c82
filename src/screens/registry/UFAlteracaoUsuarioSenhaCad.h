#pragma once
// "Troca de senha": the logged-in user changes his own login code and password (opened from the main
// menu for update with the parameter "id"; there is no inclusion).

#include "frames/UFXCad.h"

#include <memory>

class QLabel;
class QLineEdit;
class TXPasswordInput;

class TFAlteracaoUsuarioSenhaCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFAlteracaoUsuarioSenhaCad(QWidget* container);
    ~TFAlteracaoUsuarioSenhaCad() override;

    QLabel* EId = nullptr;
    QLabel* ENome = nullptr;
    QLineEdit* ECodigo = nullptr;
    QLineEdit* ESenha = nullptr;

protected:
    void LoadRecords() override;
    void SaveDone(bool ok, const std::string& error) override;

private:
    std::unique_ptr<TXPasswordInput> mPassword;
};
