// Municipalities and planting places against a real data server: the state chosen from its list and
// stored as its id, the country that must exist, a consultation listing the record's state only; the
// planting place code without blanks and unique, a place without municipality that still opens.
#include "URegistryFixture.h"

#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "screens/registry/UFLocalPlantioCad.h"
#include "screens/registry/UFMunicipioCad.h"
#include "shell/UXFrameControl.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The states are inserted as SP (3), PR (4) and MG (5), in that order. LONDRINA (id 20) lies in PR
// and in BRASIL (1).
class PlacesTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into pais (id, nome) values (1, 'BRASIL')");
        Exec("insert into uf (id, codigo, nome) values (3, 'SP', 'SAO PAULO'), (4, 'PR', 'PARANA'), "
             "(5, 'MG', 'MINAS')");
        Exec("insert into municipio (id, nome, id_uf, id_pais) values (20, 'LONDRINA', 4, 1)");
    }
    static std::vector<std::string> Items(QComboBox* list) {
        // The combo's items are gathered in display order, so the assertions also check the sort.
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(FromQString(list->itemText(i)));
        return items;
    }
};

TEST_F(PlacesTest, AMunicipalityKeepsTheIdOfTheStateChosenFromItsList) {
    auto* cad = OpenCad<TFMunicipioCad>(coInsert);
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(FromQString(cad->CadControl->FrameCaption), Cp("Município"));
    // The list is ordered by state code, not by insertion, and each item reads as code, dash,
    // name.
    EXPECT_EQ(Items(cad->EUF()), (std::vector<std::string>{"MG - MINAS", "PR - PARANA", "SP - SAO PAULO"}));
    EXPECT_TRUE(cad->EUF()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
    const std::string id = cad->DE->GetValue("id").AsString();

    cad->DE->SetValue("nome", TXVariant::FromString("CAMPINAS"));
    cad->EUF()->setFocus();
    // Index 2 is "SP - SAO PAULO". PostEdit pushes the choice into the data entry, which stores
    // the state's id, 3, rather than the index.
    cad->EUF()->setCurrentIndex(2);
    cad->DE->PostEdit(false);
    EXPECT_EQ(cad->DE->GetValue("id_uf").AsString(), "3") << "the chosen item's state id";
    // No country has id 9, so the first confirm fails. The recorded dialogs are cleared before
    // retrying with country 1.
    cad->DE->SetValue("id_pais", TXVariant::FromString("9"));
    EXPECT_FALSE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("País não existe")});
    dialogs.Calls.clear();
    cad->DE->SetValue("id_pais", TXVariant::FromString("1"));
    EXPECT_TRUE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(Column("select nome || ',' || id_uf || ',' || id_pais from municipio where id=" + id),
              "CAMPINAS,3,1");

    // A change shows the stored state and country; a consultation lists the record's state only.
    auto* change = OpenCad<TFMunicipioCad>(coUpdate, {{"id", "20"}});
    ASSERT_NE(change, nullptr);
    // LONDRINA's stored state 4 shows as "PR - PARANA", while the change still offers all three
    // states.
    EXPECT_EQ(FromQString(change->EUF()->currentText()), "PR - PARANA");
    EXPECT_EQ(change->EUF()->count(), 3);
    EXPECT_EQ(change->DE->GetValue("nome_pais").AsString(), "BRASIL");
    change->EUF()->setFocus();
    // Index 0 is MG, so the save stores its id, 5.
    change->EUF()->setCurrentIndex(0);
    change->DE->PostEdit(false);
    EXPECT_TRUE(ConfirmCad(change));
    EXPECT_EQ(Column("select id_uf from municipio where id=20"), "5");

    auto* consult = OpenCad<TFMunicipioCad>(coConsult, {{"id", "20"}});
    ASSERT_NE(consult, nullptr);
    // After that change LONDRINA's state is MG, and it is the only item the consultation offers.
    EXPECT_EQ(Items(consult->EUF()), std::vector<std::string>{"MG - MINAS"});
    EXPECT_EQ(consult->EUF()->currentIndex(), 0);
    consult->Close(0, true);

    // Deleting the new municipality leaves only LONDRINA, so the count is 1.
    auto* del = OpenCad<TFMunicipioCad>(coDelete, {{"id", id}});
    ASSERT_NE(del, nullptr);
    EXPECT_TRUE(ConfirmCad(del));
    EXPECT_EQ(Column("select count(*) from municipio"), "1");
}

TEST_F(PlacesTest, APlantingPlaceCodeHasNoBlankAndBelongsToOnePlace) {
    // Place 40 (LDA01) belongs to LONDRINA. Place 41 has no municipality and is used at the end of
    // this test.
    Exec("insert into codlocal (id, codigo, nome, regiao, id_municipio) values (40, 'LDA01', 'FAZENDA', "
         "'NORTE', "
         "20), (41, 'SEMMUN', 'SEM MUNICIPIO', 'SUL', null)");
    struct TCase {
        const char* name;
        const char* code;
        const char* error; // UTF-8; "" saved
    };
    // An empty error means the save must succeed and the form close.
    const TCase cases[] = {
        {"an inner blank", "LDA 02", "O CodLocal não pode conter espaços."},
        {"the code of another place", "LDA01", "CodLocal já existe"},
        {"a new code", "LDA02", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Calls.clear();
        auto* cad = OpenCad<TFLocalPlantioCad>(coInsert);
        ASSERT_NE(cad, nullptr);
        ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
        cad->DE->SetValue("codigo", TXVariant::FromString(c.code));
        cad->DE->SetValue("nome", TXVariant::FromString("SITIO"));
        cad->DE->SetValue("regiao", TXVariant::FromString("NORTE"));
        cad->DE->SetValue("id_municipio", TXVariant::FromString("20"));
        cad->DE->SetValue("altitude", TXVariant::FromInt(610));
        // A refused save leaves the form open, so it is closed by hand before the next case opens
        // a new one.
        const bool closed = ConfirmCad(cad);
        EXPECT_EQ(closed, std::string(c.error).empty());
        EXPECT_EQ(Errors(), closed ? std::vector<std::string>{} : std::vector<std::string>{Cp(c.error)});
        if (!closed)
            cad->Close(0, true);
        Pump(20);
    }
    // Only the third case saved. Its code, altitude 610 and municipality 20 must be stored as
    // given.
    EXPECT_EQ(
        Column("select codigo || ',' || altitude || ',' || id_municipio from codlocal where codigo='LDA02'"),
        "LDA02,610,20");

    // Its own code is no duplicate; a place without municipality opens and asks for one on saving.
    dialogs.Calls.clear();
    // Saving place 40 under its own code LDA01 must not count as a duplicate. The municipality's
    // name is looked up from id 20.
    auto* own = OpenCad<TFLocalPlantioCad>(coUpdate, {{"id", "40"}});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->DE->GetValue("nome_municipio").AsString(), "LONDRINA");
    own->DE->SetValue("nome", TXVariant::FromString("FAZENDA NOVA"));
    EXPECT_TRUE(ConfirmCad(own));
    EXPECT_EQ(Column("select nome from codlocal where id=40"), "FAZENDA NOVA");

    auto* orphan = OpenCad<TFLocalPlantioCad>(coUpdate, {{"id", "41"}});
    ASSERT_NE(orphan, nullptr);
    // Place 41 opens without a municipality and is not closed. Only the save asks for the missing
    // field.
    EXPECT_FALSE(orphan->Closing());
    EXPECT_FALSE(ConfirmCad(orphan));
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("Informe o valor para o campo Município")});
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
