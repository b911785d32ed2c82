/*
 * Lists the API servers under a status filter and runs the "Ativar" activation as a chain of named
 * session replies. Activate confirms, keeps the server's id and model, denies edits and starts a
 * transaction. Send issues each step under its own name, and SessionCommand moves from api.off to
 * api.on to api.commit as each reply with the awaited name arrives. Replies and SQL errors under
 * other names go to the base. mStep is the shared state: it is non-empty while a chain runs, and
 * EndActivation clears it, rolls back after an error, re-enables edits and reports.
 */
#include "chipper/screens/UFAPI_ServersSel.h"

#include "chipper/UXApiTexts.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXServerRollback.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXComboBox.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UXRegistryPairs.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Built once on first call and returned by reference, so the base constructor gets the list's
// caption, rights option, columns, query and the registry screen it opens.
const TXRegistryPair& ServerSelPair() {
    static const TXRegistryPair pair{
        .SelClass = "TFAPI_ServersSel",
        .SelCaption = "Servidores API",
        .RightsOption = "LAPI_SERVERS",
        .Columns = {"id;Id;40;R;N", "nome;Servidor;180;L;S", "nome_api_modelo;Padrão;120;L;S"},
        .Search = "api.id, api.nome, api.status, api.id_api_modelo, modelo.nome as nome_api_modelo",
        .From = "api_servers api LEFT OUTER JOIN api_modelo modelo ON  (api.id_api_modelo = modelo.id) ",
        .CadClass = "TFAPI_ServersCad"};
    return pair;
}

} // namespace

TFAPI_ServersSel::TFAPI_ServersSel(QWidget* container) : TFRegistrySel(container, ServerSelPair()) {
    // Matches the "api" alias used in the Search and From of the pair.
    SPC->TablePrefix = "api";
    ORG->SetItems({{"Id", "api.id"}, {"Nome", "api.nome"}}, 1);
    auto* box = new QGroupBox(QStringLiteral(" Status "), this);
    auto* boxLayout = new QHBoxLayout(box);
    CBStatus = new TXComboBox(box);
    CBStatus->setObjectName(QStringLiteral("CBStatus"));
    CBStatus->SetItems({"Todos", "Inativo", "Ativo"});
    // Index 2 is "Ativo", so the list opens on active servers.
    CBStatus->setCurrentIndex(2);
    boxLayout->addWidget(CBStatus);
    TopLayout()->addWidget(box);
    // A changed filter unbinds SG and marks the search stale instead of searching at once.
    connect(CBStatus, &QComboBox::currentIndexChanged, this, [this] {
        SG->Bind(nullptr);
        MarkSearchStale();
    });
    BAtivar = AddButton(QStringLiteral("&Ativar"));
    BAtivar->setObjectName(QStringLiteral("BAtivar"));
    BAtivar->setVisible(false);
    connect(BAtivar, &QPushButton::clicked, this, [this] { Guarded([this] { Activate(); }); });
    // Each change of row decides again whether "Ativar" shows.
    SG->OnChangedRow = [this](TXCustomGrid&, int, int) { ShowActivate(); };
    // Inactive rows get red text, except the focused row, which keeps the grid's own focus colors.
    SG->OnSetColor = [this](TXCustomGrid&, int, int y, bool focused, QColor& fore, QColor&) {
        if (!focused && !RowActive(y))
            fore = Qt::red;
    };
}

TFAPI_ServersSel::~TFAPI_ServersSel() {
    // The base unbinds the list while it goes: nothing of this screen is left to call back.
    SG->OnChangedRow = nullptr;
    SG->OnSetColor = nullptr;
}

void TFAPI_ServersSel::SessionReady() {
    // CallCreated of the chipper screen sets "ativo" = "S"; the filter is then forced to "Ativo"
    // and locked before the base's SessionReady runs.
    if (const TXDataListValue* active = Params().Find("ativo"); active && SameText(active->AsString(), "S")) {
        CBStatus->setCurrentIndex(2);
        CBStatus->setEnabled(false);
    }
    TFRegistrySel::SessionReady();
}

bool TFAPI_ServersSel::AddConditions(TXSQL& sql) {
    if (CBStatus->currentIndex() > 0) {
        sql.AddWhere("(api.status = :status)");
        sql.ParamInteger("status", int64_t{CBStatus->currentIndex() - 1});
    }
    return TFRegistrySel::AddConditions(sql);
}

bool TFAPI_ServersSel::RowActive(int row) const {
    TXSQL* q = SG->SQL();
    // With no query or a row out of range the row counts as active, so it is neither painted red
    // nor offered for activation.
    if (!q || row < 0 || row >= q->RecordCount())
        return true;
    return ApiServerActive(q->FieldValueAt(row, "status"));
}

void TFAPI_ServersSel::ShowActivate() {
    TXSQL* q = SG->SQL();
    const int row = SG->ItemIndex();
    // The button shows only for a real current row whose server is inactive.
    BAtivar->setVisible(q && row >= 0 && row < q->RecordCount() && !RowActive(row));
}

void TFAPI_ServersSel::SessionSelect(const std::string& id, TXSQL& sql) {
    // After each search the button is set again for the current row.
    TFRegistrySel::SessionSelect(id, sql);
    ShowActivate();
}

void TFAPI_ServersSel::Activate() {
    TXSQL* q = SG->SQL();
    const int row = SG->ItemIndex();
    // A second click while a chain runs, a missing row or an already active server does nothing.
    if (Activating() || !q || row < 0 || row >= q->RecordCount() || RowActive(row))
        return;
    if (!::Confirm(Utf8ToCp1252("Confirma a Comunicação do Servidor API/REST?"), true))
        return;
    // Kept in members because the later steps run from session callbacks, when the current row may
    // have changed.
    mServer = q->FieldValueAt(row, "id").AsInt64();
    mModel = q->FieldValueAt(row, "id_api_modelo");
    // Edits stay denied until EndActivation calls AllowEdit.
    DenyEdits();
    if (Wait())
        Wait()->SetText(1, Utf8ToCp1252("Alteração de Status"));
    try {
        Session().StartTransaction();
        Send("api.off");
    } catch (const std::exception& e) {
        // If Send threw after setting mStep, EndActivation also rolls back on the server.
        EndActivation(e.what());
    }
}

void TFAPI_ServersSel::Send(const std::string& step) {
    // Set before the command goes out, so its reply is matched by name in SessionCommand or
    // SessionSQLError.
    mStep = step;
    if (step == "api.commit") {
        // The commit's reply comes back as "api.commit", and SessionCommand then ends the chain
        // with no error.
        Session().Commit(step);
        return;
    }
    // The session's SQL object is shared, so the text and parameters of the previous step are
    // cleared first.
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    // Every server of the model goes inactive first, so one model never has two active servers.
    if (step == "api.off") {
        sql.SQLText = "UPDATE api_servers SET status = :status_upd  WHERE (id_api_modelo = :id_api_modelo) ";
        sql.ParamInteger("status_upd", int64_t{0});
        sql.ParamInteger("id_api_modelo", mModel);
    } else {
        // The "api.on" step: only the chosen server is set to status 1.
        sql.SQLText = "UPDATE api_servers SET status = :status_upd  WHERE (id = :id) ";
        sql.ParamInteger("status_upd", int64_t{1});
        sql.ParamInteger("id", mServer);
    }
    Session().Command(step);
}

void TFAPI_ServersSel::SessionCommand(const std::string& id) {
    // Replies to other names, or any reply while no chain runs, belong to the base.
    if (mStep.empty() || !SameText(id, mStep)) {
        TFRegistrySel::SessionCommand(id);
        return;
    }
    // Each reply sends the next step; a throw while sending ends the chain with its message.
    Guarded([&] {
        try {
            if (mStep == "api.off")
                Send("api.on");
            else if (mStep == "api.on")
                Send("api.commit");
            else
                EndActivation({});
        } catch (const std::exception& e) {
            EndActivation(e.what());
        }
    });
}

void TFAPI_ServersSel::SessionSQLError(const std::string& id, const std::string& error) {
    if (mStep.empty() || !SameText(id, mStep)) {
        TFRegistrySel::SessionSQLError(id, error);
        return;
    }
    EndActivation(error);
}

// Success and failure end here once: the transaction rolled back on both sides after a failure, the
// wait ended and the list searched again.
void TFAPI_ServersSel::EndActivation(const std::string& error) {
    // Read before the clear: whether a step had been sent, which decides whether the server needs
    // a rollback too.
    const bool sent = !mStep.empty();
    // Clearing first makes Activating false, so no later reply is taken for a step.
    mStep.clear();
    if (!error.empty()) {
        try {
            TXSQLSessionGUI& s = Session();
            if (s.Session() && s.InTransaction())
                s.Rollback();
            // The server keeps a failed transaction open until it is told.
            if (sent && s.Session()) {
                // The counter gives each rollback its own name, as "api.rollback1" and then
                // "api.rollback2"; with mStep empty, its reply never matches a step.
                RollbackOnServer(s, "api.rollback" + std::to_string(++mRollbacks));
            }
        } catch (const std::exception&) {
            // The connection is gone: the server ends the session's transaction itself.
        }
    }
    AllowEdit();
    if (!error.empty()) {
        // After an error the list keeps its old rows; only success reaches the new search.
        ShowError(error);
        return;
    }
    ShowInfo(Utf8ToCp1252("Atualização do Status Finalizado."));
    BSearch->click();
}
