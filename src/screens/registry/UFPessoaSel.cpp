/*
 * Person list filtered by three kind boxes, all checked at start; toggling any box marks the
 * current search stale. The search adds the kinds' condition, in parentheses, to the base's query,
 * and the grid shows both user flags through TXPessoaKinds::Shown. The user buttons depend on the
 * LPESSOA rights ADM and GCU. Each one first sends a check under "usuario" for a usuario row with
 * the current person's id. The reply picks insert or update for TFUsuarioCad, which opens with the
 * person id and the kind of user.
 */
#include "screens/registry/UFPessoaSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UFXCad.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "shell/UXAccelerators.h"
#include "shell/UXUserRights.h"
#include "sql/UXSQL.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Session id of the user check, matched in SessionSelect and in SessionSQLError.
const char* const kUserCheck = "usuario";

// Turns a UTF-8 literal into the program's CP1252 text and then into a QString.
QString Q(const char* utf8) {
    return ToQString(Utf8ToCp1252(utf8));
}

} // namespace

TFPessoaSel::TFPessoaSel(QWidget* container) : TFXSel(container) {
    SelControl()->FrameCaption = QStringLiteral("Pessoa");
    SelControl()->LocalRightsName = "LPESSOA";
    SelControl()->CadClass = "TFPessoaCad";
    SelControl()->SetClientWidth(880);
    SelControl()->SetClientHeight(643);
    AddSearchPages();
    AddOrderGroup();
    auto* kinds = new QVBoxLayout;
    CUsuario = new QCheckBox(Q("Usuário"));
    CPessoa = new QCheckBox(QStringLiteral("Pessoa"));
    CUsuarioGenot = new QCheckBox(Q("Usuário Plantio/Coleta"));
    for (QCheckBox* box : {CUsuario, CPessoa, CUsuarioGenot}) {
        box->setChecked(true);
        kinds->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { MarkSearchStale(); });
    }
    TopLayout()->addLayout(kinds);
    AddSubScrollBox();
    SG->SetScript(Utf8ToCp1252(
        "id;Id;30;R;N\nnome;Nome;230;L;S\nusuario;Usuário;45;C;S\nusuario_genot;U.Plant;45;C;S"));
    // Only the two flag columns are rewritten; a null value reaches Shown as an empty string. x
    // indexes the grid's columns, and at() throws if x is out of range.
    SG->OnReadData = [](TXCustomGrid& grid, int x, int, TXVariant& data) {
        const std::string& field = grid.Columns().at(static_cast<size_t>(x)).Field;
        if (SameText(field, "usuario") || SameText(field, "usuario_genot"))
            data = TXVariant::FromString(TXPessoaKinds::Shown(data.IsEmptyOrNull() ? "" : data.AsString()));
    };
    BUsuario = AddButton(Q("Usuário"));
    BUsuarioGenot = AddButton(Q("Usuário Genotipagem"));
    BUsuario->setVisible(UserRights().HasRight("LPESSOA", "ADM"));
    BUsuarioGenot->setVisible(false);
    // Any std::exception thrown from OpenUser or the calls it makes is shown as an error, so it
    // does not escape the Qt slot.
    auto guarded = [](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    };
    connect(BUsuario, &QPushButton::clicked, this, [this, guarded] { guarded([&] { OpenUser(true); }); });
    connect(BUsuarioGenot, &QPushButton::clicked, this,
            [this, guarded] { guarded([&] { OpenUser(false); }); });
}

TXPessoaKinds TFPessoaSel::Kinds() const {
    return {CUsuario->isChecked(), CPessoa->isChecked(), CUsuarioGenot->isChecked()};
}

void TFPessoaSel::SessionReady() {
    TFXSel::SessionReady();
    BUsuarioGenot->setText(Q("Usuário\nPlantio/Coleta"));
    AssignAccelerators(this); // the new caption takes a free letter
    // The second button also appears only here, and only with the GCU right.
    BUsuarioGenot->setVisible(UserRights().HasRight("LPESSOA", "GCU"));
}

void TFPessoaSel::BSearchClick() {
    TFXSel::BSearchClick();
    TXSQL& sql = Session().SQL();
    sql.AddSelect("id,nome,usuario,usuario_genot");
    sql.AddFrom("pessoa");
    // In parentheses: the kinds are joined with "or" and must not loosen the page's condition.
    const std::string kinds = Kinds().Condition();
    // An empty kinds condition adds no clause.
    if (!kinds.empty())
        sql.AddWhere("(" + kinds + ")");
    RunBuiltSearch();
}

void TFPessoaSel::OpenUser(bool programUser) {
    if (!SG->HasCurrentRecord()) {
        ShowError("Selecione uma pessoa");
        return;
    }
    // Edits stay denied until the check is answered. Both SessionSelect and SessionSQLError call
    // AllowEdit for this id, so every check sent ends with edits allowed again.
    DenyEdits();
    // The kind and the person are kept because the reply arrives later, in SessionSelect.
    mProgramUser = programUser;
    mPerson = SG->SQL()->FieldValueAt(SG->ItemIndex(), "ID").AsString();
    TXSQL& q = Session().SQL();
    q.SQLText = "select 0 zero from usuario where id=:id_usuario";
    q.ParamInteger("id_usuario", SG->SQL()->FieldValueAt(SG->ItemIndex(), "ID"));
    Session().Select(kUserCheck);
}

void TFPessoaSel::SessionSelect(const std::string& id, TXSQL& sql) {
    if (id != kUserCheck) {
        TFXSel::SessionSelect(id, sql);
        return;
    }
    // No usuario row means the person has no user yet, so the registration opens for insert; a row
    // means update. The result is freed before the registration opens.
    const int op = sql.RecordCount() == 0 ? coInsert : coUpdate;
    Session().FreeSQL(id);
    AllowEdit();
    // OpenCad may return null; in that case no parameters are set.
    if (TFXFrame* cad = OpenCad("TFUsuarioCad", op, GetSubScrollBox(), GetCadOpenMode())) {
        cad->Params().ValueOf("id").SetString(mPerson);
        cad->Params().ValueOf("cadusua").SetBoolean(mProgramUser);
    }
}

void TFPessoaSel::SessionSQLError(const std::string& id, const std::string& error) {
    TFXSel::SessionSQLError(id, error);
    ShowError("Erro no comando: " + error);
    // Other ids' errors leave edits as they are.
    if (id == kUserCheck)
        AllowEdit();
}
