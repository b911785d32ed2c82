/*
 * Edits an agreement together with two nested detail tables: its crops (DEC, a child of DE) and,
 * for each crop, its users (DEP, a child of DEC). Each table has a grid with a select button and a
 * remove button. Chosen crops and persons come back from selection screens through OnCalledClosed,
 * and AddChosen adds them without duplicates. DEP is filtered for display, but the filter is
 * lifted before saving and when a new agreement id is assigned, so every crop's persons are
 * included. The filter is applied again after a failed save, after persons load and whenever the
 * current crop changes.
 */
#include "screens/registry/UFConvenioCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "screens/registry/UXRegistryPairs.h"
#include "shell/UXCallData.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These ids name the two detail entries. kPersons is also the id that SessionSelect checks after a
// select.
constexpr const char* kCrops = "conveniocultura";
constexpr const char* kPersons = "convenioculturausuario";

// A grid under its caption with the buttons "Selecionar itens" and "-" beside it.
QWidget* GridBox(const QString& caption, TXGridDE* grid, QPushButton* select, QPushButton* remove) {
    auto* box = new QWidget;
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new QLabel(caption));
    auto* row = new QHBoxLayout;
    row->addWidget(grid, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(remove);
    buttons->addStretch();
    row->addLayout(buttons);
    outer->addLayout(row, 1);
    return box;
}

bool SameValue(const TXVariant& a, const TXVariant& b) {
    // Empty or null values never match, not even each other, so a row without a key is never
    // counted as already present.
    return !a.IsEmptyOrNull() && !b.IsEmptyOrNull() && a.AsInt64() == b.AsInt64();
}

} // namespace

TFConvenioCad::TFConvenioCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFConvenioCad")) {
    // ID_CONVENIO takes the agreement's ID, and NOME_CULTURA is only for display.
    DS->Script.push_back(
        "ID conveniocultura TABLE CONVENIOCULTURA = convenio (ID_CONVENIO = ID sftInteger /key, "
        "ID_CULTURA sftInteger /key, NOME_CULTURA sftString /nosave);");
    DS->Script.push_back(
        "ID convenioculturausuario TABLE CONVENIOCULTURAUSUARIO = conveniocultura (ID_CONVENIO = "
        "ID_CONVENIO sftInteger /key, ID_CULTURA = ID_CULTURA sftInteger /key, ID_PESSOA "
        "sftInteger /key, NOME_PESSOA sftString /nosave);");
    // DEC hangs under DE and DEP under DEC, matching the parent links in the scripts.
    DEC = NewDataEntry("DEC", kCrops, DE);
    DEC->SetEditList({"/id_convenio", "/id_cultura", "/nome_cultura"});
    DEP = NewDataEntry("DEP", kPersons, DEC);
    DEP->SetEditList({"/id_convenio", "/id_cultura", "/id_pessoa", "/nome_pessoa"});
    // New rows take their parent keys from the current agreement and, for persons, from the
    // current crop.
    DEC->OnRecordInserted = [this](TXDataEntry& entry) { entry.SetValue("id_convenio", DE->GetValue("id")); };
    DEP->OnRecordInserted = [this](TXDataEntry& entry) {
        entry.SetValue("id_convenio", DE->GetValue("id"));
        entry.SetValue("id_cultura", DEC->GetValue("id_cultura"));
    };
    // Moving to another crop re-applies the persons filter.
    DEC->OnRecordChanged = [this](TXDataEntry&, int) { FilterPersons(); };

    GridCulturas = new TXGridDE;
    GridCulturas->SetScript(Utf8ToCp1252("id_cultura;Código;50;R;N\nnome_cultura;Nome;140;L;S\n"));
    GridPessoas = new TXGridDE;
    GridPessoas->SetScript(Utf8ToCp1252("id_pessoa;Código;50;R;N\nnome_pessoa;Nome;130;L;S\n"));
    for (TXGridDE* grid : {GridCulturas, GridPessoas})
        grid->SetNullString({}); // an empty value shows as a blank cell
    GridCulturas->SetDataEntry(DEC);
    GridPessoas->SetDataEntry(DEP);
    BSelecionarCulturas = new QPushButton(QStringLiteral("Selecionar itens"));
    BExcluirCultura = new QPushButton(QStringLiteral("-"));
    BSelecionarPessoas = new QPushButton(QStringLiteral("Selecionar itens"));
    BExcluirPessoa = new QPushButton(QStringLiteral("-"));

    PC = new QTabWidget;
    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->addWidget(
        GridBox(QStringLiteral("Cultura"), GridCulturas, BSelecionarCulturas, BExcluirCultura));
    pageLayout->addWidget(GridBox(ToQString(Utf8ToCp1252("Usuário / Cultura")), GridPessoas,
                                  BSelecionarPessoas, BExcluirPessoa));
    PC->addTab(page, ToQString(Utf8ToCp1252("Culturas / Usuários")));
    Form()->addRow(PC);
    CadControl->OnConnected = [this](TXFrameControl&) { PC->setCurrentIndex(0); };

    connect(BSelecionarCulturas, &QPushButton::clicked, this, [this] {
        CallFrame(DEC, "cultura", BSelecionarCulturas, "TFCulturaSel", "id_cultura=id;nome_cultura=nome",
                  true, false);
    });
    connect(BSelecionarPessoas, &QPushButton::clicked, this, [this] {
        // Persons belong to a crop, so with no current crop the selection screen is not opened.
        if (!DEC->HasCurrent())
            return;
        CallFrame(DEP, "pessoa", BSelecionarPessoas, "TFPessoaSel", "id_pessoa=id;nome_pessoa=nome", true,
                  false);
    });
    connect(BExcluirCultura, &QPushButton::clicked, this, [this] { GridCulturas->DeleteRow(); });
    connect(BExcluirPessoa, &QPushButton::clicked, this, [this] { GridPessoas->DeleteRow(); });
    CadControl->OnCalledClosed = [this](TXFrameControl&, TFXFrame* called) {
        // Nothing happens when there is no called frame, when its close value is 0, or when the
        // selection is empty.
        if (!called || called->CloseValue() == 0 || called->CallData().Count() == 0)
            return;
        // The ids "cultura" and "pessoa" given to CallFrame come back as CallData Id and pick the
        // handler.
        if (called->CallData().Id == "cultura")
            AddCrops(called->CallData());
        else if (called->CallData().Id == "pessoa")
            AddPersons(called->CallData());
    };
}

void TFConvenioCad::AddCrops(const TXCallData& rows) {
    AddChosen(*DEC, rows, "id_cultura", "nome_cultura", {});
}

void TFConvenioCad::AddPersons(const TXCallData& rows) {
    // The entry shows the current crop's persons only.
    if (DEC->HasCurrent())
        AddChosen(*DEP, rows, "id_pessoa", "nome_pessoa", {{"id_cultura", DEC->GetValue("id_cultura")}});
}

void TFConvenioCad::AddChosen(TXDataEntry& entry, const TXCallData& rows, const std::string& key,
                              const std::string& name,
                              const std::vector<std::pair<std::string, TXVariant>>& links) {
    auto held = [&](const TXVariant& id) {
        // A chosen id is held if some existing row has the same key and every link field matches
        // too.
        for (int r = 0; r < entry.RecordCount(); ++r) {
            bool same = SameValue(entry.GetValueAt(r, key), id);
            // For persons the crop must match as well, so a person already under crop 7 can still
            // be added under crop 8.
            for (const auto& [field, value] : links)
                same = same && SameValue(entry.GetValueAt(r, field), value);
            if (same)
                return true;
        }
        return false;
    };
    for (int i = 0; i < rows.Count(); ++i) {
        const TXDataListValue* id = rows.Record(i).Find("id");
        const TXDataListValue* nome = rows.Record(i).Find("nome");
        // A row is inserted only after it has an id and is not already held. If the insert fails,
        // that row is skipped.
        if (!id || held(id->AsVariant()) || !entry.InsertRecord(-1, rsInserted))
            continue;
        entry.SetValue("id_convenio", DE->GetValue("id"));
        for (const auto& [field, value] : links)
            entry.SetValue(field, value);
        // The id is stored as an integer, whatever variant type the selection returned.
        entry.SetValue(key, TXVariant::FromInt64(id->AsVariant().AsInt64()));
        // A selection without a "nome" value leaves the name null.
        entry.SetValue(name, nome ? nome->AsVariant() : TXVariant::Null());
    }
}

void TFConvenioCad::SequenceAssigned(TXDataEntry& dataEntry, int index, int64_t value,
                                     const std::string& column, const std::string& table,
                                     const std::string& entryField) {
    TFRegistryCad::SequenceAssigned(dataEntry, index, value, column, table, entryField);
    // Only the agreement's own id, assigned to an existing record, is passed down to the details.
    if (&dataEntry != DE || entryField != "id" || index < 0)
        return;
    FillNullLink(*DEC, "id_convenio", value);
    // The filter is lifted first, so persons of crops not on display also receive the new
    // agreement id.
    DEP->SetFiltered(false);
    FillNullLink(*DEP, "id_convenio", value);
    DEC->RefreshDetails();
    // The filter is applied again for the current crop after the details are refreshed.
    FilterPersons();
}

void TFConvenioCad::LoadRecords() {
    TFRegistryCad::LoadRecords();
    // A new agreement has no details to load.
    if (CadOp() == coInsert)
        return;
    const TXDataListValue* param = Params().Find("id");
    // Without an id parameter, both queries bind a null id.
    const TXVariant id = param ? param->AsVariant() : TXVariant::Null();
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect("conveniocultura.id_convenio, conveniocultura.id_cultura, cultura.nome nome_cultura");
    sql.AddFrom("conveniocultura");
    sql.AddFrom("cultura");
    sql.AddWhere("conveniocultura.id_convenio=:id_convenio");
    sql.AddWhere("cultura.id=conveniocultura.id_cultura");
    sql.AddOrderBy("id_cultura");
    sql.ParamInteger("id_convenio", id);
    SelectInto(*DEC);
    // Sending hands the statement over: the next one is a new object.
    TXSQL& persons = Session().SQL();
    persons.ClearSQL();
    persons.ClearParams();
    persons.AddSelect("ccu.id_convenio, ccu.id_cultura, ccu.id_pessoa, pessoa.nome nome_pessoa");
    persons.AddFrom("convenioculturausuario ccu");
    persons.AddFrom("pessoa");
    persons.AddWhere("ccu.id_convenio=:id_convenio");
    persons.AddWhere("pessoa.id=ccu.id_pessoa");
    persons.AddOrderBy("pessoa.nome");
    persons.ParamInteger("id_convenio", id);
    SelectInto(*DEP);
}

void TFConvenioCad::SessionSelect(const std::string& id, TXSQL& sql) {
    TFRegistryCad::SessionSelect(id, sql);
    // The persons are refiltered once they have arrived, unless the screen is closing.
    if (id == kPersons && !Closing())
        FilterPersons();
}

void TFConvenioCad::FilterPersons() {
    DEP->SetFiltered(false);
    // The filter is switched off and on, so it is applied afresh for the current crop.
    DEP->SetFiltered(true);
}

void TFConvenioCad::DSApplyUpdates() {
    // Every crop's persons are written, not only those shown.
    DEP->SetFiltered(false);
    TFRegistryCad::DSApplyUpdates();
}

void TFConvenioCad::SaveDone(bool ok, const std::string& error) {
    TFRegistryCad::SaveDone(ok, error);
    // A failed save leaves the screen open with the filter still off from DSApplyUpdates, so the
    // filter is put back.
    if (!ok && !Closing())
        FilterPersons();
}
