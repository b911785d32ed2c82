/*
 * Converts a seed-selection CSV into a merge-order JSON through a TXMaqCConvert held by value. The
 * two file edits are read-only, so mWork.Source and mWork.JsonFile change only through the
 * dialogs, through SetSource or through the caller's parameters. The project code and the
 * optimisation flag are copied into mWork only when Gerar is clicked. The caller's parameters are
 * read once, after the first show, on a queued call.
 */
#include "chipper/screens/UFTAVRIN_MAQC.h"

#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXUpperCaseEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fills the two out-parameters with the new edit and its "..." button and returns the row that
// holds them. The edit is read-only, so a path can come only from the button.
QHBoxLayout* FileRow(QLineEdit*& edit, QToolButton*& button, const char* editName, const char* buttonName) {
    auto* row = new QHBoxLayout;
    edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(editName));
    edit->setReadOnly(true);
    edit->setMinimumWidth(420);
    button = new QToolButton;
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setText(QStringLiteral("..."));
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

} // namespace

TFTAVRIN_MAQC::TFTAVRIN_MAQC(QWidget* container) : TFXFrame(container) {
    setWindowTitle(QStringLiteral("Chipper - Converte Arquivo - Maq. C "));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Arquivo Origem"), FileRow(EOrigem, BOrigem, "EOrigem", "BOrigem"));
    form->addRow(QStringLiteral("Arquivo JSON"), FileRow(EJson, BJson, "EJson", "BJson"));
    EProjeto = new QLineEdit;
    EProjeto->setObjectName(QStringLiteral("EProjeto"));
    EProjeto->setMaxLength(20);
    // The project code is limited to 20 characters and shown in upper case as it is typed.
    UpperCaseEdit(EProjeto);
    form->addRow(QStringLiteral("Projeto"), EProjeto);
    CBOtimizacao = new QCheckBox(ToQString(Utf8ToCp1252("Otimização")));
    CBOtimizacao->setObjectName(QStringLiteral("CBOtimizacao"));
    form->addRow(QString(), CBOtimizacao);
    layout->addLayout(form);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BGerar = new QPushButton(QStringLiteral("&Gerar"));
    BGerar->setObjectName(QStringLiteral("BGerar"));
    BGerar->setDefault(true);
    BFechar = new QPushButton(QStringLiteral("&Fechar"));
    BFechar->setObjectName(QStringLiteral("BFechar"));
    buttons->addWidget(BGerar);
    buttons->addWidget(BFechar);
    layout->addLayout(buttons);
    // The tab chain skips the read-only path edits and goes from button to button.
    setTabOrder(BOrigem, BJson);
    setTabOrder(BJson, EProjeto);
    setTabOrder(EProjeto, CBOtimizacao);
    setTabOrder(CBOtimizacao, BGerar);
    setTabOrder(BGerar, BFechar);
    connect(BOrigem, &QToolButton::clicked, this, [this] { Guarded([this] { ChooseSource(); }); });
    connect(BJson, &QToolButton::clicked, this, [this] { Guarded([this] { ChooseJson(); }); });
    connect(BGerar, &QPushButton::clicked, this, [this] { Guarded([this] { GerarClick(); }); });
    connect(BFechar, &QPushButton::clicked, this, [this] { Guarded([this] { Close(0, false); }); });
    AllowEdit();
}

void TFTAVRIN_MAQC::ChooseSource() {
    // The dialog opens on the current source, and an empty answer means it was cancelled.
    const std::string chosen = OpenFileDialog("Arquivo Origem", "Arquivo CSV (*.csv)|*.csv", mWork.Source);
    if (chosen.empty())
        return;
    SetSource(chosen);
}

void TFTAVRIN_MAQC::SetSource(const std::string& source) {
    // The folder is kept as chosen: Linux names are case-sensitive.
    mWork.Source = UserExistingFileName(source);
    EOrigem->setText(ToQString(mWork.Source));
    // A JSON name is proposed only while none is set, so a name the user picked is never replaced
    // when the source changes.
    if (mWork.JsonFile.empty()) {
        mWork.JsonFile = TXMaqCConvert::ProposedJsonName(mWork.Source);
        EJson->setText(ToQString(mWork.JsonFile));
    }
}

void TFTAVRIN_MAQC::showEvent(QShowEvent* event) {
    TFXFrame::showEvent(event);
    // Parameters are taken only on the first show; a later show leaves the edits as they are.
    if (mShown)
        return;
    mShown = true;
    // The caller sets the parameters right after opening the screen: read them once it has.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Guarded([this] {
                // An empty or absent "arquivo_origem" leaves the source untouched, and the same
                // holds for "projeto_codigo".
                if (const auto* source = Params().Find("arquivo_origem");
                    source && !source->AsString().empty())
                    SetSource(source->AsString());
                if (const auto* code = Params().Find("projeto_codigo"); code && !code->AsString().empty())
                    EProjeto->setText(ToQString(code->AsString()));
            });
        },
        Qt::QueuedConnection);
}

void TFTAVRIN_MAQC::ChooseJson() {
    const std::string chosen = SaveFileDialog("Arquivo JSON", "Arquivo JSON (*.json)|*.json", mWork.JsonFile);
    if (chosen.empty())
        return;
    // UserNewFileName gets ".JSON" as the extension for the new file.
    mWork.JsonFile = UserNewFileName(chosen, ".JSON");
    EJson->setText(ToQString(mWork.JsonFile));
}

void TFTAVRIN_MAQC::GerarClick() {
    // The project and the flag are read at click time, so edits made after choosing the files
    // still count.
    mWork.ProjectCode = FromQString(EProjeto->text());
    mWork.Optimize = CBOtimizacao->isChecked();
    mWork.Gerar();
}
