/*
 * Season registration. It adds an "aberta" box that shows the field but takes no focus and no
 * clicks, and it starts every new season open. CheckField runs the pair's checks first and then,
 * for "codigo", extra steps. CheckSeasonCode validates the code, and its stored form is written
 * back. A blocking query under "codigo.valid" then checks that no other season of the same crop
 * uses the code.
 */
#include "screens/registry/UFSafraCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "frames/UXCheckBox.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "screens/registry/UXRegistryPairs.h"
#include "screens/registry/UXSeasonCode.h"
#include "sql/UXSQL.h"

TFSafraCad::TFSafraCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFSafraCad")) {
    mAberta = new TXCheckBox;
    mAberta->setText(QStringLiteral("Aberta"));
    // Shown, never entered: no screen closes a season.
    mAberta->setFocusPolicy(Qt::NoFocus);
    // Clicks pass through the box, so the mouse cannot toggle it.
    mAberta->setAttribute(Qt::WA_TransparentForMouseEvents);
    AddControl(QString(), mAberta, "aberta");
    DE->OnEditEnter = [this](TXDataEntry&, QWidget* control, bool& canFocus) {
        if (control == mAberta)
            canFocus = false;
    };
}

void TFSafraCad::NewRecord(int index) {
    // Runs before the key request, so the new season is open before it is saved.
    DE->SetValueAt(index, "aberta", TXVariant::FromString("S"));
}

bool TFSafraCad::CheckField(const std::string& field, QWidget* control) {
    if (!TFRegistryCad::CheckField(field, control))
        return false;
    if (field != "codigo")
        return true;
    const TXSeasonCode code = CheckSeasonCode(DE->GetValue("codigo").AsString());
    if (!CheckValue(control, code.Valid, Utf8ToCp1252(code.Message)))
        return false;
    // The record keeps the form returned by CheckSeasonCode, and that same form is used in the
    // query below.
    DE->SetValue("codigo", TXVariant::FromString(code.Code));
    TXSQL& sql = Session().SQL();
    // id<>:id leaves out the record itself, so an update keeping its own code passes.
    sql.SQLText = "select id from safra where id<>:id and id_cultura=:id_cultura and codigo=:codigo";
    sql.ParamInteger("id", DE->GetValue("id"));
    sql.ParamInteger("id_cultura", DE->GetValue("id_cultura"));
    sql.ParamString("codigo", code.Code);
    const int rows = CheckQuery(control, "codigo.valid");
    // -1 (busy or a failed wait) rejects the field, 0 rows accepts it, and any row means another
    // season already has the code.
    return rows >= 0 && CheckValue(control, rows == 0, Utf8ToCp1252("Código já cadastrado"));
}

void TFSafraCad::SessionSQLError(const std::string& id, const std::string& error) {
    TFRegistryCad::SessionSQLError(id, error);
    // Shown after the base's handling, for every query id.
    ShowError("erro " + error);
}
