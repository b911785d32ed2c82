// The lists of municipalities, planting places, result lists, values and agreements against a real data
// server: a record included, changed, consulted and deleted through each list's buttons; every search
// page and order item run on the engine (the joined tables share column names); the planting places'
// marks panel, the agreements of a caller's crop, the value list's rights.
#include "URegistryFixture.h"

#include "foundation/UXQtText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXDataEntry.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UFConvenioSel.h"
#include "screens/registry/UFItemSel.h"
#include "screens/registry/UFLocalPlantioSel.h"
#include "screens/registry/UFMunicipioCad.h"
#include "screens/registry/UFMunicipioSel.h"
#include "screens/registry/URegistryScreens.h"
#include "screens/registry/UXRegistryPairs.h"
#include "shell/UXUserRights.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The seed has one country, one list group and two states. It adds four municipalities, of which
// 23 has no state, and three planting places, of which 42 has no municipality. The searches
// therefore show whether the joins keep rows whose parent is missing.
class SearchesTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // When the base fixture skipped or failed there is nothing to insert into, so seeding
        // stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into pais (id, nome) values (1, 'BRASIL')");
        Exec("insert into grupolista (id, nome) values (1, 'GRUPO')");
        Exec("insert into uf (id, codigo, nome) values (3, 'SP', 'SAO PAULO'), (4, 'PR', 'PARANA')");
        Exec("insert into municipio (id, nome, id_uf) values (20, 'LONDRINA', 4), (21, 'CAMPINAS', 3), "
             "(22, 'CURITIBA', 4), (23, 'SEM UF', null)");
        Exec("insert into codlocal (id, codigo, nome, regiao, id_municipio) values (40, 'LDA01', 'FAZENDA', "
             "'NORTE', "
             "20), (41, 'CPS01', 'SITIO', 'SUL', 21), (42, 'XXX', 'ORFAO', 'OESTE', null)");
    }
    void TearDown() override {
        // UserRights() outlives each test, and the value-list test changes it. Clearing it here
        // keeps one test's rights from reaching the next.
        UserRights().ClearRights();
        RegistryTest::TearDown();
    }
    // Opens a list of type T with each named parameter set on it. It then waits up to 20 seconds
    // for SearchDenyCount to reach zero, which the message ties to the session being ready. The
    // list is returned even when the wait times out, so the caller's own checks report what went
    // wrong.
    template <class T>
    T* OpenList(std::vector<std::pair<std::string, std::string>> params = {}) {
        T* sel = Open<T>([&](T& s) {
            for (const auto& [name, value] : params)
                s.Params().ValueOf(name).SetString(value);
        });
        EXPECT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000)) << "session ready";
        return sel;
    }
    struct TCase {
        const char* name;
        int page; // 0 ID, 1 the name page, 2 the third page
        const char* from;
        const char* to; // the id range's end, or empty
        // Index of the ORG item to select; what each index sorts by differs from list to list.
        int order;
        std::vector<std::string> ids;
    };
    // Runs each case through the list's own search controls.
    void Search(TFRegistrySel* sel, const std::vector<TCase>& cases) {
        // The order of these pages must match TCase::page. Only the active page's field gets the
        // case's text. The other fields are blanked so that a previous case's text cannot narrow
        // this search.
        QWidget* pages[] = {sel->SPC->TSID, sel->SPC->TSNome, sel->SPC->TS3};
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Clearing the record makes the dialogs checked at the end belong to this case alone.
            dialogs.Calls.clear();
            sel->SPC->SetActivePage(pages[c.page]);
            sel->SPC->ESearchId1->setText(c.page == 0 ? c.from : "");
            sel->SPC->ESearchId2->setText(c.page == 0 ? c.to : "");
            sel->SPC->ESearchNome->setText(c.page == 1 ? c.from : "");
            sel->SPC->ESearchTS3->setText(c.page == 2 ? c.from : "");
            sel->ORG->SetItemIndex(c.order);
            sel->BSearch->click();
            // An ASSERT returns from Search, so after a failed listing the remaining cases do not
            // run.
            ASSERT_TRUE(Listed(sel));
            EXPECT_EQ(Rows(sel, "id"), c.ids);
            EXPECT_EQ(Errors(), std::vector<std::string>{});
        }
    }
};

// For every registry pair, a new record is inserted through BInsert, renamed through BUpdate,
// viewed read-only through BConsult and removed through BDelete. Each step is checked both in the
// table that RegistryPair names and in the list's rows.
TEST_F(SearchesTest, EachPairIncludesChangesConsultsAndDeletesThroughItsList) {
    RegisterRegistryScreens();
    struct TPair {
        const char* sel;
        std::function<void(TFRegistryCad*)> fill; // the fields of a new record besides its name
    };
    const TPair pairs[] = {
        {"TFMunicipioSel",
         [](TFRegistryCad* cad) {
             // A new municipality needs a state, chosen as the combo's first item after focusing
             // it as a user would, and the seeded country 1.
             auto* list = static_cast<TFMunicipioCad*>(cad)->EUF();
             list->setFocus();
             list->setCurrentIndex(0);
             Type(cad, "id_pais", "1");
         }},
        {"TFLocalPlantioSel",
         [](TFRegistryCad* cad) {
             // The code, the region and the seeded municipality 20.
             Type(cad, "codigo", "lp9");
             Type(cad, "regiao", "sul");
             Type(cad, "id_municipio", "20");
         }},
        {"TFListaSel", [](TFRegistryCad* cad) { Type(cad, "id_grupolista", "1"); }},
        {"TFItemSel",
         [](TFRegistryCad* cad) {
             Type(cad, "resultado_lab", "z");
             Type(cad, "resultado", "w");
         }},
        {"TFConvenioSel", [](TFRegistryCad*) {}},
    };
    for (const TPair& p : pairs) {
        SCOPED_TRACE(p.sel);
        dialogs.Calls.clear();
        const std::string table = RegistryPair(p.sel).Table;
        auto* sel = OpenSel(p.sel);
        ASSERT_NE(sel, nullptr);
        // A list that opens empty is searched on its name page with "%", so every row shows before
        // the count is taken.
        if (!RegistryPair(p.sel).OpensFilled) {
            sel->SPC->SetActivePage(sel->SPC->TSNome);
            sel->SPC->ESearchNome->setText("%");
            sel->BSearch->click();
        }
        ASSERT_TRUE(Listed(sel));
        // The new record is expected as the last row, at index before. The update, consult and
        // delete steps select that index.
        const size_t before = Rows(sel, "id").size();

        TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
        ASSERT_NE(cad, nullptr);
        // BConfirm becomes enabled once the new registration is ready. The id it shows then is the
        // one the saved row must carry, and the typed "novo" must be stored upper-case.
        ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
        const std::string id = cad->DE->GetValue("id").AsString();
        p.fill(cad);
        Type(cad, "nome", "novo");
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        EXPECT_EQ(Column("select nome from " + table + " where id=" + id), "NOVO");
        // The list refreshes on its own after a confirmation and gains exactly one row.
        ASSERT_TRUE(WaitFor([&] { return Rows(sel, "id").size() == before + 1; }, 5000))
            << "the list follows";

        sel->SG->SetItemIndex(static_cast<int>(before));
        cad = OpenCad(sel, sel->BUpdate);
        ASSERT_NE(cad, nullptr);
        // Seeing the inserted id again proves that index before selected the new record.
        EXPECT_EQ(cad->DE->GetValue("id").AsString(), id);
        Type(cad, "nome", "mudado");
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select nome from " + table + " where id=" + id), "MUDADO");

        sel->SG->SetItemIndex(static_cast<int>(before));
        cad = OpenCad(sel, sel->BConsult);
        ASSERT_NE(cad, nullptr);
        // A consultation must leave BConfirm disabled; the short pump lets the screen settle
        // before the check.
        Pump(50);
        EXPECT_FALSE(cad->BConfirm->isEnabled());
        cad->BCancel->click();
        // The next button opens a new child, so the consult screen must be gone first.
        ASSERT_TRUE(WaitFor([&] { return sel->Children().empty(); }, 5000));

        sel->SG->SetItemIndex(static_cast<int>(before));
        cad = OpenCad(sel, sel->BDelete);
        ASSERT_NE(cad, nullptr);
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select count(*) from " + table + " where id=" + id), "0");
        EXPECT_EQ(Rows(sel, "id").size(), before);
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        sel->Close(0, true);
        Pump(20);
    }
}

// A click whose release arrives while the press is still being handled, as the window system delivers
// it when the press starts a wait (the release comes in while the wait runs its own event loop).
static void ClickReleasedDuringThePress(QWidget* button) {
    const QPoint at = button->rect().center();
    // singleShot with a zero delay only queues the release. The release runs when an event loop
    // next processes events: inside a wait that the press handler starts, or after mousePress
    // returns if there is no such wait.
    QTimer::singleShot(0, button, [button, at] { QTest::mouseRelease(button, Qt::LeftButton, {}, at); });
    QTest::mousePress(button, Qt::LeftButton, {}, at);
}

// Focus sits in the country field when BConfirm is pressed. The press first takes focus from that
// field, which starts a server check, and the release arrives during that check. The single click
// must still save the municipality.
TEST_F(SearchesTest, ConfirmaClickedStraightFromAFieldTheServerChecksSavesAtTheFirstClick) {
    RegisterRegistryScreens();
    auto* sel = OpenSel("TFMunicipioSel");
    ASSERT_NE(sel, nullptr);
    sel->BSearch->click();
    ASSERT_TRUE(Listed(sel));
    TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
    ASSERT_NE(cad, nullptr);
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
    const std::string id = cad->DE->GetValue("id").AsString();
    Type(cad, "nome", "primeiro");
    auto* uf = static_cast<TFMunicipioCad*>(cad)->EUF();
    uf->setFocus();
    uf->setCurrentIndex(0);
    Type(cad, "id_pais", "1");
    // The press must be what takes focus from id_pais, so the test waits until that field holds
    // focus.
    ASSERT_TRUE(WaitFor([&] { return cad->Edit("id_pais")->hasFocus(); }, 5000));

    // Leaving "País" asks the server whether the country exists; the click must still count.
    QPointer<TFRegistryCad> alive(cad);
    ClickReleasedDuringThePress(cad->BConfirm);
    // alive turns null when the registration is deleted; either that or Closing() counts as a
    // click that took effect.
    EXPECT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000)) << "the click was lost";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // Both the upper-cased name and the country reached the row, so the save used the value that
    // was being checked.
    EXPECT_EQ(Column("select nome || ',' || id_pais from municipio where id=" + id), "PRIMEIRO,1");
}

// Both questions that close screens must default to No, so an unintended Return keeps the
// half-filled registration.
TEST_F(SearchesTest, TheQuestionsThatCloseScreensDefaultToNo) {
    RegisterRegistryScreens();
    auto* sel = OpenSel("TFMunicipioSel");
    ASSERT_NE(sel, nullptr);
    sel->BSearch->click();
    ASSERT_TRUE(Listed(sel));
    TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
    ASSERT_NE(cad, nullptr);
    Type(cad, "nome", "pela metade");
    QPointer<TFRegistryCad> alive(cad);

    // "Sair" on the list with its registration half filled; a stray Return answers the default.
    dialogs.Calls.clear();
    QTest::mouseClick(sel->BExit, Qt::LeftButton);
    Pump(20);
    // The list asks exactly once, although a child registration is open.
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Text, Cp("Isto fechará todas as telas relacionadas a esta.\r\nConfirma?"));
    EXPECT_EQ(dialogs.Calls[0].Default, mbNo);
    // A registration still open and not closing, with its typed text upper-cased in the field,
    // shows the question was answered No. The main window likewise stays visible below.
    ASSERT_TRUE(alive && !alive->Closing()) << "the registration was discarded";
    EXPECT_EQ(FromQString(cad->Edit("nome")->text()), "PELA METADE");

    // Closing the main window asks the same way.
    dialogs.Calls.clear();
    Main().close();
    Pump(20);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Text, Cp("Isto fechará todas as telas abertas.\r\nConfirma?"));
    EXPECT_EQ(dialogs.Calls[0].Default, mbNo);
    EXPECT_TRUE(alive && !alive->Closing());
    EXPECT_TRUE(Main().isVisible());
}

// Order 0 sorts by name: C% gives 21 then 22. Order 1 sorts by state, so 22 in PR comes before 21
// in SP. The third page searches the state code, and PR gives 22 then 20 by name. Municipality 23,
// with no state, is still found by name. Before any search the list has no query.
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

// Order 0 sorts by code, so CPS01 (41) comes before LDA01 (40). Order 1 sorts by name: FAZENDA,
// ORFAO, SITIO gives 40, 42, 41. Order 2 sorts by municipality, giving 41 before 40. Order 3 sorts
// by region: NORTE, OESTE, SUL gives 40, 42, 41. Order 4 sorts by id. "%" lists place 42 too,
// though it has no municipality. The counter reads marked rows over listed rows.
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
    // After the last search, by id, row 0 is place 40; its municipality 20 supplies the joined
    // name.
    EXPECT_EQ(sel->SG->SQL()->FieldValueAt(0, "nome_municipio").AsString(), "LONDRINA");
    EXPECT_TRUE(sel->SG->MultiSelect());
    sel->BMarkAll()->click();
    EXPECT_EQ(FromQString(sel->LMarked()->text()), "Registros marcados: 3/3");
    // With row 1 already unmarked, BUnmarkAll still brings the count down to 0 of 3.
    sel->SG->SetMarked(1, false);
    sel->BUnmarkAll()->click();
    EXPECT_EQ(FromQString(sel->LMarked()->text()), "Registros marcados: 0/3");
}

// Agreement 1 belongs to both crops, 2 to crop 2 only and 3 to none. Without a crop all three show
// once each. Crop 1 gives only 1, and crop 2 gives 1 and 2, even though agreement 1 has two links.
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
        // An empty crop opens the list with no id_cultura parameter at all.
        auto* sel = *l.crop ? OpenList<TFConvenioSel>({{"id_cultura", l.crop}}) : OpenList<TFConvenioSel>();
        ASSERT_NE(sel, nullptr);
        ASSERT_TRUE(Listed(sel)) << "opens filled";
        EXPECT_EQ(Rows(sel, "id"), l.ids) << "each agreement once";
        sel->SPC->SetActivePage(sel->SPC->TSNome);
        sel->SPC->ESearchNome->setText("%A");
        sel->ORG->SetItemIndex(1);
        sel->BSearch->click();
        ASSERT_TRUE(Listed(sel));
        // Every seeded name ends in A, so a "%A" search must list the same number of rows. This
        // shows the crop restriction survives the user's own search.
        EXPECT_EQ(Rows(sel, "id").size(), l.ids.size()) << "every name ends in A";
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        sel->Close(0, true);
        Pump(20);
    }
}

// The value list takes its rights from LITEMLISTA or LITEM: INC shows BInsert and ALT shows
// BUpdate. LLISTA's rights, including INC and ALT, show neither button. Rights are cleared for
// each case so they do not add up across options.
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
