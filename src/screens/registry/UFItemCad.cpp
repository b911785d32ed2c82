/*
 * Registers a value through the TFItemCad registry pair and, below the form, shows the result
 * lists that hold it, read from listaitem joined to lista. Nothing on this screen adds or removes
 * listaitem rows; they are only filled on load. The name field check also makes sure no other item
 * has the same laboratory and converted results.
 */
#include "screens/registry/UFItemCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

#include <QFormLayout>

TFItemCad::TFItemCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFItemCad")) {
    // No table: the lists are kept on their own screen.
    DS->Script.push_back(
        "ID listaitem (ID_ITEM sftInteger /key, ID_LISTA sftInteger, NOME_LISTA sftString /nosave);");
    DEL = NewDataEntry("DEL", "listaitem");
    DEL->SetEditList({"/id_item"});
    GridListas = new TXGridDE;
    GridListas->SetScript("id_lista;Lista;40;R;N\nnome_lista;Nome;120;L;S\n");
    GridListas->SetNullString({}); // an empty value shows as a blank cell
    GridListas->SetDataEntry(DEL);
    Form()->addRow(GridListas);
}

void TFItemCad::LoadRecords() {
    TFRegistryCad::LoadRecords();
    // A new value belongs to no list yet, so only an existing record loads the grid.
    if (CadOp() == coInsert)
        return;
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect("listaitem.id_item, listaitem.id_lista, lista.nome nome_lista");
    sql.AddFrom("listaitem");
    sql.AddFrom("lista");
    sql.AddWhere("listaitem.id_item=:id_item");
    sql.AddWhere("lista.id = listaitem.id_lista");
    sql.AddOrderBy("lista.nome");
    const TXDataListValue* id = Params().Find("id");
    // Without an id parameter null is bound, and an equality with null matches no row, so the grid
    // stays empty.
    sql.ParamInteger("id_item", id ? id->AsVariant() : TXVariant::Null());
    SelectInto(*DEL);
}

bool TFItemCad::CheckField(const std::string& field, QWidget* control) {
    if (!TFRegistryCad::CheckField(field, control))
        return false;
    // The pair check runs when the name field is checked, after the inherited checks. The columns
    // compared are resultado_lab and resultado, not the name.
    if (field != "nome")
        return true;
    return XRecordCantExist(control, *DE, false, "Este resultado do laboratorio com o resultado convertido ",
                            "item", "id", "resultado_lab;resultado");
}
