/*
 * Edits one laboratory batch of a project, kept in the lote_lab record of the data source. On
 * insert the record is created with zero plates and status 0 and a sequence id is requested;
 * otherwise kSQLRecord loads it and ApplyState sets the "Finalizar" checkbox and the confirm from
 * TXLoteLabRules::CadState. EditExit checks each field as it is left, with stricter rules while
 * "Finalizar" is checked, and Validate repeats the checks on confirm. The status is not saved with
 * the record; BeforeCommit calls WriteStatus, which sends the value from
 * TXLoteLabRules::StatusToWrite as a separate command.
 */
#include "genotyping/UFLoteLabCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXCallEdit.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXDateEdit.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/UXLoteLabRules.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// One id names the script table, the data entry, the field reads in Int and the select that
// ApplyState waits for; they must stay equal.
const char* const kRecordId = "lote_lab";

} // namespace

TFLoteLabCad::TFLoteLabCad(QWidget* container) : TFXCad(container) {
    setObjectName(QStringLiteral("FLoteLabCad"));
    CadControl->FrameCaption = ToQString(TXLoteLabRules::kFrameCaption);
    // STATUS, QTE_PLACA and NOME_USUARIO_ENVIO carry /nosave; the status reaches the table only
    // through WriteStatus.
    DS->Script = {
        "ID lote_lab TABLE LOTE_LAB (ID_GENOTIPAGEM sftInteger /key, ID_LOTE_LAB sftInteger /key, "
        "NOME sftString, DT_ENVIO sftDateTime, ID_USUARIO_ENVIO sftInteger, STATUS sftInteger /nosave, "
        "QTE_PLACA sftInteger /nosave, NOME_USUARIO_ENVIO sftString /nosave);"};
    DE->SetId(kRecordId);

    LId = new QLabel;
    LId->setObjectName(QStringLiteral("Eid_lote_lab"));
    LId->setFrameShape(QFrame::StyledPanel);
    LId->setMinimumWidth(60);
    ENome = new QLineEdit;
    ENome->setObjectName(QStringLiteral("Enome"));
    UpperCaseEntry(ENome, 20);
    EEnvio = new TXDateEdit;
    EEnvio->setObjectName(QStringLiteral("Edt_envio"));
    EResponsavel = new TXCallEdit;
    EResponsavel->setObjectName(QStringLiteral("Eid_usuario_envio"));
    EResponsavel->CallClass = "TFPessoaSel";
    EResponsavel->CallId = "id_usuario_envio";
    // The person chosen in TFPessoaSel fills both the id and the shown name.
    EResponsavel->CallResult = "id_usuario_envio=id;nome_usuario_envio=nome";
    EResponsavel->setMaximumWidth(110);
    LResponsavel = new QLabel;
    LResponsavel->setObjectName(QStringLiteral("Enome_usuario_envio"));
    LResponsavel->setFrameShape(QFrame::StyledPanel);
    CBFinalizar = new QCheckBox(QString::fromUtf8("Finalizar Lote para Envio"));
    CBFinalizar->setObjectName(QStringLiteral("CBFinalizar"));

    auto* person = new QHBoxLayout;
    person->addWidget(EResponsavel);
    person->addWidget(LResponsavel, 1);
    Form()->addRow(QStringLiteral("ID"), LId);
    Form()->addRow(QStringLiteral("Lote"), ENome);
    Form()->addRow(QStringLiteral("Envio"), EEnvio);
    Form()->addRow(QString::fromUtf8("Responsável pelo Envio"), person);
    Form()->addRow(CBFinalizar);
    // Each entry pairs a widget's object name with a field, so the object names set above must
    // match these exactly.
    DE->SetEditList({"Eid_lote_lab=id_lote_lab", "Enome=nome", "Edt_envio=dt_envio",
                     "Eid_usuario_envio=id_usuario_envio", "Enome_usuario_envio=nome_usuario_envio"});

    // The id and the person's name are display-only labels and cannot be entered.
    DE->OnEditEnter = [this](TXDataEntry&, QWidget* e, bool& can) {
        if (e == LId || e == LResponsavel)
            can = false;
    };
    DE->OnEditExit = [this](TXDataEntry&, QWidget* e, bool& valid) { Guarded([&] { EditExit(e, valid); }); };
    // Runs on each commit, so the status command follows every confirm that saves.
    DS->BeforeCommit = [this](TXDataSource&) { WriteStatus(); };
    resize(460, 220);
}

// A null or empty field reads as 0, which CadState then treats as status 0 or no plates.
int64_t TFLoteLabCad::Int(const char* field) {
    const TXVariant v = DS->FieldValue(kRecordId, field);
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

void TFLoteLabCad::LoadRecords() {
    // A new batch starts with no plates and status 0 and its checkbox hidden and unchecked, so
    // StatusToWrite gets "not finalizing" for it.
    if (CadOp() == coInsert) {
        DE->InsertRecord(-1, rsInserted);
        DE->SetValue("id_genotipagem", Params().ValueOf("id_genotipagem").AsVariant());
        DE->SetValue("qte_placa", TXVariant::FromInt(0));
        DE->SetValue("status", TXVariant::FromInt(0));
        RequestSequence(*DE, "id_lote_lab", "id_lote_lab", "lote_lab");
        CBFinalizar->setChecked(false);
        CBFinalizar->hide();
        return;
    }
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = TXLoteLabRules::kSQLRecord;
    // kSQLRecord takes the batch id under two names; both get the same param value.
    sql.ParamInteger("id_genotipagem", Params().ValueOf("id_genotipagem").AsVariant());
    sql.ParamInteger("id_lote_lab", Params().ValueOf("id_lote_lab").AsVariant());
    sql.ParamInteger("id_lote_lab_placa", Params().ValueOf("id_lote_lab").AsVariant());
    SelectInto(*DE);
}

void TFLoteLabCad::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXCad::SessionSelect(id, sql);
    // Once the batch is read, the checkbox, the confirm and any warning follow its status and
    // plate count.
    if (id == kRecordId)
        Guarded([&] { ApplyState(); });
}

void TFLoteLabCad::ApplyState() {
    const TXLoteLabCadState s = TXLoteLabRules::CadState(CadOp(), Int("status"), Int("qte_placa"));
    CBFinalizar->setVisible(s.CheckVisible);
    CBFinalizar->setEnabled(s.CheckEnabled);
    // A state that forbids confirming calls DenyConfirm, and a message from the rules is shown on
    // top of it.
    if (!s.ConfirmEnabled)
        DenyConfirm();
    if (!s.Message.empty())
        ShowWarning(s.Message);
}

void TFLoteLabCad::EditExit(QWidget* e, bool& valid) {
    // The checkbox is read at each exit, so checking it later only tightens the checks at confirm
    // time in Validate.
    const bool finalizar = CBFinalizar->isChecked();
    if (e == ENome) {
        valid = RequireValue(e, DE->GetValue("nome"), "Lote");
    } else if (e == EResponsavel) {
        const TXVariant v = DE->GetValue("id_usuario_envio");
        if (finalizar)
            valid = RequireValue(e, v, "Respons\xe1vel pela Amostra");
        // The person must exist only when an id was typed; without "Finalizar" an empty person
        // passes.
        if (valid && !v.IsEmptyOrNull())
            valid = XRecordMustExist(e, *DE, "id_usuario_envio=id", "nome_usuario_envio=nome", "pessoa",
                                     "Respons\xe1vel pela Amostra");
    } else if (e == EEnvio && finalizar) {
        // The sending date is only required while "Finalizar" is checked.
        valid = RequireValue(e, DE->GetValue("dt_envio"), "Data de Envio da Amostra para o Laborat\xf3rio.");
    }
}

// Deleting skips the field checks. Otherwise the rules get the name, the checkbox and whether a
// person and a date are set, since fields may never have been left.
bool TFLoteLabCad::Validate() {
    if (!TFXCad::Validate())
        return false;
    if (CadOp() == coDelete)
        return true;
    const auto missing = TXLoteLabRules::Validate(
        DE->GetValue("nome").IsEmptyOrNull() ? std::string() : DE->GetValue("nome").AsString(),
        CBFinalizar->isChecked(), !DE->GetValue("id_usuario_envio").IsEmptyOrNull(),
        !DE->GetValue("dt_envio").IsEmptyOrNull());
    for (const TXLoteLabMissing& m : missing) {
        // "nome" and "dt_envio" go to their own editors; any other missing field is reported on
        // the person editor.
        QWidget* control = m.Field == "nome"       ? static_cast<QWidget*>(ENome)
                           : m.Field == "dt_envio" ? static_cast<QWidget*>(EEnvio)
                                                   : static_cast<QWidget*>(EResponsavel);
        QueueError(control, m.Message);
    }
    // Every missing field is queued before returning false, so all errors show at once.
    return missing.empty();
}

void TFLoteLabCad::WriteStatus() {
    const int64_t status = TXLoteLabRules::StatusToWrite(CadOp(), CBFinalizar->isChecked());
    // A negative value from StatusToWrite means there is no status to write for this operation.
    if (status < 0)
        return;
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = TXLoteLabRules::kSQLRecordStatus;
    sql.ParamInteger("status", status);
    sql.ParamInteger("id_lote_lab", DE->GetValue("id_lote_lab"));
    Session().Command("upd.ll.st");
}
