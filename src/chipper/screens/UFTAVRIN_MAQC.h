#pragma once
// "Chipper - Converte Arquivo - Maq. C ": turns a seed-selection file into one merge-order JSON file
// for the selector machine, without the database.

#include "chipper/merge/UXMaqCConvert.h"
#include "shell/UFXFrame.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFTAVRIN_MAQC : public TFXFrame {
    Q_OBJECT
public:
    explicit TFTAVRIN_MAQC(QWidget* container);

    QLineEdit* EOrigem = nullptr;
    QToolButton* BOrigem = nullptr;
    QLineEdit* EJson = nullptr;
    QToolButton* BJson = nullptr;
    QLineEdit* EProjeto = nullptr;
    QCheckBox* CBOtimizacao = nullptr;
    QPushButton* BGerar = nullptr;
    QPushButton* BFechar = nullptr;

    const TXMaqCConvert& Work() const { return mWork; }
    void ChooseSource();
    void ChooseJson();
    void GerarClick();

protected:
    // A caller may name the selection file ("arquivo_origem") and the project ("projeto_codigo").
    void showEvent(QShowEvent* event) override;

private:
    void SetSource(const std::string& source);

    TXMaqCConvert mWork;
    bool mShown = false;
};
