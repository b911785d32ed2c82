#pragma once
// Persons, with the kinds listed chosen by three boxes; from here the user registration of a person
// opens for program users ("Usuário") or planting/collection users.

#include "frames/UFXSel.h"
#include "screens/registry/UXPessoaKinds.h"

class QCheckBox;

class TFPessoaSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFPessoaSel(QWidget* container);

    QCheckBox* CUsuario = nullptr;
    QCheckBox* CPessoa = nullptr;
    QCheckBox* CUsuarioGenot = nullptr;
    QPushButton* BUsuario = nullptr;
    QPushButton* BUsuarioGenot = nullptr;

    TXPessoaKinds Kinds() const;
    // "Usuário" (programUser) or the planting/collection button.
    void OpenUser(bool programUser);

protected:
    void BSearchClick() override;
    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    bool mProgramUser = true;
    std::string mPerson;
};
