/*
 * A read-only detail frame for one LOG_API_JSON row. The constructor declares the table script and
 * builds the crop/season/agreement panel, labels, an operation label and two tabs of fixed-font
 * panes for the JSON sent and received. LoadRecords refuses every mode but consult and loads the
 * row joined with its project and server. After the load, SessionSelect fills the controls that
 * are not bound to a field.
 */
#include "chipper/screens/UFAPILogCad.h"

#include "chipper/UXApiTexts.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "shell/UXFrameControl.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <stdexcept>

namespace {

// The panes are read-only and use the system fixed-width font, so JSON columns line up.
QPlainTextEdit* NewPane(const char* name) {
    auto* pane = new QPlainTextEdit;
    pane->setObjectName(QString::fromLatin1(name));
    pane->setReadOnly(true);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return pane;
}

// A null, empty or non-integer value gives -1; " 12 " is trimmed and gives 12.
int IdOf(const TXVariant& v) {
    const std::string text = v.IsEmptyOrNull() ? std::string() : Trim(v.AsString());
    return IsInteger(text) ? std::stoi(text) : -1;
}

} // namespace

TFAPILogCad::TFAPILogCad(QWidget* container) : TFXCad(container) {
    MainTable = "log_api_json";
    // Fields marked /nosave are filled from the joins in LoadRecords.
    DS->Script = {
        "ID log_api_json TABLE LOG_API_JSON (ID sftInteger /key, PROJETO_CODIGO sftString /nosave, "
        "NOME_SERVIDOR sftString /nosave, FULLPATH sftString, OPERATION sftInteger, JSON_ENVIO sftBlob, "
        "JSON_RETORNO sftBlob, ID_CULTURA sftInteger /nosave, ID_SAFRA sftInteger /nosave, "
        "ID_CONVENIO sftInteger /nosave);"};
    auto* place = new QWidget;
    Form()->addRow(place);
    Panel = new TFCulturaSafraConvenioPanel(place);
    AddLabel(QStringLiteral("Projeto"), "projeto_codigo");
    AddLabel(QStringLiteral("Servidor"), "nome_servidor");
    LOperation = new QLabel;
    LOperation->setObjectName(QStringLiteral("LOperation"));
    Form()->addRow(ToQString(Utf8ToCp1252("Operação")), LOperation);
    AddLabel(QStringLiteral("Caminho"), "fullpath")->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PC = new QTabWidget;
    PC->setObjectName(QStringLiteral("PC"));
    MEnvio = NewPane("MEnvio");
    MRetorno = NewPane("MRetorno");
    PC->addTab(MEnvio, QStringLiteral(" Envio "));
    PC->addTab(MRetorno, QStringLiteral(" Retorno "));
    Form()->addRow(PC);
    // These fields get no edit control of their own; ShowRecord puts the operation, both JSON
    // texts and the three ids on screen.
    std::vector<std::string> lines = DE->EditList();
    for (const char* field :
         {"/operation", "/json_envio", "/json_retorno", "/id_cultura", "/id_safra", "/id_convenio"})
        lines.push_back(field);
    DE->SetEditList(std::move(lines));
    CadControl->FrameCaption = ToQString(Utf8ToCp1252("API Log - Comunicação"));
    CadControl->SetClientWidth(640);
    CadControl->SetClientHeight(480);
}

QLabel* TFAPILogCad::AddLabel(const QString& caption, const std::string& field) {
    auto* label = new QLabel;
    AddControl(caption, label, field);
    return label;
}

void TFAPILogCad::LoadRecords() {
    // Thrown before anything loads: the frame shows it and closes.
    if (CadOp() != coConsult)
        throw std::runtime_error(Utf8ToCp1252("Não há edição nesse Cadastro."));
    // The joins are LEFT OUTER, so a log row with no project or server still loads, with those
    // fields null.
    SelectById(*DE, "SELECT LAJ.ID, LAJ.FULLPATH, LAJ.OPERATION, LAJ.JSON_ENVIO, LAJ.JSON_RETORNO, "
                    "G.PROJETO_CODIGO, G.ID_CULTURA, G.ID_SAFRA, G.ID_CONVENIO, API.NOME AS NOME_SERVIDOR "
                    "FROM LOG_API_JSON LAJ LEFT OUTER JOIN GENOTIPAGEM G ON (LAJ.ID_GENOTIPAGEM = G.ID) "
                    "LEFT OUTER JOIN API_SERVERS API ON (LAJ.ID_API_SERVERS = API.ID) WHERE LAJ.ID=:id");
}

// The base call loads the row into DE first; only then can ShowRecord read it.
void TFAPILogCad::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXCad::SessionSelect(id, sql);
    ShowRecord();
}

void TFAPILogCad::ShowRecord() {
    // With no record loaded the controls keep whatever they showed before.
    if (DE->RecordCount() == 0)
        return;
    LOperation->setText(ToQString(ApiOperationText(DE->GetValue("operation"))));
    auto text = [this](const char* field) {
        const TXVariant v = DE->GetValue(field);
        return v.IsEmptyOrNull() ? QString() : ToQString(v.AsString());
    };
    // A null JSON field clears its pane.
    MEnvio->setPlainText(text("json_envio"));
    MRetorno->setPlainText(text("json_retorno"));
    Panel->ShowCrop(IdOf(DE->GetValue("id_cultura")));
    Panel->ShowSeason(IdOf(DE->GetValue("id_safra")));
    Panel->ShowAgreement(IdOf(DE->GetValue("id_convenio")));
}
