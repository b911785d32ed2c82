/*
 * Checks the state registration: after the base checks, a "codigo" is refused while another row of
 * uf holds the same code, and the message names that row.
 */
#include "screens/registry/UFUFCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "frames/UXDataEntry.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

TFUFCad::TFUFCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFUFCad")) {}

bool TFUFCad::CheckField(const std::string& field, QWidget* control) {
    if (!TFRegistryCad::CheckField(field, control))
        return false;
    if (field != "codigo")
        return true;
    TXSQL& sql = Session().SQL();
    sql.SQLText = "select nome from uf where codigo=:codigo and id<>:id";
    // The id leaves out the edited row itself, so saving a state with its own code unchanged finds
    // nothing.
    sql.ParamInteger("id", DE->GetValue("id"));
    sql.ParamString("codigo", DE->GetValue("codigo"));
    std::string holder;
    // A negative count ends the check as failed; otherwise the text put in holder is added to the
    // message.
    const int rows = CheckQuery(control, "uf.codigo", &holder);
    if (rows < 0)
        return false;
    return CheckValue(control, rows == 0, Utf8ToCp1252("UF já cadastrado para ") + holder);
}
