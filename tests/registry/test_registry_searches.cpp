// The lists of municipalities, planting places, agreements and values against a real data server: every
// search page and order item runs its statement on the engine (the joined tables share column names),
// the planting places' marks panel, the agreements of a caller's crop, the value list's rights.
#include "URegistryFixture.h"

#include "foundation/UXQtText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UFConvenioSel.h"
#include "screens/registry/UFItemSel.h"
#include "screens/registry/UFLocalPlantioSel.h"
#include "screens/registry/UFMunicipioSel.h"
#include "shell/UXUserRights.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {

class SearchesTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into uf (id, codigo, nome) values (3, 'SP', 'SAO PAULO'), (4, 'PR', 'PARANA')");
        Exec("insert into municipio (id, nome, id_uf) values (20, 'LONDRINA', 4), (21, 'CAMPINAS', 3), "
             "(22, 'CURITIBA', 4), (23, 'SEM UF', null)");
        Exec("insert into codlocal (id, codigo, nome, regiao, id_municipio) values (40, 'LDA01', 'FAZENDA', "
             "'NORTE', "
             "20), (41, 'CPS01', 'SITIO', 'SUL', 21), (42, 'XXX', 'ORFAO', 'OESTE', null)");
    }
    void TearDown() override {
        UserRights().ClearRights();
        RegistryTest::TearDown();
    }
    template <class T>
    T* OpenList(std::vector<std::pair<std::string, std::string>> params = {}) {
        T* sel = Open<T>([&](T& s) {
            for (const auto& [name, value] : params)
                s.Params().ValueOf(name).SetString(value);
        });
        EXPECT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000)) << "session ready";
        return sel;
    }
    static bool Listed(TFXSel* sel) {
        return WaitFor(
            [&] {
                return sel->SearchDenyCount() == 0 && sel->SG->SQL() && sel->SG->SQL()->Records().Complete;
            },
            20000);
    }
    static std::vector<std::string> Ids(TFXSel* sel) {
        std::vector<std::string> out;
        if (TXSQL* q = sel->SG->SQL())
            for (int i = 0; i < q->RecordCount(); ++i)
                out.push_back(q->FieldValueAt(i, "id").AsString());
        return out;
    }
    struct TCase {
        const char* name;
        int page; // 0 ID, 1 the name page, 2 the third page
        const char* from;
        const char* to; // the id range's end, or empty
        int order;
        std::vector<std::string> ids;
    };
    // Runs each case through the list's own search controls.
    void Search(TFXSel* sel, const std::vector<TCase>& cases) {
        QWidget* pages[] = {sel->SPC->TSID, sel->SPC->TSNome, sel->SPC->TS3};
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            dialogs.Calls.clear();
            sel->SPC->SetActivePage(pages[c.page]);
            sel->SPC->ESearchId1->setText(c.page == 0 ? c.from : "");
            sel->SPC->ESearchId2->setText(c.page == 0 ? c.to : "");
            sel->SPC->ESearchNome->setText(c.page == 1 ? c.from : "");
            sel->SPC->ESearchTS3->setText(c.page == 2 ? c.from : "");
            sel->ORG->SetItemIndex(c.order);
            sel->BSearch->click();
            ASSERT_TRUE(Listed(sel));
            EXPECT_EQ(Ids(sel), c.ids);
            EXPECT_EQ(Errors(), std::vector<std::string>{});
        }
    }
};

TEST_F(SearchesTest, MunicipalitiesOnEveryPageAndOrder) {
    auto* sel = OpenList<TFMunicipioSel>();
    ASSERT_NE(sel, nullptr);
    Pump(20);
    EXPECT_EQ(sel->SG->SQL(), nullptr) << "the list opens empty";
    EXPECT_EQ(FromQString(sel->SPC->PC->tabText(2)), "UF");
    EXPECT_EQ(sel->ORG->ItemIndex(), 0);
    Search(sel, {
                    {"one id", 0, "20", "", 0, {"20"}},
                    {"an id range", 0, "21", "22", 0, {"21", "22"}},
                    {"a name by name", 1, "C%", "", 0, {"21", "22"}},
                    {"a name by state", 1, "C%", "", 1, {"22", "21"}},
                    {"a state", 2, "PR", "", 0, {"22", "20"}},
                    {"a municipality without state", 1, "SEM%", "", 0, {"23"}},
                });
}

TEST_F(SearchesTest, PlantingPlacesOnEveryPageAndOrderWithTheirMarks) {
    auto* sel = OpenList<TFLocalPlantioSel>();
    ASSERT_NE(sel, nullptr);
    EXPECT_TRUE(sel->MarksPanel()->isVisibleTo(sel));
    EXPECT_EQ(FromQString(sel->LMarked()->text()), "Registros marcados: 0/0");
    EXPECT_EQ(sel->ORG->ItemCount(), 5);
    Search(sel, {
                    {"one id", 0, "41", "", 4, {"41"}},
                    {"codes by code", 1, "%0%", "", 0, {"41", "40"}},
                    {"a municipality", 2, "LOND%", "", 0, {"40"}},
                    {"all by place", 1, "%", "", 1, {"40", "42", "41"}},
                    {"by municipality", 1, "%0%", "", 2, {"41", "40"}},
                    {"all by region", 1, "%", "", 3, {"40", "42", "41"}},
                    {"all by id", 1, "%", "", 4, {"40", "41", "42"}},
                });
    EXPECT_EQ(sel->SG->SQL()->FieldValueAt(0, "nome_municipio").AsString(), "LONDRINA");
    EXPECT_TRUE(sel->SG->MultiSelect());
    sel->BMarkAll()->click();
    EXPECT_EQ(FromQString(sel->LMarked()->text()), "Registros marcados: 3/3");
    sel->SG->SetMarked(1, false);
    sel->BUnmarkAll()->click();
    EXPECT_EQ(FromQString(sel->LMarked()->text()), "Registros marcados: 0/3");
}

TEST_F(SearchesTest, AgreementsOfTheCallersCropOnly) {
    Exec("insert into cultura (id, nome) values (1, 'SOJA'), (2, 'MILHO')");
    Exec("insert into convenio (id, nome) values (1, 'ALFA'), (2, 'BETA'), (3, 'GAMA')");
    Exec("insert into conveniocultura (id_convenio, id_cultura) values (1, 1), (1, 2), (2, 2)");
    struct TList {
        const char* crop;
        std::vector<std::string> ids;
    };
    for (const TList& l : {TList{"", {"1", "2", "3"}}, TList{"1", {"1"}}, TList{"2", {"1", "2"}}}) {
        SCOPED_TRACE(l.crop);
        auto* sel = *l.crop ? OpenList<TFConvenioSel>({{"id_cultura", l.crop}}) : OpenList<TFConvenioSel>();
        ASSERT_NE(sel, nullptr);
        ASSERT_TRUE(Listed(sel)) << "opens filled";
        EXPECT_EQ(Ids(sel), l.ids) << "each agreement once";
        sel->SPC->SetActivePage(sel->SPC->TSNome);
        sel->SPC->ESearchNome->setText("%A");
        sel->ORG->SetItemIndex(1);
        sel->BSearch->click();
        ASSERT_TRUE(Listed(sel));
        EXPECT_EQ(Ids(sel).size(), l.ids.size()) << "every name ends in A";
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        sel->Close(0, true);
        Pump(20);
    }
}

TEST_F(SearchesTest, TheValueListHonoursItsMenuOptionAndTheOldOne) {
    struct TCase {
        const char* option;
        const char* codes;
        bool insert, update;
    };
    for (const TCase& c : {TCase{"LITEMLISTA", "INC;PRO", true, false}, TCase{"LITEM", "ALT", false, true},
                           TCase{"LLISTA", "INC;ALT", false, false}}) {
        SCOPED_TRACE(c.option);
        UserRights().ClearRights();
        UserRights().AddScreenRights(c.option, c.codes);
        auto* sel = OpenList<TFItemSel>();
        ASSERT_NE(sel, nullptr);
        Pump(20);
        EXPECT_EQ(sel->BInsert->isVisibleTo(sel), c.insert);
        EXPECT_EQ(sel->BUpdate->isVisibleTo(sel), c.update);
        sel->Close(0, true);
        Pump(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
