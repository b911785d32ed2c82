/*
 * Edits a result list and its items. Items live in the listaitem set linked to DE: they are filled
 * on load from listaitem joined to item, added by picking values in TFItemSel, and removed one
 * grid row at a time. New item rows copy the list's id, and when a sequence assigns the list's id,
 * FillNullLink is called with it for id_lista. Confirm refuses the save while two items share both
 * results.
 */
#include "screens/registry/UFListaCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

TFListaCad::TFListaCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFListaCad")) {
    // ID_LISTA and ID_ITEM together are the row key. The item's name and results are /nosave,
    // shown for reading only.
    DS->Script.push_back(
        "ID listaitem TABLE LISTAITEM = lista (ID_LISTA = ID sftInteger /key, ID_ITEM sftInteger "
        "/key, NOME_ITEM sftString /nosave, RESULTADO_LAB_ITEM sftString /nosave, "
        "RESULTADO_ITEM sftString /nosave);");
    DEI = NewDataEntry("DEI", "listaitem", DE);
    DEI->SetEditList({"/id_lista", "/id_item", "/nome_item", "/resultado_lab_item", "/resultado_item"});
    // A new row copies the list's current id. On an inclusion that may not be assigned yet, which
    // SequenceAssigned then handles.
    DEI->OnRecordInserted = [this](TXDataEntry& entry) { entry.SetValue("id_lista", DE->GetValue("id")); };

    GridItens = new TXGridDE;
    GridItens->SetScript("resultado_lab_item;Resultado Lab;100;R;N\nresultado_item;Resultado Conv;100;R;N\n"
                         "nome_item;Nome;150;L;S\n");
    GridItens->SetNullString({}); // an empty value shows as a blank cell
    GridItens->SetDataEntry(DEI);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GridItens, 1);
    auto* buttons = new QVBoxLayout;
    BSelecionarItens = new QPushButton(QStringLiteral("Selecionar itens"));
    BExcluirItem = new QPushButton(QStringLiteral("-"));
    buttons->addWidget(BSelecionarItens);
    buttons->addWidget(BExcluirItem);
    buttons->addStretch();
    layout->addLayout(buttons);
    Form()->addRow(row);
    // Called without a control: every value picked becomes a new row, none overwrites the current one.
    connect(BSelecionarItens, &QPushButton::clicked, this, [this] {
        // The mapping pairs each listaitem field with a column of the picked item; for example,
        // resultado_item takes the item's resultado.
        CallFrame(DEI, "item", nullptr, "TFItemSel",
                  "id_item=id;resultado_lab_item=resultado_lab;resultado_item=resultado;nome_item=nome", true,
                  true);
    });
    // Removes the grid's current row from DEI.
    connect(BExcluirItem, &QPushButton::clicked, this, [this] { GridItens->DeleteRow(); });
}

void TFListaCad::LoadRecords() {
    TFRegistryCad::LoadRecords();
    // A new list has no stored items to load.
    if (CadOp() == coInsert)
        return;
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect("listaitem.id_item, listaitem.id_lista, item.nome nome_item, item.resultado_lab "
                  "resultado_lab_item, item.resultado resultado_item");
    sql.AddFrom("listaitem");
    sql.AddFrom("item");
    sql.AddWhere("listaitem.id_lista=:id_lista");
    sql.AddWhere("item.id = listaitem.id_item");
    sql.AddOrderBy("item.nome");
    const TXDataListValue* id = Params().Find("id");
    // Without an id parameter null is bound, which matches no listaitem row.
    sql.ParamInteger("id_lista", id ? id->AsVariant() : TXVariant::Null());
    SelectInto(*DEI);
}

void TFListaCad::SequenceAssigned(TXDataEntry& dataEntry, int index, int64_t value, const std::string& column,
                                  const std::string& table, const std::string& entryField) {
    TFRegistryCad::SequenceAssigned(dataEntry, index, value, column, table, entryField);
    // Only the list's own id, and only for a non-negative record index, is passed on to the item
    // rows.
    if (&dataEntry == DE && entryField == "id" && index >= 0)
        FillNullLink(*DEI, "id_lista", value);
}

// Every pair of rows is compared as text, so the work grows with the square of the item count. For
// example, rows (10,A), (11,B), (10,A) return 2. Only equal laboratory and converted results
// count; names are not compared.
int TFListaCad::RepeatedItem() const {
    const int count = DEI->RecordCount();
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (DEI->GetValueAt(i, "resultado_lab_item").AsString() ==
                    DEI->GetValueAt(j, "resultado_lab_item").AsString() &&
                DEI->GetValueAt(i, "resultado_item").AsString() ==
                    DEI->GetValueAt(j, "resultado_item").AsString())
                return j;
    return -1;
}

void TFListaCad::Confirm() {
    // The error is shown and the base Confirm is skipped, so nothing is saved.
    if (RepeatedItem() >= 0) {
        ShowError(Utf8ToCp1252("Não pode haver resultados repetidos"));
        return;
    }
    TFRegistryCad::Confirm();
}
