/*
 * The edit frame for API servers, built mostly from a registry pair: the table script, the edits,
 * the load query and the model lookup. The constructor adds a status label, an address edit with
 * its own required check, and a tab widget. Its tabs hold edits for the token prefix and suffix
 * and for the user and password, each bound to its field by object name. New records start with
 * status 0, and the status text is refreshed after each load.
 */
#include "chipper/screens/UFAPI_ServersCad.h"

#include "chipper/UXApiTexts.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXSelControl.h"
#include "screens/registry/UXRegistryPairs.h"
#include "shell/UXFrameControl.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {

const TXRegistryPair& ServerCadPair() {
    // Built once on the first call and shared by every frame. Choosing a model opens
    // TFModeloAPISel and copies its id and name back. nome_api_modelo is not saved and is filled
    // by the join in Load.
    static const TXRegistryPair pair{
        .CadClass = "TFAPI_ServersCad",
        .CadCaption = "Servidores API",
        .Width = 520,
        .Height = 300,
        .Table = "api_servers",
        .Script = "ID api_servers TABLE API_SERVERS (ID sftInteger /key, NOME sftString, ENDERECO sftString, "
                  "ID_API_MODELO sftInteger, STATUS sftInteger, USUARIO sftString, SENHA sftString, "
                  "PREFIX_TOKEN sftString, SUFIX_TOKEN sftString, NOME_API_MODELO sftString /nosave);",
        .Edits = {{"id", "ID", 0},
                  {"nome", "Nome do Servidor API", 30, "Nome do Servidor API"},
                  {.Field = "id_api_modelo",
                   .Label = "Modelo (JSON)",
                   .MaxLength = 9,
                   .Required = "Modelo de Comunicação API/REST",
                   .CallClass = "TFModeloAPISel",
                   .CallId = "modelo_id",
                   .CallResult = "id_api_modelo=id;nome_api_modelo=nome",
                   .NameField = "nome_api_modelo",
                   .MustKey = "id_api_modelo=id",
                   .MustTable = "api_modelo",
                   .MustResult = "nome_api_modelo=nome",
                   .MustCaption = "Modelo de Comunicação API/REST"}},
        .First = "nome",
        .Load =
            "select api_s.id, api_s.id_api_modelo, api_s.nome, api_s.endereco, api_s.usuario, api_s.senha, "
            "api_s.status, api_s.prefix_token, api_s.sufix_token, api_m.nome as nome_api_modelo from "
            "api_servers api_s    LEFT OUTER JOIN api_modelo api_m ON (api_m.id = api_s.id_api_modelo)  "
            "where api_s.id=:id"};
    return pair;
}

QLineEdit* NewEdit(int maxLength, const char* name) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(maxLength);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

TFAPI_ServersCad::TFAPI_ServersCad(QWidget* container) : TFRegistryCad(container, ServerCadPair()) {
    // Status and address sit under the name; the address and credentials keep their case.
    LStatus = new QLabel;
    LStatus->setObjectName(QStringLiteral("LStatus"));
    LStatus->setFocusPolicy(Qt::NoFocus);
    Form()->insertRow(2, QStringLiteral("Status"), LStatus);
    std::vector<std::string> lines = DE->EditList();
    lines.push_back("/status");
    DE->SetEditList(std::move(lines));
    EEndereco = Bind(NewEdit(200, "EEndereco"), "endereco");
    Form()->insertRow(3, ToQString(Utf8ToCp1252("Endereço")), EEndereco);
    // The handler set up by the base class is captured by value, so the address gets its own check
    // while every other control still goes through the pair's checks.
    DE->OnEditExit = [this, pairChecks = DE->OnEditExit](TXDataEntry& de, QWidget* control, bool& valid) {
        if (control == EEndereco)
            valid = CheckField("endereco", control);
        else
            pairChecks(de, control, valid);
    };

    PC = new QTabWidget;
    PC->setObjectName(QStringLiteral("PC"));
    auto* token = new QWidget;
    auto* tokenForm = new QFormLayout(token);
    tokenForm->addRow(QStringLiteral("Token (Prefixo)"), Bind(NewEdit(200, "EPrefixToken"), "prefix_token"));
    tokenForm->addRow(QStringLiteral("Token (Sufixo)"), Bind(NewEdit(200, "ESufixToken"), "sufix_token"));
    auto* user = new QWidget;
    auto* userForm = new QFormLayout(user);
    userForm->addRow(ToQString(Utf8ToCp1252("Usuário")), Bind(NewEdit(50, "EUsuario"), "usuario"));
    QLineEdit* password = Bind(NewEdit(200, "ESenha"), "senha");
    // The password is masked only on screen; it is still loaded and saved through the "senha"
    // field.
    password->setEchoMode(QLineEdit::Password);
    userForm->addRow(QStringLiteral("Senha"), password);
    PC->addTab(token, QStringLiteral("Token"));
    PC->addTab(user, ToQString(Utf8ToCp1252("Usuário")));
    Form()->addRow(PC);
}

// Appends "objectName=field" to the edit list, for example "EEndereco=endereco", so the object
// name must be set before Bind is called, as NewEdit does.
QLineEdit* TFAPI_ServersCad::Bind(QLineEdit* edit, const std::string& field) {
    std::vector<std::string> lines = DE->EditList();
    lines.push_back(FromQString(edit->objectName()) + "=" + field);
    DE->SetEditList(std::move(lines));
    return edit;
}

// Every new record starts at status 0.
void TFAPI_ServersCad::NewRecord(int index) {
    // Activation on the list is the only way to "Ativo".
    DE->SetValueAt(index, "status", TXVariant::FromInt(0));
    ShowStatus();
}

// The address is required and is checked here; every other field goes to the registry checks.
bool TFAPI_ServersCad::CheckField(const std::string& field, QWidget* control) {
    if (field == "endereco")
        return RequireValue(control, DE->GetValue("endereco"),
                            Utf8ToCp1252("Endereço de acesso ao Servidor"));
    return TFRegistryCad::CheckField(field, control);
}

void TFAPI_ServersCad::SessionSelect(const std::string& id, TXSQL& sql) {
    TFRegistryCad::SessionSelect(id, sql);
    ShowStatus();
}

// With no record loaded the status label keeps its previous text.
void TFAPI_ServersCad::ShowStatus() {
    if (DE->RecordCount() > 0)
        LStatus->setText(ToQString(ApiServerStatusText(DE->GetValue("status"))));
}
