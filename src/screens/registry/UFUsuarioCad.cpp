/*
 * Edits the user account of one person. The constructor declares five linked tables in the data
 * source: the person, its account, its groups, its crops, and agreements that hang from a crop. It
 * binds each table to a data entry, a control or a grid, and a chooser button. LoadRecords selects
 * them by the person's id. SessionSelect notices when that first load ends and only then arms the
 * gate, which enables code, password and the three boxes. Lookups come back through CalledClosed
 * into AddChosen. The code's uniqueness check waits for its own named query.
 */
#include "screens/registry/UFUsuarioCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXCheckBox.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "screens/registry/UFCulturaCombo.h"
#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXPasswordInput.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UXCallData.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Name of the uniqueness query. CheckCode uses it both to start the query and to tell whether one
// is still running.
const char* const kCodeCheck = "codigo.valid";

// Turns a UTF-8 literal into Cp1252 text and then into a QString, for captions and labels.
QString Q(const char* utf8) {
    return ToQString(Utf8ToCp1252(utf8));
}

// Scans the entry's records in turn and compares values as strings. With field2 empty, only the
// first pair counts. Agreements pass both the agreement and the crop, so the same agreement under
// another crop does not match.
bool Has(const TXDataEntry& entry, const std::string& field, const TXVariant& v,
         const std::string& field2 = {}, const TXVariant& v2 = {}) {
    TXDataSource* ds = entry.DataSource();
    for (int i = 0; i < ds->RecordCount(entry.Id()); ++i)
        if (ds->FieldValueAt(entry.Id(), i, field).AsString() == v.AsString() &&
            (field2.empty() || ds->FieldValueAt(entry.Id(), i, field2).AsString() == v2.AsString()))
            return true;
    return false;
}

} // namespace

TFUsuarioCad::TFUsuarioCad(QWidget* container) : TFXCad(container) {
    DBase = TXUserAccountRules::Schema();
    // Each line names a table and, after "=", the table it hangs from, pairing the linking
    // columns. /key marks key columns, and /nosave marks the names that the selects in LoadRecords
    // read. Agreements hang from usuariocultura, not from the person directly.
    DS->Script = {
        "ID pessoa TABLE PESSOA (ID sftInteger /key, NOME sftString /nosave, USUARIO sftString, "
        "USUARIO_GENOT sftString);",
        "ID usuario TABLE USUARIO = pessoa (ID = ID sftInteger /key, CODIGO sftString, SENHA sftString);",
        "ID usuariogrusuario TABLE USUARIOGRUSUARIO = pessoa (ID_USUARIO = ID sftInteger /key, ID_GRUSUARIO "
        "sftInteger /key, NOME_GRUSUARIO sftString /nosave);",
        "ID usuariocultura TABLE USUARIOCULTURA = pessoa (ID_USUARIO = ID sftInteger /key, ID_CULTURA "
        "sftInteger /key, NOME_CULTURA sftString /nosave);",
        "ID convenioculturausuario TABLE CONVENIOCULTURAUSUARIO = usuariocultura (ID_PESSOA = ID_USUARIO "
        "sftInteger /key, ID_CULTURA = ID_CULTURA sftInteger /key, ID_CONVENIO sftInteger /key, "
        "NOME_CONVENIO "
        "sftString /nosave);"};
    DE->SetId("pessoa");
    EId = new QLabel;
    AddControl(Q("Código"), EId, "id");
    ENome = new QLabel;
    AddControl(Q("Nome"), ENome, "nome");
    EUsuario = new TXCheckBox;
    EUsuario->setText(Q("Ativo"));
    AddControl(QString(), EUsuario, "usuario");
    EUsuarioGenot = new TXCheckBox;
    EUsuarioGenot->setText(Q("Ativo"));
    AddControl(QString(), EUsuarioGenot, "usuario_genot");

    // The account entry hangs from DE, the person; code and password are bound to it rather than
    // to DE.
    DEUsuario = NewDataEntry("DEUsuario", "usuario", DE);
    ECodigo = NewUpperEdit(15);
    AddControl(Q("Usuário"), ECodigo, "codigo", DEUsuario);
    // The password input sizes itself from the password column in the schema and supplies the
    // edit. The read, write and exit hooks below route the password through it.
    mPassword = std::make_unique<TXPasswordInput>(TXUserPassword::ColumnSize(DBase));
    ESenha = mPassword->Edit();
    AddControl(Q("Senha"), ESenha, "senha", DEUsuario);
    // The list AddControl built gets "/id" in front, in the same slash form the group, crop and
    // agreement lists use.
    std::vector<std::string> account = DEUsuario->EditList();
    account.insert(account.begin(), "/id");
    DEUsuario->SetEditList(std::move(account));

    DEGrupos = NewDataEntry("DEGrupos", "usuariogrusuario", DE);
    DEGrupos->SetEditList({"/id_usuario", "/id_grusuario", "/nome_grusuario"});
    // DECultura is created without a parent entry, while DEConvenio hangs from it, as
    // convenioculturausuario hangs from usuariocultura in the script.
    DECultura = NewDataEntry("DECultura", "usuariocultura");
    DECultura->SetEditList({"/id_usuario", "/id_cultura", "/nome_cultura"});
    DEConvenio = NewDataEntry("DEConvenio", "convenioculturausuario", DECultura);
    DEConvenio->SetEditList({"/id_pessoa", "/id_cultura", "/id_convenio", "/nome_convenio"});
    GGrupos = NewBox(" Grupos ", DEGrupos, "nome_grusuario", GridGrupos, BGrupos);
    GCultura = NewBox(" Cultura ", DECultura, "nome_cultura", GridCultura, BCultura);
    GConvenio = NewBox(" Convênio ", DEConvenio, "nome_convenio", GridConvenio, BConvenio);
    // All three buttons go to Choose, which picks the lookup class from the call id.
    connect(BGrupos, &QPushButton::clicked, this, [this] { Guarded([&] { Choose("grusuario"); }); });
    connect(BCultura, &QPushButton::clicked, this, [this] { Guarded([&] { Choose("cultura"); }); });
    connect(BConvenio, &QPushButton::clicked, this, [this] { Guarded([&] { Choose("convenio"); }); });

    CadControl->FrameCaption = Q("Cadastro de usuário");
    CadControl->SetClientWidth(386);
    CadControl->SetClientHeight(557);
    CadControl->FirstControl = EUsuario;
    // Only the agreement lookup gets a parameter: the current crop's id, as "id_cultura".
    CadControl->OnCallCreated = [this](TXFrameControl&, TFXFrame* called, const std::string& id) {
        if (called && id == "convenio")
            called->Params().ValueOf("id_cultura").SetVariant(DECultura->GetValue("id_cultura"));
    };

    // Any edit on the person, such as ticking an active box, recomputes the gate.
    DE->OnEditChanged = [this](TXDataEntry&, QWidget*) { ApplyGate(); };
    // The gate holds even where the data entry enables its controls again (after a failed save).
    DEUsuario->OnEditEnter = [this](TXDataEntry&, QWidget* control, bool& canfocus) {
        // Refusing focus keeps the two edits out of reach while the gate forbids code and
        // password.
        if ((control == ECodigo || control == ESenha) && !Gate().CodeAndPassword)
            canfocus = false;
    };
    // The password edit is filled and written back through the password input, not with the raw
    // column value.
    DEUsuario->OnEditRead = [this](TXDataEntry& entry, QWidget* control, TXVariant& value) {
        if (control == ESenha)
            mPassword->Read(entry, value);
    };
    DEUsuario->OnEditWrite = [this](TXDataEntry&, QWidget* control, TXVariant& value) {
        if (control == ESenha)
            TXPasswordInput::Write(value);
    };
    // Leaving the code edit runs the format and uniqueness check. Leaving the password edit lets
    // the password input judge it.
    DEUsuario->OnEditExit = [this](TXDataEntry& entry, QWidget* control, bool& valid) {
        if (control == ECodigo)
            valid = CheckCode();
        else if (control == ESenha)
            valid = mPassword->Check(*this, entry);
    };
    // New group and crop rows take the person's id as id_usuario. A new agreement takes the person
    // and the current crop, so it belongs to the crop selected when it was added.
    auto linkGroup = [this](TXDataEntry& entry) { entry.SetValue("id_usuario", DE->GetValue("id")); };
    DEGrupos->OnRecordInserted = linkGroup;
    DECultura->OnRecordInserted = linkGroup;
    DEConvenio->OnRecordInserted = [this](TXDataEntry& entry) {
        entry.SetValue("id_pessoa", DE->GetValue("id"));
        entry.SetValue("id_cultura", DECultura->GetValue("id_cultura"));
    };
    // Each change of current crop toggles the agreement filter off and on.
    DECultura->OnRecordChanged = [this](TXDataEntry&, int) { Refilter(); };
    // Starting a transaction switches the agreement filter off. SessionSelect turns it on when
    // agreements load, and SaveDone does so again after a failed save.
    DS->AfterStartTransaction = [this](TXDataSource&) { DEConvenio->SetFiltered(false); };
}

TFUsuarioCad::~TFUsuarioCad() = default;

// Builds one titled box. It holds a grid showing the entry's name column, a chooser button handed
// back through choose, and a "-" button that deletes the grid's current row. The box is then added
// as a form row. The grid is created here and written into the member the caller passes.
QGroupBox* TFUsuarioCad::NewBox(const char* caption, TXDataEntry* entry, const char* column, TXGridDE*& grid,
                                QPushButton*& choose) {
    auto* box = new QGroupBox(Q(caption));
    auto* layout = new QVBoxLayout(box);
    grid = new TXGridDE(box);
    grid->SetScript(std::string(column) + ";Nome;150;L;S");
    grid->SetNullString({});
    grid->SetDataEntry(entry);
    grid->setMinimumHeight(90);
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    choose = new QPushButton(QStringLiteral("Selecionar itens"), box);
    auto* remove = new QPushButton(QStringLiteral("-"), box);
    remove->setObjectName(QStringLiteral("BRemove"));
    buttons->addWidget(choose);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Copies the grid pointer into the lambda, so the slot does not refer to the reference
    // parameter after NewBox returns.
    connect(remove, &QPushButton::clicked, this, [g = grid] { Guarded([&] { g->DeleteRow(); }); });
    Form()->addRow(box);
    return box;
}

// True only when the caller passed "cadusua" and it reads as true. An absent parameter means a
// planting/collection user. Params() is reached through a const_cast from this const method.
bool TFUsuarioCad::ProgramUser() const {
    const TXDataListValue* v = const_cast<TFUsuarioCad*>(this)->Params().Find("cadusua");
    return v && v->AsVariant().AsBool();
}

// Until the first load ends, the gate is a default-built value. Afterwards the flag is usuario for
// a program user and usuario_genot otherwise, and only "S" counts as active. For example, a
// planting user with usuario_genot "N" passes false as the third argument.
TXUserAccountGate TFUsuarioCad::Gate() const {
    if (!mGateReady)
        return {};
    const std::string flag = DE->GetValue(ProgramUser() ? "usuario" : "usuario_genot").AsString();
    return TXUserAccountRules::Gate(TXUserAccountRules::OperatorIsAdministrator(), ProgramUser(),
                                    flag == "S");
}

// Code and password need both the gate and an enabled account entry. A permissive gate therefore
// never enables them while the entry is disabled. The method does nothing until SessionSelect arms
// the gate.
void TFUsuarioCad::ApplyGate() {
    if (!mGateReady)
        return;
    const TXUserAccountGate g = Gate();
    ECodigo->setEnabled(g.CodeAndPassword && DEUsuario->Enabled());
    ESenha->setEnabled(g.CodeAndPassword && DEUsuario->Enabled());
    GGrupos->setEnabled(g.Groups);
    GCultura->setEnabled(g.Crops);
    GConvenio->setEnabled(g.Agreements);
}

// Hides whatever does not apply to the kind of user and extends the caption, then selects the
// person. An inclusion stops after inserting an empty account row. A change also selects the
// account, groups, crops and agreements. Agreements use a query of their own, filtered by
// id_pessoa and ordered by agreement name.
void TFUsuarioCad::LoadRecords() {
    if (ProgramUser()) {
        EUsuarioGenot->hide();
        PCadOp->setText(PCadOp->text() + Q(" - Usuário "));
    } else {
        GGrupos->hide();
        EUsuario->hide();
        PCadOp->setText(PCadOp->text() + Q(" - Usuário Plantio/Coleta"));
    }
    SelectById(*DE, "select id,nome,usuario, usuario_genot from pessoa where id=:id");
    if (CadOp() == coInsert) {
        DEUsuario->InsertRecord(-1, rsInserted);
        // The account row takes its id from the "id" parameter, so the new account is keyed by the
        // person's id.
        DS->SetFieldValue("usuario", "id", Params().ValueOf("id").AsVariant());
        return;
    }
    SelectById(*DEUsuario, std::string(TXUserAccountRules::kSelectUsuario));
    SelectById(*DEGrupos,
               "select usuariogrusuario.*,grusuario.nome nome_grusuario from usuariogrusuario,grusuario "
               "where usuariogrusuario.id_usuario=:id and grusuario.id=usuariogrusuario.id_grusuario");
    SelectById(*DECultura,
               "select usuariocultura.*,cultura.nome nome_cultura from usuariocultura,cultura where "
               "usuariocultura.id_usuario=:id and cultura.id=usuariocultura.id_cultura");
    TXSQL& q = Session().SQL();
    q.SQLText = "select ccu.id_convenio, ccu.id_cultura, ccu.id_pessoa, convenio.nome nome_convenio from "
                "convenioculturausuario ccu, convenio where ccu.id_pessoa=:id_pessoa and "
                "convenio.id=ccu.id_convenio order by convenio.nome";
    q.ParamInteger("id_pessoa", Params().ValueOf("id").AsVariant());
    SelectInto(*DEConvenio);
}

// InitialLoad is read before the base call. The change from loading to loaded is then seen exactly
// once, and that arms the gate. A screen that is closing returns before any control is touched.
void TFUsuarioCad::SessionSelect(const std::string& id, TXSQL& sql) {
    const bool wasLoading = InitialLoad();
    TFXCad::SessionSelect(id, sql);
    if (Closing())
        return;
    // Agreements are filtered as soon as they arrive.
    if (id == "convenioculturausuario")
        DEConvenio->SetFiltered(true);
    // The gate applies once the person is known, for an inclusion as for a change.
    if (wasLoading && !InitialLoad()) {
        mGateReady = true;
        ApplyGate();
    }
}

// Checks the code format first, then starts the uniqueness query under kCodeCheck and waits for
// it. If a check is already running, this call refuses instead of starting a second one. A found
// row means another account holds the code, and its person's name ends the message. The query is
// freed before the result is reported.
bool TFUsuarioCad::CheckCode() {
    const std::string code = DEUsuario->GetValue("codigo").AsString();
    if (!CheckValue(ECodigo, TXUserAccountRules::IsUserCode(code),
                    Utf8ToCp1252(TXUserAccountRules::kInvalidCode)))
        return false;
    // A click on "Confirma" while the check waits runs the checks again inside the wait.
    if (Waiting(kCodeCheck) || Session().FindSQL(kCodeCheck))
        return CheckValue(ECodigo, false, "Aguarde, consulta em andamento");
    TXSQL& q = Session().SQL();
    q.SQLText = "select pessoa.nome from usuario,pessoa where pessoa.id=usuario.id and usuario.id<>:id and "
                "usuario.codigo=:codigo";
    // This account's own id is left out, so re-saving an unchanged code passes.
    q.ParamString("id", DE->GetValue("id").AsString());
    q.ParamString("codigo", code);
    Session().Select(kCodeCheck);
    TXSQL* rows = nullptr;
    // A failed wait or a missing result makes the code invalid.
    if (!WaitFor(kCodeCheck, -1, &rows) || !rows)
        return false;
    std::string holder;
    if (rows->RecordCount() > 0) {
        rows->First();
        holder = rows->FieldValue("NOME").AsString();
    }
    const bool unique = rows->RecordCount() == 0;
    Session().FreeSQL(kCodeCheck);
    return CheckValue(ECodigo, unique, Utf8ToCp1252("Código já cadastrado para ") + holder);
}

// Changes pass after the base checks. An inclusion also needs a well-formed code and a non-empty
// password, both read from the data source row rather than from the edits.
bool TFUsuarioCad::Validate() {
    if (!TFXCad::Validate())
        return false;
    if (CadOp() != coInsert)
        return true;
    // A new account needs its code and password whatever the controls allow: the row cannot exist without.
    const bool ok = TXUserAccountRules::IsUserCode(DS->FieldValue("usuario", "codigo").AsString()) &&
                    !DS->FieldValue("usuario", "senha").AsString().empty();
    return CheckValue(ECodigo, ok, Utf8ToCp1252(TXUserAccountRules::kInvalidCode));
}

// The gate is applied after the base save, so code and password follow the account entry's enabled
// state again.
void TFUsuarioCad::Save(bool valid) {
    TFXCad::Save(valid);
    ApplyGate();
}

// After a failed save, if the screen is still open, the agreement filter that was switched off at
// transaction start is restored and the gate is applied again.
void TFUsuarioCad::SaveDone(bool ok, const std::string& error) {
    if (ok)
        TFCulturaCombo::UserCropsChanged(); // open choosers list the crops granted now
    TFXCad::SaveDone(ok, error);
    if (!ok && !Closing()) {
        Refilter();
        ApplyGate();
    }
}

// Switching off and then on applies the filter afresh even when it was already on.
void TFUsuarioCad::Refilter() {
    DEConvenio->SetFiltered(false);
    DEConvenio->SetFiltered(true);
}

// Agreements need a current crop first. Each call id maps to its entry, its lookup class and its
// column map. An unknown call id does nothing, and an unregistered lookup class shows an error
// instead of being called.
void TFUsuarioCad::Choose(const std::string& callId) {
    if (callId == "convenio" && !DECultura->HasCurrent()) {
        ShowError("Selecione a Cultura.");
        return;
    }
    struct Call {
        const char* id;
        TXDataEntry* entry;
        const char* frameClass;
        const char* map;
    } const calls[] = {{"grusuario", DEGrupos, "TFGrUsuarioSel", "id_grusuario=id;nome_grusuario=nome"},
                       {"cultura", DECultura, "TFCulturaSel", "id_cultura=id;nome_cultura=nome"},
                       {"convenio", DEConvenio, "TFConvenioSel", "id_convenio=id;nome_convenio=nome"}};
    for (const Call& c : calls)
        if (callId == c.id) {
            if (!FindFrameClass(c.frameClass))
                ShowError(Utf8ToCp1252("Classe ") + c.frameClass + Utf8ToCp1252(" não encontrada"));
            else
                CallFrame(c.entry, c.id, nullptr, c.frameClass, c.map, true, false);
        }
}

// The close value and the call id are read before handing over to the base class. Rows are added
// only for a close value of 1 while the screen stays open.
void TFUsuarioCad::CalledClosed(TFXFrame* called) {
    const bool chosen = called && called->CloseValue() == 1;
    const std::string id = called ? called->CallData().Id : std::string();
    TFXCad::CalledClosed(called);
    if (chosen && !Closing())
        AddChosen(id, called->CallData());
}

// Rows without "id" are skipped; a missing "nome" inserts a null name. Groups and crops skip an id
// already present. An agreement is skipped when the same agreement exists for the current crop,
// and all agreements are ignored when no crop is current. For example, agreement 7 chosen twice
// for crop 3 is added once, but it is added again for crop 4.
void TFUsuarioCad::AddChosen(const std::string& callId, const TXCallData& rows) {
    const TXVariant person = DE->GetValue("id");
    for (int i = 0; i < rows.Count(); ++i) {
        const TXDataList& row = rows.Record(i);
        const TXDataListValue* idValue = row.Find("id");
        const TXDataListValue* nameValue = row.Find("nome");
        if (!idValue)
            continue;
        const TXVariant id = idValue->AsVariant();
        const TXVariant name = nameValue ? nameValue->AsVariant() : TXVariant::Null();
        if (callId == "grusuario" && !Has(*DEGrupos, "id_grusuario", id)) {
            DEGrupos->InsertRecord(-1, rsInserted);
            DEGrupos->SetValue("id_grusuario", id);
            DEGrupos->SetValue("nome_grusuario", name);
        } else if (callId == "cultura" && !Has(*DECultura, "id_cultura", id)) {
            DECultura->InsertRecord(-1, rsInserted);
            DECultura->SetValue("id_cultura", id);
            DECultura->SetValue("nome_cultura", name);
        } else if (callId == "convenio" && DECultura->HasCurrent()) {
            const TXVariant crop = DECultura->GetValue("id_cultura");
            if (Has(*DEConvenio, "id_convenio", id, "id_cultura", crop))
                continue;
            // OnRecordInserted has already filled id_pessoa and id_cultura by the time these
            // values are set.
            DEConvenio->InsertRecord(-1, rsInserted);
            DEConvenio->SetValue("id_convenio", id);
            DEConvenio->SetValue("nome_convenio", name);
        }
    }
}
