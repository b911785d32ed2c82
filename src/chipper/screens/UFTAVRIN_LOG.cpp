/*
 * Shows the error log of a chipper operation together with its project's data, and saves the text
 * as a CSV file. ShowProject, SetLog and SetErrorCount only fill the widgets, and SaveClick is the
 * only method that writes a file. SaveClick keeps mProjectCode and mFileName so that a later save
 * proposes the file it wrote last.
 */
#include "chipper/screens/UFTAVRIN_LOG.h"

#include "chipper/UXApiTexts.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The label has no parent here; the layout it is added to reparents it to the window.
QLabel* NewValue(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TFTAVRIN_LOG::TFTAVRIN_LOG(QWidget* container) : TFXFrameSession(container) {
    setWindowTitle(QStringLiteral("Chipper - Log"));
    auto* layout = new QVBoxLayout(this);
    auto* place = new QWidget(this);
    layout->addWidget(place);
    // The crop/season/agreement panel is put on its own holder widget so it takes one place in the
    // vertical layout.
    Panel = new TFCulturaSafraConvenioPanel(place);
    auto* form = new QFormLayout;
    LProjeto = NewValue("LProjeto");
    LTipoColeta = NewValue("LTipoColeta");
    LSeqInicial = NewValue("LSeqInicial");
    LTipoAmostra = NewValue("LTipoAmostra");
    form->addRow(QStringLiteral("Projeto"), LProjeto);
    form->addRow(QStringLiteral("Tipo Coleta"), LTipoColeta);
    // Accented literals go through Utf8ToCp1252 before ToQString, like the other Windows-1252
    // texts shown here.
    form->addRow(ToQString(Utf8ToCp1252("Seq. Inicial Placa")), LSeqInicial);
    form->addRow(QStringLiteral("Tipo Amostra"), LTipoAmostra);
    layout->addLayout(form);
    MLog = new QPlainTextEdit(this);
    MLog->setObjectName(QStringLiteral("MLog"));
    MLog->setReadOnly(true);
    MLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(MLog, 1);
    auto* bottom = new QHBoxLayout;
    LLinhas = NewValue("LLinhas");
    bottom->addWidget(LLinhas, 1);
    BSalvar = new QPushButton(QStringLiteral("&Salvar Log"), this);
    BSalvar->setObjectName(QStringLiteral("BSalvar"));
    BFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    BFechar->setObjectName(QStringLiteral("BFechar"));
    bottom->addWidget(BSalvar);
    bottom->addWidget(BFechar);
    layout->addLayout(bottom);
    resize(640, 480);
    // Both clicks run inside Guarded, so an exception from saving or closing is handled by the
    // frame base rather than escaping the Qt slot.
    connect(BSalvar, &QPushButton::clicked, this, [this] { Guarded([this] { SaveClick(); }); });
    connect(BFechar, &QPushButton::clicked, this, [this] { Guarded([this] { Close(0, false); }); });
}

void TFTAVRIN_LOG::SessionReady() {
    TFXFrameSession::SessionReady();
    // The base class's ready handling runs every time, but editing is allowed only on the first
    // call.
    if (mReady)
        return;
    mReady = true;
    AllowEdit();
}

void TFTAVRIN_LOG::ShowProject(const std::string& code, const std::string& collectionType,
                               const std::string& firstPlate, const std::string& sampleType, int crop,
                               int season, int agreement) {
    // The code is kept only to propose a log file name in SaveClick.
    mProjectCode = code;
    LProjeto->setText(ToQString(code));
    LTipoColeta->setText(ToQString(collectionType));
    LSeqInicial->setText(ToQString(firstPlate));
    LTipoAmostra->setText(ToQString(sampleType));
    Panel->ShowCrop(crop);
    Panel->ShowSeason(season);
    Panel->ShowAgreement(agreement);
}

void TFTAVRIN_LOG::SetLog(const std::string& text) {
    MLog->setPlainText(ToQString(text));
}

void TFTAVRIN_LOG::SetErrorCount(int count) {
    LLinhas->setText(ToQString(Utf8ToCp1252("Seleção com Erro: ") + std::to_string(count)));
}

void TFTAVRIN_LOG::SaveClick() {
    // Proposes the path of the last save if there is one; otherwise it builds a name from the
    // project code and the current time.
    const std::string proposed =
        mFileName.empty() ? ChipperLogProposedName(mProjectCode, NowText()) : mFileName;
    const std::string chosen = SaveFileDialog("Salvar Log", "Arquivo CSV (*.csv)|*.csv", proposed);
    // A blank or cancelled choice leaves everything as it was.
    if (Trim(chosen).empty())
        return;
    const std::string path = ChipperLogPath(chosen);
    std::error_code ec;
    // The error_code overload gives false when the check itself fails, so in that case nothing is
    // asked and the file is written.
    if (std::filesystem::exists(path, ec) &&
        !::Confirm("O Arquivo [" + path + "] existe.\r\nSobrescrever?", true))
        return;
    // A failed write is said, and the window stays.
    const std::string error = WriteChipperLog(path, FromQString(MLog->toPlainText()));
    if (!error.empty()) {
        ShowError(error);
        return;
    }
    // Remembered only after a write with no error, so a failed path is never proposed again.
    mFileName = path;
}
