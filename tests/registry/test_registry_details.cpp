// Registrations with detail records against a real data server: a result list and its values (a
// repeated result pair refuses the confirmation), a value with the read-only grid of the lists holding
// it and its unique result pair, an agreement with its crops and each crop's persons.
#include "URegistryFixture.h"

#include "frames/UXDataEntry.h"
#include "frames/UXGridDE.h"
#include "screens/registry/UFConvenioCad.h"
#include "screens/registry/UFItemCad.h"
#include "screens/registry/UFListaCad.h"
#include "screens/registry/URegistryScreens.h"
#include "shell/UXCallData.h"
#include "sql/UXSQLRecord.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>

namespace {

// Fixture for registrations with details: group 1, items 61 and 63 sharing the result pair A/X
// under different names, item 62 with B/Y, and lists 5 and 6 both holding item 61.
class DetailsTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into grupolista (id, nome) values (1, 'GRUPO')");
        Exec("insert into item (id, resultado_lab, nome, resultado) values (61, 'A', 'ALELO A', 'X'), "
             "(62, 'B', 'ALELO B', 'Y'), (63, 'A', 'OUTRO A', 'X')");
        Exec("insert into lista (id, nome, id_grupolista) values (5, 'CONV', 1), (6, 'OUTRA', 1)");
        Exec("insert into listaitem (id_lista, id_item) values (5, 61), (6, 61)");
    }
    // An item row as the value selection returns it.
    static void AddItem(TFListaCad* cad, int id, const char* lab, const char* result) {
        // Fills the item id and both result columns, the ones the repeated-pair check compares.
        ASSERT_TRUE(cad->DEI->InsertRecord(-1, rsInserted));
        cad->DEI->SetValue("id_item", TXVariant::FromInt(id));
        cad->DEI->SetValue("resultado_lab_item", TXVariant::FromString(lab));
        cad->DEI->SetValue("resultado_item", TXVariant::FromString(result));
    }
    // Rows keep their order and repeats, so any dropping of repeats the tests see is the screens'
    // own.
    static TXCallData Returned(std::vector<std::pair<int, const char*>> rows) {
        TXCallData data;
        for (const auto& [id, nome] : rows) {
            data.Append();
            data.Write("id", TXVariant::FromInt(id));
            data.Write("nome", TXVariant::FromString(nome));
        }
        return data;
    }
};

TEST_F(DetailsTest, AListRefusesARepeatedResultPairAndSavesItsItems) {
    auto* cad = OpenCad<TFListaCad>(coUpdate, {{"id", "5"}});
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->DE->GetValue("nome_grupolista").AsString(), "GRUPO");
    // List 5 holds only item 61.
    ASSERT_EQ(cad->DEI->RecordCount(), 1);
    EXPECT_EQ(cad->GridItens->CellText(2, 0), "ALELO A");

    AddItem(cad, 63, "A", "X"); // another name, the same pair
    // Read from the added row, which is the current one.
    EXPECT_EQ(cad->DEI->GetValue("id_lista").AsString(), "5") << "a new item takes the list's id";
    EXPECT_FALSE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("Não pode haver resultados repetidos")});
    // Removes the current row, the one just added.
    cad->BExcluirItem->click();
    // B/X shares its converted result with 61 but not its laboratory result, so the pair differs.
    AddItem(cad, 62, "B", "X"); // differs in one part
    dialogs.Calls.clear();
    EXPECT_TRUE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // 63 was removed before saving, so only 61 and 62 are stored.
    EXPECT_EQ(Column("select id_item from listaitem where id_lista=5 order by id_item"), "61,62");

    // A new list needs its group, which must exist.
    auto* add = OpenCad<TFListaCad>(coInsert);
    ASSERT_NE(add, nullptr);
    add->DE->SetValue("nome", TXVariant::FromString("NOVA"));
    // Group 9 does not exist, so the confirmation is refused with the group message.
    add->DE->SetValue("id_grupolista", TXVariant::FromString("9"));
    dialogs.Calls.clear();
    EXPECT_FALSE(ConfirmCad(add));
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("Grupo lista não existe")});
    add->DE->SetValue("id_grupolista", TXVariant::FromString("1"));
    AddItem(add, 62, "B", "Y");
    // An item appended before the list's key arrived takes the key when it comes.
    add->DEI->SetValue("id_lista", TXVariant::Null());
    // Replays the arrival of the list's key so the row with the null id takes it.
    add->SequenceAssigned(*add->DE, 0, add->DE->GetValue("id").AsInt64(), "id", "lista", "id");
    EXPECT_TRUE(ConfirmCad(add));
    EXPECT_EQ(
        Column("select l.nome || ',' || li.id_item from lista l, listaitem li where li.id_lista=l.id and "
               "l.nome='NOVA'"),
        "NOVA,62");
}

TEST_F(DetailsTest, AValueShowsItsListsAndKeepsItsResultPairUnique) {
    // With 63 gone, 61 alone holds the pair A/X.
    Exec("delete from item where id=63");
    auto* cad = OpenCad<TFItemCad>(coUpdate, {{"id", "61"}});
    ASSERT_NE(cad, nullptr);
    // Lists 5 and 6 both hold item 61.
    ASSERT_EQ(cad->DEL->RecordCount(), 2);
    EXPECT_EQ(cad->GridListas->CellText(1, 0), "CONV") << "ordered by the list's name";
    EXPECT_EQ(cad->GridListas->CellText(1, 1), "OUTRA");
    cad->DE->SetValue("nome", TXVariant::FromString("ALELO A1"));
    EXPECT_TRUE(ConfirmCad(cad)) << "its own pair is no duplicate";
    // Saving the value writes none of the rows shown in the lists grid.
    EXPECT_EQ(Column("select count(*) from listaitem"), "2") << "the lists are never written";

    struct TCase {
        const char* name;
        const char* lab;
        const char* result;
        bool saved;
    };
    // B/Y belongs to item 62 and is refused; B/X is held by no item and saves.
    const TCase cases[] = {{"the pair of another value", "B", "Y", false}, {"a new pair", "B", "X", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Calls.clear();
        auto* add = OpenCad<TFItemCad>(coInsert);
        ASSERT_NE(add, nullptr);
        add->DE->SetValue("resultado_lab", TXVariant::FromString(c.lab));
        add->DE->SetValue("resultado", TXVariant::FromString(c.result));
        add->DE->SetValue("nome", TXVariant::FromString("NOVO"));
        EXPECT_EQ(ConfirmCad(add), c.saved);
        EXPECT_EQ(Errors(),
                  c.saved ? std::vector<std::string>{}
                          : std::vector<std::string>{
                                Cp("Este resultado do laboratorio com o resultado convertido  já existe")});
        if (!c.saved)
            add->Close(0, true);
        Pump(20);
    }
    // Only the accepted case wrote a row.
    EXPECT_EQ(Column("select count(*) from item where nome='NOVO'"), "1");
}

TEST_F(DetailsTest, AnAgreementSavesThePersonsOfEveryCropAndDeletesThemWithIt) {
    Exec("insert into cultura (id, nome) values (1, 'SOJA'), (2, 'MILHO')");
    // CAIO is a person with no user row, which the refused case below relies on.
    Exec("insert into pessoa (id, nome, usuario) values (7, 'ANA', 'S'), (8, 'BETO', 'S'), (9, 'CAIO', 'N')");
    Exec("insert into usuario (id, codigo) values (7, 'ANA'), (8, 'BETO')");
    auto* cad = OpenCad<TFConvenioCad>(coInsert);
    ASSERT_NE(cad, nullptr);
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
    const std::string id = cad->DE->GetValue("id").AsString();
    cad->DE->SetValue("nome", TXVariant::FromString("ACORDO"));

    // SOJA is listed twice in the returned rows.
    cad->AddCrops(Returned({{1, "SOJA"}, {2, "MILHO"}, {1, "SOJA"}}));
    ASSERT_EQ(cad->DEC->RecordCount(), 2) << "a crop chosen twice is added once";
    cad->GridCulturas->SetItemIndex(0);
    // Added to crop 1, the current row; ANA returned twice still gives two persons.
    cad->AddPersons(Returned({{7, "ANA"}, {8, "BETO"}, {7, "ANA"}}));
    EXPECT_EQ(cad->DEP->RecordCount(), 2);
    cad->GridCulturas->SetItemIndex(1);
    // Persons are shown per crop, so MILHO's list starts empty.
    EXPECT_EQ(cad->DEP->RecordCount(), 0) << "the persons of the current crop only";
    cad->AddPersons(Returned({{7, "ANA"}}));
    EXPECT_EQ(cad->DEP->RecordCount(), 1) << "a person may be linked to another crop";
    EXPECT_EQ(cad->GridPessoas->CellText(1, 0), "ANA");
    // Rows appended before the agreement's key arrived take the key when it comes.
    cad->DEP->SetValue("id_convenio", TXVariant::Null());
    cad->DEC->SetValue("id_convenio", TXVariant::Null());
    cad->SequenceAssigned(*cad->DE, 0, cad->DE->GetValue("id").AsInt64(), "id", "convenio", "id");
    // Assigning the key keeps the persons grid on the current crop, MILHO, with its one row.
    EXPECT_EQ(cad->DEP->RecordCount(), 1) << "still the current crop's persons";
    EXPECT_TRUE(ConfirmCad(cad));
    // Traced: SOJA got ANA and BETO, MILHO got ANA.
    EXPECT_EQ(Column("select id_cultura || ':' || id_pessoa from convenioculturausuario where id_convenio=" +
                     id + " order by id_cultura, id_pessoa"),
              "1:7,1:8,2:7");

    // Loaded again: the first crop's persons shown; "-" on a crop takes its persons along.
    auto* change = OpenCad<TFConvenioCad>(coUpdate, {{"id", id}});
    ASSERT_NE(change, nullptr);
    // Loaded with the first crop current, whose two persons show.
    EXPECT_EQ(change->DEC->RecordCount(), 2);
    EXPECT_EQ(change->DEP->RecordCount(), 2);
    change->GridCulturas->SetItemIndex(1);
    EXPECT_EQ(change->DEP->RecordCount(), 1);
    // Removes MILHO, the current crop.
    change->BExcluirCultura->click();
    EXPECT_TRUE(ConfirmCad(change));
    EXPECT_EQ(Column("select id_cultura from conveniocultura where id_convenio=" + id), "1");
    // Only SOJA's two persons remain.
    EXPECT_EQ(Column("select count(*) from convenioculturausuario where id_convenio=" + id), "2");

    // A person without a user account is refused by the server and the screen stays editable.
    auto* bad = OpenCad<TFConvenioCad>(coUpdate, {{"id", id}});
    ASSERT_NE(bad, nullptr);
    // Added to the first crop, the current one on load.
    bad->AddPersons(Returned({{9, "CAIO"}}));
    dialogs.Calls.clear();
    EXPECT_FALSE(ConfirmCad(bad));
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(bad->DEP->RecordCount(), 3) << "the crop's persons shown again after the rollback";
    bad->Close(0, true);
    Pump(20);

    // Deleting the agreement removes its crop and person rows too.
    auto* del = OpenCad<TFConvenioCad>(coDelete, {{"id", id}});
    ASSERT_NE(del, nullptr);
    EXPECT_TRUE(ConfirmCad(del));
    EXPECT_EQ(Column("select count(*) from convenioculturausuario"), "0");
    EXPECT_EQ(Column("select count(*) from convenio"), "0");
}

TEST_F(DetailsTest, ValuesAndCropsArePickedFromTheirLists) {
    // The selection lists are opened through the registered screens and the main window.
    RegisterRegistryScreens();
    Main();
    // Waits for the list a button of cad opened, marks the rows of ids and selects them.
    const auto pick = [&](TFRegistryCad* cad, QPushButton* button, std::vector<std::string> ids) {
        button->click();
        TFRegistrySel* sel = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (TFXFrame* f : cad->Children())
                    sel = dynamic_cast<TFRegistrySel*>(f);
                return sel != nullptr;
            },
            20000));
        ASSERT_TRUE(Listed(sel));
        // The list can return several rows at once.
        EXPECT_TRUE(sel->SG->MultiSelect());
        const std::vector<std::string> rows = Rows(sel, "id");
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            if (std::find(ids.begin(), ids.end(), rows[static_cast<size_t>(y)]) != ids.end())
                sel->SG->SetMarked(y, true);
        sel->BSelect->click();
        // The list closes once its rows were returned.
        ASSERT_TRUE(WaitFor([&] { return cad->Children().empty(); }, 20000));
    };

    auto* list = OpenCad<TFListaCad>(coUpdate, {{"id", "6"}});
    ASSERT_NE(list, nullptr);
    // List 6 holds 61; adding 62 and 63 gives three rows.
    pick(list, list->BSelecionarItens, {"62", "63"});
    ASSERT_EQ(list->DEI->RecordCount(), 3);
    // The third row is 63, its name and laboratory result filled from the list.
    EXPECT_EQ(list->DEI->GetValueAt(2, "nome_item").AsString(), "OUTRO A");
    EXPECT_EQ(list->DEI->GetValueAt(2, "resultado_lab_item").AsString(), "A");
    EXPECT_FALSE(ConfirmCad(list)) << "63 repeats the results of 61";
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("Não pode haver resultados repetidos")});

    Exec("insert into cultura (id, nome) values (1, 'SOJA'), (2, 'MILHO')");
    auto* agreement = OpenCad<TFConvenioCad>(coInsert);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(WaitFor([&] { return agreement->BConfirm->isEnabled(); }, 20000));
    // The second pick returns crop 2 again, which is not added twice.
    pick(agreement, agreement->BSelecionarCulturas, {"2"});
    pick(agreement, agreement->BSelecionarCulturas, {"1", "2"});
    ASSERT_EQ(agreement->DEC->RecordCount(), 2) << "a crop already there is not added again";
    // Row 1 is SOJA, added after MILHO from the first pick.
    EXPECT_EQ(agreement->GridCulturas->CellText(1, 1), "SOJA");
    // A picked crop row takes the agreement's key.
    EXPECT_EQ(agreement->DEC->GetValueAt(1, "id_convenio").AsString(),
              agreement->DE->GetValue("id").AsString());
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
