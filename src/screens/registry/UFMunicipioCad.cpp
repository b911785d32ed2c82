/*
 * Fills the municipality form's state list from the UF table and converts between the list's item
 * index and the record's state id. The calls run in a fixed order. On consultation, update and
 * deletion, SessionSelect sees the "municipio" record first, asks for the states and hands that
 * record to the base. When the "uf" result comes back, it fills the list and loads the edits
 * again, so the stored id now finds its item. On insert no record is read, so LoadRecords asks for
 * every state itself.
 */
#include "screens/registry/UFMunicipioCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

#include <QComboBox>

namespace {

// Session id under which the states query is sent, its result arrives and is then freed.
constexpr const char* kStates = "uf";

} // namespace

TFMunicipioCad::TFMunicipioCad(QWidget* container)
    : TFRegistryCad(container, RegistryPair("TFMunicipioCad")) {
    // FillStates turns the list on once it holds items.
    EUF()->setEnabled(false); // until the states arrive
    // The list shows "codigo - nome"; the record holds the state's id.
    DE->OnEditRead = [this](TXDataEntry&, QWidget* control, TXVariant& value) {
        if (control != EUF())
            return;
        // Read direction: the combo's value is its item index. Index 2 becomes the id held in the
        // data of item 2. An index of -1, or an index with no valid item data, gives Null.
        const int index = value.IsEmptyOrNull() ? -1 : value.AsInt();
        const QVariant id = index >= 0 ? EUF()->itemData(index) : QVariant();
        value = id.isValid() ? TXVariant::FromInt64(id.toLongLong()) : TXVariant::Null();
    };
    DE->OnEditWrite = [this](TXDataEntry&, QWidget* control, TXVariant& value) {
        if (control != EUF())
            return;
        // Write direction: the record's id is looked up among the items' data. If id 7 sits in the
        // third item, this gives index 2. An id that is not listed, for example before the states
        // arrive, gives Null.
        const int index = value.IsEmptyOrNull() ? -1 : EUF()->findData(QVariant::fromValue(value.AsInt64()));
        value = index >= 0 ? TXVariant::FromInt(index) : TXVariant::Null();
    };
}

QComboBox* TFMunicipioCad::EUF() const {
    // Returns null if "id_uf" is not one of the pair's fields, or if its control is not a
    // QComboBox.
    return qobject_cast<QComboBox*>(Control("id_uf"));
}

void TFMunicipioCad::LoadRecords() {
    // On insert no record is selected, so the states are requested here with no record state.
    TFRegistryCad::LoadRecords();
    if (CadOp() == coInsert)
        SelectStates(TXVariant::Null());
}

void TFMunicipioCad::SessionSelect(const std::string& id, TXSQL& sql) {
    // Sent before the base sees the record, so that the first load waits for the states as well.
    if (id == "municipio" && !Closing()) {
        // Only the first row is read; an empty result gives a Null state.
        sql.First();
        SelectStates(sql.Eof() ? TXVariant::Null() : sql.FieldValue("id_uf"));
    }
    if (id == kStates)
        FillStates(sql);
    TFRegistryCad::SessionSelect(id, sql);
    // The base gets the states result too, and only after that is it freed.
    if (id == kStates)
        Session().FreeSQL(kStates);
}

void TFMunicipioCad::SelectStates(const TXVariant& recordState) {
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect("id,codigo,nome");
    sql.AddFrom("UF");
    // Consultation and deletion cannot change the state, so only the record's own state is
    // fetched. Insert and update list every state, ordered by code.
    if (CadOp() == coConsult || CadOp() == coDelete) {
        sql.AddWhere("id=:id");
        sql.ParamInteger("id", recordState);
    }
    sql.AddOrderBy("codigo");
    Session().Select(kStates);
}

void TFMunicipioCad::FillStates(TXSQL& sql) {
    QComboBox* list = EUF();
    list->clear();
    // The item data is stored as int64 because the write handler searches with an int64 QVariant,
    // and findData only matches a value of the same type.
    for (sql.First(); !sql.Eof(); sql.Next())
        list->addItem(
            ToQString(sql.FieldValue("codigo").AsString() + " - " + sql.FieldValue("nome").AsString()),
            QVariant::fromValue(sql.FieldValue("id").AsInt64()));
    list->setEnabled(true);
    // The record's state shown again now that its item exists.
    if (CadOp() != coInsert && DE->IsLoaded())
        DE->LoadEdits();
}
