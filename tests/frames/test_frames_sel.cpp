// The selection frame against a real data server: the search pages' conditions, the fetch of large
// lists (question, refusal, the server's result freed, the caption), the rights, the checks before a
// registration opens, the list following a registration that closed, and the rows returned to a caller
// through the call protocol.
#include "UCadFixture.h"
#include "dataserver/sessions/USessionFixture.h"

#include "dataserver/UXSQLSession.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UFXSel.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "printing/UFXPrintDocPreview.h"
#include "printing/UXPrintDoc.h"
#include "printing/UXPrintDocGroup.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXUserRights.h"
#include "sql/UXSQL.h"
#include "support/UTestMain.h"
#include "support/UTestMainWindow.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Converts a UTF-8 literal to code page 1252 for comparison with shown texts.
std::string Cp(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// The parameters of a statement as "name=value" in order, prefixes included.
std::string ParamsText(const TXSQL& sql) {
    std::string out;
    for (int i = 0; i < sql.Params.Count(); ++i)
        out += (out.empty() ? "" : ";") + sql.Params.Name(i) + "=" + sql.Params.Value(i).AsString();
    return out;
}

// ---- search pages and order group (no server) ------------------------------------------------------

class SearchPagesTest : public testing::Test {
protected:
    // A search page control and a second edit share a shown, active window. Focus moves to the
    // second edit before BuildCondition, so a refused case's focus shows where the control put it.
    void SetUp() override {
        window.resize(400, 200);
        auto* layout = new QVBoxLayout(&window);
        spc = new TFSearchPageControl(&window);
        other = new QLineEdit(&window);
        layout->addWidget(spc);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Focus checks need an active window, so it is awaited before Setup runs.
        WaitFor([&] { return window.isActiveWindow(); }, 2000);
        spc->Setup();
    }
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    QWidget window;
    TFSearchPageControl* spc;
    QLineEdit* other;
};

// Setup shows only pages that have a caption. After the third page gets one and the ID page is
// removed, a second Setup drops ID and shows the third.
TEST_F(SearchPagesTest, PagesTakeTheirCaptionsAndTheNamePageStartsActive) {
    EXPECT_EQ(spc->PC->currentWidget(), spc->TSNome);
    EXPECT_EQ(spc->PC->tabText(spc->PC->indexOf(spc->TSID)), "ID");
    EXPECT_TRUE(spc->PC->isTabVisible(spc->PC->indexOf(spc->TSID)));
    EXPECT_FALSE(spc->PC->isTabVisible(spc->PC->indexOf(spc->TS3))) << "the third page has no caption";
    EXPECT_EQ(spc->ESearchNome->text(), "%");

    spc->Config3.Caption = "Pesquisador";
    spc->Config3.Column = "pesquisador";
    spc->RemovePage(spc->TSID);
    spc->Setup();
    EXPECT_EQ(spc->PC->indexOf(spc->TSID), -1);
    EXPECT_TRUE(spc->PC->isTabVisible(spc->PC->indexOf(spc->TS3)));

    // Typed letters go upper case.
    spc->SetActivePage(spc->TS3);
    spc->ESearchTS3->clear();
    spc->ESearchTS3->setFocus();
    QTest::keyClicks(spc->ESearchTS3, "ab%");
    EXPECT_EQ(spc->ESearchTS3->text(), "AB%");
}

// Each case fills the active page, moves focus away and calls BuildCondition. A refused condition
// shows one error, leaves SQLWhere empty and focuses the edit to fix. An accepted one writes the
// WHERE with the prefix and its parameters.
TEST_F(SearchPagesTest, BuildConditionTable) {
    struct Case {
        QWidget* page;
        const char* first;
        const char* second;
        std::string prefix;
        std::string where;  // empty: refused
        std::string params; // or the message shown
        QLineEdit* focused; // refused: the edit focused
        const char* label1; // id page: the first label
    };
    const std::string wrong = "Informe um ID correto";
    // Blank, non-numeric or negative ids are refused, and so is a second id below the first.
    // Spaces are trimmed, and a blank second id gives an equality with the label "=".
    const Case cases[] = {
        {spc->TSID, "", "", "", "", wrong, spc->ESearchId1, "="},
        {spc->TSID, "abc", "", "", "", wrong, spc->ESearchId1, "="},
        {spc->TSID, "-1", "", "", "", wrong, spc->ESearchId1, "="},
        {spc->TSID, "3", "x", "", "", wrong, spc->ESearchId2, ">="},
        {spc->TSID, "5", "3", "", "", Cp("ID2 não pode ser menor que ID1"), spc->ESearchId2, ">="},
        {spc->TSID, " 3 ", "5", "", "WHERE (id>=:searchid1 AND id<=:searchid2)", "Isearchid1=3;Isearchid2=5",
         nullptr, ">="},
        {spc->TSID, "5", "  ", "c", "WHERE (c.id=:searchid1)", "Isearchid1=5", nullptr, "="},
        {spc->TSNome, "  ", "", "", "", Cp("Informe uma condição de busca"), spc->ESearchNome, nullptr},
        {spc->TSNome, "AB%", "", "c", "WHERE (c.nome LIKE :searchnome)", "Ssearchnome=AB%", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second + "/" + c.prefix);
        dialogs.Clear();
        spc->TablePrefix = c.prefix;
        spc->SetActivePage(c.page);
        (c.page == spc->TSID ? spc->ESearchId1 : spc->ESearchNome)->setText(c.first);
        spc->ESearchId2->setText(c.second);
        other->setFocus();
        TXSQL sql;
        const bool ok = spc->BuildCondition(sql);
        EXPECT_EQ(ok, !c.where.empty());
        if (ok) {
            EXPECT_EQ(sql.SQLWhere, c.where);
            EXPECT_EQ(ParamsText(sql), c.params);
            EXPECT_TRUE(dialogs.Calls.empty());
        } else {
            EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{c.params});
            EXPECT_EQ(QApplication::focusWidget(), c.focused);
            EXPECT_TRUE(sql.SQLWhere.empty());
        }
        // Only id cases check the labels: the second label is shown exactly when the first reads
        // ">=".
        if (c.label1) {
            EXPECT_EQ(spc->LSearchId1->text(), c.label1);
            EXPECT_EQ(spc->LSearchId2->isVisibleTo(spc), std::string(c.label1) == ">=");
        }
    }
}

// A new group starts on item 1, ordering by nome. After SetItems the first item is in effect. An
// item with no columns, or no selection, makes BuildOrder return false.
TEST(OrderGroup, BuildOrderTakesTheSelectedItemsColumns) {
    TFOrderRadioGroup org;
    EXPECT_EQ(org.ItemIndex(), 1);
    TXSQL sql;
    ASSERT_TRUE(org.BuildOrder(sql));
    EXPECT_EQ(sql.SQLOrderBy, "ORDER BY nome");

    org.SetItems({{"Projeto", "projeto_codigo, sequencia_inicial"}, {"Vazio", ""}});
    TXSQL second;
    ASSERT_TRUE(org.BuildOrder(second));
    EXPECT_EQ(second.SQLOrderBy, "ORDER BY projeto_codigo, sequencia_inicial");
    org.SetItemIndex(1);
    EXPECT_FALSE(org.BuildOrder(second)) << "an item without columns";
    org.SetItemIndex(-1);
    EXPECT_EQ(org.ItemIndex(), -1);
    EXPECT_FALSE(org.BuildOrder(second)) << "nothing selected";
}

// ---- the selection frame on a real data server ------------------------------------------------------

// A selection screen over CULTURA: a fixed search, or the built one of the search pages and order.
class TTestSel : public TFXSel {
public:
    // Points the session at the given data client and configuration, names the screen and the
    // rights it checks, and gives the grid two columns from a script.
    TTestSel(QWidget* container, TXDataClient* dc) : TFXSel(container) {
        Session().DC = dc;
        Session().CFG = "SARVOLENTIS";
        SelControl()->FrameCaption = "Culturas";
        SelControl()->LocalRightsName = "LTESTE";
        SG->SetScript("id;ID;50;R;N\nnome;Nome;150;L;S");
        resize(640, 420);
    }
    // Runs the base click first. Then it either adds select and from to the statement the search
    // pages and order group built and runs that, or replaces the text with SearchSql and runs it.
    void BSearchClick() override {
        TFXSel::BSearchClick();
        TXSQL& sql = Session().SQL();
        if (Built) {
            sql.AddSelect("id, nome");
            sql.AddFrom("cultura");
            RunBuiltSearch();
            return;
        }
        sql.SQLText = SearchSql;
        RunSearch();
    }
    // Takes the click's path without a button, so an exception from a denied search reaches the
    // test.
    void SearchNow() { BSearchClick(); }
    std::string SearchSql = "SELECT id, nome FROM cultura ORDER BY id";
    bool Built = false;
};

// A screen that opens the selection as a lookup and keeps the records it returned.
class TTestCaller : public TFXFrame {
public:
    explicit TTestCaller(QWidget* container) : TFXFrame(container) {
        new TXFrameControl(this);
        // On each called screen's close, counts the return and rebuilds Returned as "id:nome" for
        // every record in the call data. It also keeps the close value, which stays -1 until the
        // first return.
        FrameControl()->OnCalledClosed = [this](TXFrameControl&, TFXFrame* called) {
            ++Returns;
            Returned.clear();
            const TXCallData& data = called->CallData();
            for (int i = 0; i < data.Count(); ++i)
                Returned.push_back(data.Record(i).Find("id")->AsString() + ":" +
                                   data.Record(i).Find("nome")->AsString());
            ClosedWith = called->CloseValue();
        };
        resize(200, 100);
        AllowEdit();
    }
    std::vector<std::string> Returned;
    int Returns = 0;
    int ClosedWith = -1;
};

// The screens and the main window over a fixture that starts the server (Base).
template <class Base>
class SelFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        // CULTURA is created from one of two statements, with an INTEGER or a NUMERIC(9) key, as
        // Ddl picks.
        ASSERT_EQ(this->sess->Exec(Ddl("CREATE TABLE CULTURA (ID INTEGER PRIMARY KEY, NOME VARCHAR(40))",
                                       "CREATE TABLE CULTURA (ID NUMERIC(9) PRIMARY KEY, NOME VARCHAR(40))")),
                  "");
        UserRights().ClearRights();
        UserRights().AddScreenRights("LTESTE", "PRO;INC;ALT;CON;EXC");
        // Both classes are registered by name, so OpenFrame and CallFrame can build them. The
        // lambda captures this, so configure applies to every screen built.
        RegisterFrameClass({"TTestSel", fkSel, [this](QWidget* c) { return MakeSel(c); }});
        RegisterFrameClass({"TTestCaller", fkOther, [](QWidget* c) { return new TTestCaller(c); }});
        main = std::make_unique<TTestMain>();
        main->show();
        main->activateWindow();
        WaitFor([&] { return main->isActiveWindow(); }, 2000);
        WaitFor([] { return TXMainExec::Instance().PendingCount() == 0; }, 5000);
    }
    // Frames close and the queue drains before the main window goes, then drains again after it is
    // gone. Classes and rights are then removed for the next test.
    void TearDown() override {
        if (main) {
            main->CloseAllFrames();
            TXMainExec::Instance().Drain();
            main.reset();
            TXMainExec::Instance().Drain();
        }
        UnregisterFrameClass("TTestSel");
        UnregisterFrameClass("TTestCaller");
        UserRights().ClearRights();
        Base::TearDown();
    }

    virtual TTestSel* MakeSel(QWidget* container) {
        auto* sel = new TTestSel(container, &this->conn->dc);
        // configure runs on the new screen before OpenFrame or CallFrame gets it back.
        if (configure)
            configure(*sel);
        return sel;
    }

    // Rows 1..n named "NOME <i>".
    void Fill(int n) {
        ASSERT_EQ(this->sess->Exec("DELETE FROM cultura"), "");
        if (n > 0) {
            // A single INSERT from a recursive count fills ids 1..n. For n = 0 the DELETE alone
            // leaves the table empty.
            ASSERT_EQ(
                this->sess->Exec("INSERT INTO cultura (id, nome) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                 "SELECT x+1 FROM c WHERE x < " +
                                 std::to_string(n) + ") SELECT x, 'NOME ' || x FROM c"),
                "");
        }
    }

    // Opens the selection screen (as a lookup of caller when given) and waits for its session.
    TTestSel* Open(TFXFrame* caller = nullptr, bool multi = false) {
        // With a caller, the screen opens as a lookup of cultura, with multi as its selection
        // mode. Otherwise the main window opens it in a tab.
        TFXFrame* f =
            caller ? caller->CallFrame(nullptr, "cultura", nullptr, "TTestSel", "", multi, false, omTab)
                   : main->OpenFrame("TTestSel", nullptr, nullptr, nullptr, omTab);
        auto* sel = dynamic_cast<TTestSel*>(f);
        EXPECT_TRUE(sel);
        if (sel) {
            // The search stays denied until the screen's session is ready, so the deny count
            // reaching 0 means it can search.
            EXPECT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000)) << "session ready";
        }
        Pump(10);
        // Dialogs from opening are dropped, so each test sees only its own.
        dialogs.Clear();
        return sel;
    }

    // Clicks "Procurar" and waits until the search ended.
    void Search(TTestSel* sel) {
        sel->BSearch->click();
        // The deny count returns to 0 only once the fetch has ended, so 60 s covers the largest
        // lists.
        ASSERT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 60000)) << "search ended";
        Pump(10);
    }

    // Cells 0 and 1 of row i joined by ':'. The id column shows grouping, so row 29999 reads
    // "30.000:NOME 30000".
    static std::string Row(TTestSel* sel, int i) {
        return sel->SG->CellText(0, i) + ":" + sel->SG->CellText(1, i);
    }
    // The text of the tab holding the screen's container, where the caption and its progress show.
    std::string TabText(TFXFrame* f) const {
        return FromQString(main->Pages->tabText(main->Pages->indexOf(f->Container())));
    }

    std::function<void(TTestSel&)> configure;
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TTestMain> main;
};

using SelTest = SelFixture<SessionsTest>;

// A follower of the selection's session called on each page of "grid", before the screen's own event.
class TPageWatch {
public:
    // Adds a notify on the selection's session. Remove takes it off once, and only while the
    // screen still has its session.
    TPageWatch(TFXSel& sel, std::function<void(TXSQL&)> onPage) : mSel(&sel), mOnPage(std::move(onPage)) {
        sel.Session().AddNotify(&TPageWatch::Notify, this);
    }
    ~TPageWatch() {
        if (!mRemoved)
            Remove();
    }
    void Remove() {
        mRemoved = true;
        // A screen that closed took its session along.
        if (mSel && mSel->Session().Session())
            mSel->Session().RemoveNotify(&TPageWatch::Notify, this);
    }
    int Pages = 0;

private:
    // Ignores every event except a fetch on "grid". It counts each page and hands the statement to
    // the callback if the session still holds it.
    static void Notify(void* object, TXSQLSession& s) {
        auto* self = static_cast<TPageWatch*>(object);
        if (s.EventCode != seFetch || !SameText(s.EventId, "grid"))
            return;
        ++self->Pages;
        if (TXSQL* sql = s.FindSQL("grid"))
            self->mOnPage(*sql);
    }
    // QPointer clears itself when the screen is destroyed, so Remove cannot reach a deleted
    // screen.
    QPointer<TFXSel> mSel;
    std::function<void(TXSQL&)> mOnPage;
    bool mRemoved = false;
};

// Up to 1000 rows are listed without asking. 1001 rows ask: No lists nothing and Yes lists all.
// 30001 rows only warn and list nothing. Each refusal frees the result in the session and the
// grid, and no select stays pending.
TEST_F(SelTest, FetchThresholdsAskRefuseAndFreeTheServersResult) {
    struct Case {
        int rows;
        TXMsgDlgBtn answer; // mbOK: no question expected
        std::string shown;  // the warning or question; empty: none
        int listed;
    };
    const std::string head = Cp("Esta pesquisa retornará ");
    // The counts in the texts use '.' as the thousands separator, as in 1.001 and 30.001.
    const Case cases[] = {
        {1000, mbOK, "", 1000},
        {1001, mbNo, head + "1.001 registros.\r\nContinua?", 0},
        {1001, mbYes, head + "1.001 registros.\r\nContinua?", 1001},
        {30001, mbOK, head + Cp("30.001 registros.\r\nFaça uma pesquisa mais específica"), 0},
    };
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.answer == mbNo ? " No" : ""));
        Fill(c.rows);
        dialogs.Clear();
        // An answer is queued only for the question cases. Unanswered then shows whether any
        // question went without one.
        if (c.answer != mbOK)
            dialogs.PushAnswer(c.answer);
        Search(sel);
        std::vector<std::string> shown;
        for (const auto& call : dialogs.Calls)
            shown.push_back(call.Text);
        EXPECT_EQ(shown, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
        if (c.rows > 30000) {
            EXPECT_EQ(dialogs.Texts(mtWarning).size(), 1u);
        }
        EXPECT_EQ(dialogs.Unanswered, 0);
        EXPECT_EQ(sel->SG->RowCount(), c.listed);
        EXPECT_TRUE(sel->BSearch->isEnabled());
        if (c.listed == 0) {
            EXPECT_EQ(sel->SG->SQL(), nullptr);
            EXPECT_EQ(sel->Session().FindSQL("grid"), nullptr) << "the refused result is freed";
        } else {
            // The last row's id is formatted with "#,##0", so row 1001 reads "1.001:NOME 1001".
            EXPECT_EQ(Row(sel, c.listed - 1),
                      FormatInteger("#,##0", c.listed) + ":NOME " + std::to_string(c.listed));
            EXPECT_EQ(sel->SG->ItemIndex(), 0);
        }
        EXPECT_EQ(sel->Session().PendingSelects(), 0);
        // The progress percentage added during the fetch must be gone from the caption once the
        // search ends.
        EXPECT_EQ(TabText(sel), "Culturas") << "no progress left in the caption";
    }
}

// With 30000 rows the first page arrives before the list is complete. The caption then shows the
// loaded percentage, and both an inclusion and a change are refused. Once every row has arrived,
// both are allowed.
TEST_F(SelTest, ALargeListShowsItsProgressAndRefusesRegistrationsUntilItHasArrived) {
    Fill(30000);
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    int pages = 0;
    std::string caption, expected;
    std::vector<std::string> refusals;
    TPageWatch watch(*sel, [&](TXSQL& sql) {
        if (++pages != 1)
            return;
        EXPECT_FALSE(sql.Records().Complete) << "the first page is not the whole list";
        // Integer percentage loaded: 7500 of 30000 gives 7500*100/30000 = 25.
        expected = "Culturas " + std::to_string(sql.Records().LoadedCount * 100 / 30000) + "%";
        caption = FromQString(sel->GetCaption());
        dialogs.Clear();
        EXPECT_FALSE(sel->CanOpenCad(coInsert));
        EXPECT_FALSE(sel->CanOpenCad(coUpdate)) << "no row is current yet";
        refusals = dialogs.Texts(mtError);
    });
    // 30000 rows exceed 1000, so the search asks to continue; the queued Yes lets it go on.
    dialogs.PushAnswer(mbYes);
    Search(sel);
    watch.Remove();
    EXPECT_GT(pages, 1);
    EXPECT_EQ(caption, expected);
    EXPECT_EQ(refusals, (std::vector<std::string>{Cp("Aguarde a carga dos registros para fazer inclusões"),
                                                  Cp("Este registro ainda não foi carregado")}));
    ASSERT_EQ(sel->SG->RowCount(), 30000);
    EXPECT_EQ(Row(sel, 29999), "30.000:NOME 30000");
    EXPECT_EQ(sel->SG->ItemIndex(), 0);
    EXPECT_EQ(TabText(sel), "Culturas");
    dialogs.Clear();
    EXPECT_TRUE(sel->CanOpenCad(coInsert));
    EXPECT_TRUE(sel->CanOpenCad(coDelete));

    // An empty list leaves nothing to change.
    Fill(0);
    Search(sel);
    EXPECT_FALSE(sel->CanOpenCad(coDelete));
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{Cp("Este registro está vazio")});
}

// A failing select shows "Erro:" followed by the server's text, clears the grid's statement and
// re-enables the search. A valid one then lists the three rows.
TEST_F(SelTest, ASearchErrorShowsTheServersTextAndTheSearchGoesOn) {
    Fill(3);
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    sel->SearchSql = "SELECT nada FROM cultura";
    Search(sel);
    const auto errors = dialogs.Texts(mtError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Erro:\r\n", 0), 0u) << errors[0];
    // Longer than the 7-byte prefix, so the server's text was appended.
    EXPECT_GT(errors[0].size(), 7u) << "the server's text follows";
    EXPECT_EQ(sel->SG->SQL(), nullptr);
    EXPECT_TRUE(sel->BSearch->isEnabled());

    sel->SearchSql = "SELECT id, nome FROM cultura ORDER BY id";
    Search(sel);
    EXPECT_EQ(sel->SG->RowCount(), 3);
    EXPECT_FALSE(sel->SearchStale());

    // The counters guard their balance with their own texts.
    const auto raises = [](auto f, const std::string& text) {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), text);
        }
    };
    // A denied search throws. After the matching AllowSearch, a second one has no DenySearch to
    // balance. AllowSelect undoes one level, so a second call throws.
    sel->DenySearch();
    raises([&] { sel->SearchNow(); }, "Trying to search while denied");
    sel->AllowSearch();
    raises([&] { sel->AllowSearch(); }, "AllowSearch out of DenySearch");
    sel->AllowSelect(); // the construction's level, no caller
    raises([&] { sel->AllowSelect(); }, "AllowSelect out of DenySelect");
}

// Two searches started back to back. The second replaces the first, the deny count still returns
// to 0, and the three rows are listed once.
TEST_F(SelTest, ASearchReplacedWhileItRunsEndsOnce) {
    Fill(3);
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    for (int i = 0; i < 2; ++i) {
        sel->Session().SQL().SQLText = sel->SearchSql;
        sel->RunSearch();
    }
    ASSERT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000)) << "the search is usable again";
    EXPECT_EQ(sel->SG->RowCount(), 3);
    EXPECT_TRUE(sel->BSearch->isEnabled());
}

// Each grant set opens a fresh screen. PRO shows Procurar and INC, ALT, CON and EXC show their
// buttons, but the latter only with a registration class. Selecionar stays hidden without a
// caller.
TEST_F(SelTest, ButtonsFollowTheRights) {
    struct Case {
        const char* grants;
        const char* cadClass;
        std::vector<const char*> visible;
    };
    const Case cases[] = {
        {"PRO;INC;ALT;CON;EXC", "TTestCad", {"BSearch", "BInsert", "BUpdate", "BConsult", "BDelete"}},
        {"CON;PRO", "TTestCad", {"BSearch", "BConsult"}},
        {"INC;ALT;CON;EXC", "TTestCad", {"BInsert", "BUpdate", "BConsult", "BDelete"}},
        {"PRO;INC;ALT;CON;EXC", "", {"BSearch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grants) + " / " + c.cadClass);
        UserRights().ClearRights();
        UserRights().AddScreenRights("LTESTE", c.grants);
        // Captures the case by reference; configure runs inside Open, while c is still alive.
        configure = [&](TTestSel& s) { s.SelControl()->CadClass = c.cadClass; };
        TTestSel* sel = Open();
        ASSERT_TRUE(sel);
        std::vector<std::string> visible;
        for (QPushButton* b :
             {sel->BSearch, sel->BSelect, sel->BInsert, sel->BUpdate, sel->BConsult, sel->BDelete})
            if (b->isVisibleTo(sel))
                visible.push_back(b->objectName().toStdString());
        EXPECT_EQ(visible, std::vector<std::string>(c.visible.begin(), c.visible.end()));
        EXPECT_TRUE(sel->BSearch->isEnabled()) << "hidden, the search still runs";
        // Closing each screen means every case starts from a newly built one.
        sel->Close(0, true);
    }
}

// Searches built from the search pages. Return in the name edit runs the LIKE search ordered by
// name. An id range with order item 0 lists ids 2 to 4. A refused range keeps the last list and
// clears the statement.
TEST_F(SelTest, TheSearchPagesBuildTheSearchAndEnterRunsIt) {
    ASSERT_EQ(
        sess->Exec("INSERT INTO cultura (id, nome) VALUES (1, 'ABD'), (2, 'abc'), (3, 'ABC'), (4, 'XYZ')"),
        "");
    configure = [](TTestSel& s) {
        s.Built = true;
        s.AddSearchPages();
        s.AddOrderGroup();
    };
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    Pump(20);
    ASSERT_EQ(sel->SPC->PC->currentWidget(), sel->SPC->TSNome);
    const auto listed = [&] {
        std::vector<std::string> rows;
        for (int i = 0; i < sel->SG->RowCount(); ++i)
            rows.push_back(Row(sel, i));
        return rows;
    };

    // LIKE tells letter case apart on both engines; the order group orders by name.
    sel->SPC->ESearchNome->setFocus();
    sel->SPC->ESearchNome->selectAll();
    QTest::keyClicks(sel->SPC->ESearchNome, "ab%");
    // Typing marks the shown list as not matching the edits until the search runs.
    EXPECT_TRUE(sel->SearchStale());
    QTest::keyClick(sel->SPC->ESearchNome, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return sel->SG->SQL() && sel->SearchDenyCount() == 0; }, 20000));
    // "ab%" is typed as "AB%", so it matches ABD and ABC but not abc. Ordered by name, ABC comes
    // first.
    EXPECT_EQ(listed(), (std::vector<std::string>{"3:ABC", "1:ABD"}));
    EXPECT_FALSE(sel->SearchStale());

    sel->SPC->SetActivePage(sel->SPC->TSID);
    sel->SPC->ESearchId1->setText("2");
    sel->SPC->ESearchId2->setText("4");
    sel->ORG->SetItemIndex(0);
    Search(sel);
    EXPECT_EQ(listed(), (std::vector<std::string>{"2:abc", "3:ABC", "4:XYZ"}));

    // A refused condition sends nothing and keeps the list.
    sel->SPC->ESearchId2->setText("1");
    Search(sel);
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{Cp("ID2 não pode ser menor que ID1")});
    EXPECT_EQ(listed().size(), 3u);
    // The refusal clears the built select, so nothing half-built is left for the next search.
    EXPECT_TRUE(sel->Session().SQL().SQLSelect.empty()) << "the statement is cleared";
    EXPECT_TRUE(sel->BSearch->isEnabled());
}

// Presses Tab from the name edit up to 40 times, or until Sair. Every screen widget reached before
// the grid must be in the search pages or the order group, and the three shown buttons must follow
// it in order.
TEST_F(SelTest, TabGoesThroughTheSearchFieldsThenTheListThenTheButtons) {
    configure = [](TTestSel& s) {
        s.Built = true;
        s.AddSearchPages();
        s.AddOrderGroup();
    };
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    sel->SPC->ESearchNome->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == sel->SPC->ESearchNome; }));
    std::vector<QWidget*> visited; // the screen's widgets Tab reaches, up to "Sair"
    for (int i = 0; i < 40 && (visited.empty() || visited.back() != sel->BExit); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // Coming back to the name edit means the cycle skipped the list or Sair.
        ASSERT_NE(focus, sel->SPC->ESearchNome) << "Tab went round without reaching the list and Sair";
        if (sel->isAncestorOf(focus))
            visited.push_back(focus);
    }
    // The grid takes focus through its surface widget, so that is what Tab reaches.
    const auto grid = std::find(visited.begin(), visited.end(), sel->SG->Surface());
    ASSERT_NE(grid, visited.end()) << "the list takes Tab";
    for (auto it = visited.begin(); it != grid; ++it)
        EXPECT_TRUE(sel->SPC->isAncestorOf(*it) || sel->ORG->isAncestorOf(*it))
            << "before the list: " << (*it)->metaObject()->className() << " "
            << (*it)->objectName().toStdString();
    const std::vector<QWidget*> buttons(grid + 1, visited.end());
    // The screen opens no registration: its shown buttons, top to bottom.
    EXPECT_EQ(buttons, (std::vector<QWidget*>{sel->BSearch, sel->BPrint, sel->BExit}));
}

// Selecionar returns through the caller's close event. In single mode it returns the current row,
// by button or double click. In multi mode it returns the marked rows in list order, and a double
// click returns nothing. Esc closes with 0 and returns no row.
TEST_F(SelTest, SelecionarReturnsTheCurrentRowOrTheMarkedRowsThroughTheCall) {
    Fill(5);
    auto* caller =
        static_cast<TTestCaller*>(main->OpenFrame("TTestCaller", nullptr, nullptr, nullptr, omTab));
    ASSERT_TRUE(caller);

    // Single selection: the current row; a double click selects too.
    TTestSel* sel = Open(caller);
    ASSERT_TRUE(sel);
    EXPECT_TRUE(sel->BSelect->isVisibleTo(sel));
    Search(sel);
    sel->SG->SetItemIndex(2);
    sel->BSelect->click();
    EXPECT_EQ(caller->ClosedWith, 1);
    EXPECT_EQ(caller->Returned, std::vector<std::string>{"3:NOME 3"});

    sel = Open(caller);
    Search(sel);
    sel->SG->SetItemIndex(4);
    // Calls the grid's handler directly. The return arrives later, so the test waits for it.
    sel->SG->OnDblClick(*sel->SG);
    ASSERT_TRUE(WaitFor([&] { return caller->Returns == 2; }, 5000));
    EXPECT_EQ(caller->Returned, std::vector<std::string>{"5:NOME 5"});

    // Multi-selection: the marked rows in list order; a double click does nothing.
    sel = Open(caller, true);
    Search(sel);
    ASSERT_TRUE(sel->SG->MultiSelect());
    // Marks rows 3 and 1 (ids 4 and 2); the return lists 2 before 4, in list order.
    sel->SG->ToggleMark(3);
    sel->SG->ToggleMark(1);
    sel->SG->OnDblClick(*sel->SG);
    Pump(50);
    EXPECT_EQ(caller->Returns, 2);
    sel->BSelect->click();
    EXPECT_EQ(caller->Returned, (std::vector<std::string>{"2:NOME 2", "4:NOME 4"}));

    // Esc leaves without choosing.
    sel = Open(caller);
    Search(sel);
    QTest::keyClick(sel->SG->Surface(), Qt::Key_Escape);
    // Esc makes the fourth return, with value 0 and empty data.
    EXPECT_EQ(caller->Returns, 4);
    EXPECT_EQ(caller->ClosedWith, 0);
    EXPECT_TRUE(caller->Returned.empty());
}

// The user's way to a row: Home, then Down; Space marks it when the list takes marks.
static void KeyTo(TTestSel* sel, int row, bool mark = false) {
    QWidget* surface = sel->SG->Surface();
    surface->setFocus(Qt::OtherFocusReason);
    // Ctrl+Home puts the highlight on row 0 wherever it was, so row is the number of Down presses
    // from the top.
    QTest::keyClick(surface, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(surface, Qt::Key_Down);
    if (mark)
        QTest::keyClick(surface, Qt::Key_Space);
}

// A call for several records with nothing marked returns the highlighted row. A single-record call
// on a list that marks rows for its own work returns the highlighted row, whatever is marked.
TEST_F(SelTest, SelecionarTakesTheHighlightedRowUnlessTheCallerAskedForMarkedOnes) {
    Fill(5);
    auto* caller =
        static_cast<TTestCaller*>(main->OpenFrame("TTestCaller", nullptr, nullptr, nullptr, omTab));
    ASSERT_TRUE(caller);

    // A call for several records with nothing marked: the highlighted row, not nothing.
    TTestSel* sel = Open(caller, true);
    ASSERT_TRUE(sel);
    Search(sel);
    KeyTo(sel, 2);
    QTest::mouseClick(sel->BSelect, Qt::LeftButton);
    EXPECT_EQ(caller->Returns, 1);
    EXPECT_EQ(caller->ClosedWith, 1);
    EXPECT_EQ(caller->Returned, std::vector<std::string>{"3:NOME 3"});

    // A list that takes marks for its own work, called for one record: the highlighted row, whatever is
    // marked, by "Selecionar" and by a double click.
    configure = [](TTestSel& s) { s.SG->SetMultiSelect(true); };
    for (const bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double click" : "Selecionar");
        sel = Open(caller, false);
        ASSERT_TRUE(sel);
        Search(sel);
        ASSERT_TRUE(sel->SG->MultiSelect());
        KeyTo(sel, 0, true);
        KeyTo(sel, 3, true);
        // Rows 0 and 3 are marked, then the highlight stops on row 1; only row 1 comes back.
        KeyTo(sel, 1);
        const int before = caller->Returns;
        if (doubleClick) {
            const int h = sel->SG->ItemHeight();
            QTest::mouseDClick(sel->SG->Surface(), Qt::LeftButton, {}, QPoint(60, 2 * h + h / 2));
        } else {
            QTest::mouseClick(sel->BSelect, Qt::LeftButton);
        }
        ASSERT_TRUE(WaitFor([&] { return caller->Returns == before + 1; }, 5000));
        EXPECT_EQ(caller->ClosedWith, 1);
        EXPECT_EQ(caller->Returned, std::vector<std::string>{"2:NOME 2"});
    }
}

// With 20000 rows, the first page clicks Selecionar on row 19999, which has not arrived yet.
// Single mode does not close, and a forced close later returns once. Multi mode returns only the
// arrived marked row 0.
TEST_F(SelTest, SelecionarNeverReturnsRowsThatHaveNotArrived) {
    Fill(20000);
    auto* caller =
        static_cast<TTestCaller*>(main->OpenFrame("TTestCaller", nullptr, nullptr, nullptr, omTab));
    ASSERT_TRUE(caller);
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi" : "single");
        TTestSel* sel = Open(caller, multi);
        ASSERT_TRUE(sel);
        // The screen may close inside the callback, so the wait reads it through a pointer that
        // clears on destruction.
        QPointer<TTestSel> alive(sel);
        int pages = 0;
        TPageWatch watch(*sel, [&](TXSQL& sql) {
            if (++pages != 1)
                return;
            ASSERT_FALSE(sql.Records().Complete);
            if (multi) {
                sel->SG->SetMarked(19999, true);
                sel->SG->SetMarked(0, true);
            }
            sel->SG->SetItemIndex(19999);
            sel->BSelect->click();
        });
        dialogs.PushAnswer(mbYes);
        sel->BSearch->click();
        ASSERT_TRUE(
            WaitFor([&] { return !alive || alive->Closing() || alive->SearchDenyCount() == 0; }, 60000));
        if (!multi) {
            EXPECT_FALSE(sel->Closing()) << "a grey current row is no choice";
            EXPECT_EQ(caller->Returns, 0);
            // The watch comes off before the close, while the screen still has its session.
            watch.Remove();
            sel->Close(0, true);
            EXPECT_EQ(caller->Returns, 1);
        } else {
            EXPECT_EQ(caller->Returns, 2);
            EXPECT_EQ(caller->Returned, std::vector<std::string>{"1:NOME 1"});
        }
    }
}

// Imprimir opens a preview frame. Each entry of group "linha" joins its values with "|", giving
// one line per grid row.
TEST_F(SelTest, ImprimirPrintsTheListAsShown) {
    Fill(3);
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    Search(sel);
    const int before = main->FrameCount();
    sel->BPrint->click();
    ASSERT_EQ(main->FrameCount(), before + 1);
    auto* preview = dynamic_cast<TFXPrintDocPreview*>(main->Frame(main->FrameCount() - 1));
    ASSERT_TRUE(preview && preview->Document());
    std::vector<std::string> lines;
    const TXPrintDocGroup* line = preview->Document()->Group("linha");
    for (const auto& page : preview->Document()->Pages())
        for (const auto& entry : page->Entries)
            if (entry->Group == line) {
                std::string text;
                for (int i = 0; i < entry->Values.Count(); ++i)
                    text += (i ? "|" : "") + entry->Values.Value(i).AsString();
                lines.push_back(text);
            }
    EXPECT_EQ(lines, (std::vector<std::string>{"1|NOME 1", "2|NOME 2", "3|NOME 3"}));
}

// ---- the list after a registration --------------------------------------------------------------------

// The selection lists CADM and opens TTestCad (the registration tests' screen) inside itself.
class SelCadTest : public SelFixture<CadTest> {
protected:
    // Over the registration fixture's tables, the selection lists cadm, opens TTestCad, and gets a
    // sub scroll box for the registration to open in.
    void SetUp() override {
        SelFixture<CadTest>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        configure = [](TTestSel& s) {
            s.SearchSql = "SELECT id, nome FROM cadm ORDER BY id";
            s.SelControl()->CadClass = "TTestCad";
            s.AddSubScrollBox();
        };
    }
    // Opens the registration of op from the list's current row and waits until it can be confirmed
    // (or, for a cancel, until it is loaded).
    TTestCad* OpenCad(TTestSel* sel, QPushButton* button) {
        // A click that opens a registration adds exactly one child; otherwise this returns
        // nullptr. The new child must sit in the sub scroll box and get Confirma enabled.
        const int before = static_cast<int>(sel->Children().size());
        button->click();
        if (static_cast<int>(sel->Children().size()) != before + 1)
            return nullptr;
        auto* cad = dynamic_cast<TTestCad*>(sel->Children().back());
        EXPECT_TRUE(cad);
        if (cad) {
            EXPECT_EQ(cad->Container(), sel->SelControl()->SubScrollBox.data()) << "opened in the panel";
            EXPECT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
        }
        return cad;
    }
    void Confirm(TTestCad* cad) {
        QPointer<TTestCad> alive(cad);
        cad->BConfirm->click();
        // Waits until the registration is gone or closing. The error texts explain a timeout.
        ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000))
            << Joined(dialogs.Texts(mtError));
        Pump(20);
    }
    static std::string Joined(const std::vector<std::string>& v) {
        std::string out;
        for (const auto& t : v)
            out += t + "\n";
        return out;
    }
    static std::vector<std::string> Listed(TTestSel* sel) {
        std::vector<std::string> rows;
        for (int i = 0; i < sel->SG->RowCount(); ++i)
            rows.push_back(Row(sel, i));
        return rows;
    }
};

// Each saved registration updates the list in place. An inclusion appends the row, selects it and
// marks the list stale. A change rewrites its row. A cancel leaves everything. A deletion removes
// the row and its mark.
TEST_F(SelCadTest, TheListFollowsEachSavedRegistration) {
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    Search(sel);
    ASSERT_EQ(Listed(sel), (std::vector<std::string>{"1:UM", "2:DOIS"}));

    // An inclusion of the list's own registration: a new last row, selected, with the saved values.
    TTestCad* cad = OpenCad(sel, sel->BInsert);
    ASSERT_TRUE(cad);
    EXPECT_TRUE(sel->SelControl()->SubScrollBox->isVisibleTo(sel));
    cad->DE->SetValue("NOME", S("TRES"));
    Confirm(cad);
    EXPECT_EQ(Listed(sel), (std::vector<std::string>{"1:UM", "2:DOIS", "3:TRES"}));
    EXPECT_EQ(sel->SG->ItemIndex(), 2);
    EXPECT_TRUE(sel->SearchStale()) << "the list may no longer match the search";
    // The sub scroll box is hidden again once its registration has closed.
    EXPECT_FALSE(sel->SelControl()->SubScrollBox->isVisibleTo(sel)) << "the panel goes with it";

    // A change: the same row shows the new values.
    sel->SG->SetItemIndex(0);
    cad = OpenCad(sel, sel->BUpdate);
    ASSERT_TRUE(cad);
    EXPECT_EQ(cad->Params().Find("id")->AsString(), "1") << "the key goes as plain text";
    cad->DE->SetValue("NOME", S("UM MUDADO"));
    Confirm(cad);
    EXPECT_EQ(Listed(sel), (std::vector<std::string>{"1:UM MUDADO", "2:DOIS", "3:TRES"}));
    EXPECT_EQ(sel->SG->ItemIndex(), 0);

    // A cancelled change leaves the list and its position alone.
    sel->SG->SetItemIndex(1);
    cad = OpenCad(sel, sel->BUpdate);
    ASSERT_TRUE(cad);
    cad->DE->SetValue("NOME", S("NADA"));
    cad->BCancel->click();
    Pump(20);
    EXPECT_EQ(Listed(sel), (std::vector<std::string>{"1:UM MUDADO", "2:DOIS", "3:TRES"}));
    EXPECT_EQ(sel->SG->ItemIndex(), 1);
    // The grid's statement keeps record 1 as current, matching the highlighted row.
    EXPECT_EQ(sel->SG->SQL()->RecNo(), 1);

    // A deletion of a marked row: the row goes and the marked count follows.
    sel->SG->SetMultiSelect(true);
    sel->SG->ToggleMark(1);
    sel->SG->ToggleMark(2);
    ASSERT_EQ(sel->SG->MarkedCount(), 2);
    sel->SG->SetItemIndex(1);
    cad = OpenCad(sel, sel->BDelete);
    ASSERT_TRUE(cad);
    Confirm(cad);
    EXPECT_EQ(Listed(sel), (std::vector<std::string>{"1:UM MUDADO", "3:TRES"}));
    // Rows 1 and 2 were marked; deleting row 1 leaves a single mark.
    EXPECT_EQ(sel->SG->MarkedCount(), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) AS N FROM CADM WHERE ID=2"), "0");
    EXPECT_TRUE(dialogs.Texts(mtError).empty()) << Joined(dialogs.Texts(mtError));
}

// While one registration is open, another button opens no new child. Esc in the registration
// neither closes the lookup nor returns to the caller.
TEST_F(SelCadTest, OneRegistrationAtATimeOpensInThePanel) {
    auto* caller =
        static_cast<TTestCaller*>(main->OpenFrame("TTestCaller", nullptr, nullptr, nullptr, omTab));
    ASSERT_TRUE(caller);
    TTestSel* sel = Open(caller);
    ASSERT_TRUE(sel);
    Search(sel);
    TTestCad* cad = OpenCad(sel, sel->BUpdate);
    ASSERT_TRUE(cad);
    sel->BConsult->click();
    EXPECT_EQ(sel->Children().size(), 1u) << "the open one is brought into view instead";
    // Esc in the registration is not the lookup's Esc.
    dialogs.Clear();
    QTest::keyClick(cad->ENome, Qt::Key_Escape);
    EXPECT_TRUE(dialogs.Calls.empty()) << "nothing asked about closing";
    EXPECT_FALSE(sel->Closing());
    EXPECT_EQ(caller->Returns, 0);
    cad->BCancel->click();
}

TEST_F(SelCadTest, ARegistrationThatClosesWhileTheListLoadsLeavesTheListIntact) {
    // Ids 3 to 20000 added to the fixture's masters 1 and 2 give 20000 rows.
    ASSERT_EQ(
        sess->Exec("INSERT INTO cadm (id, nome) WITH RECURSIVE c(x) AS (SELECT 3 UNION ALL SELECT x+1 FROM "
                   "c WHERE x < 20000) SELECT x, 'N' || x FROM c"),
        "");
    TTestSel* sel = Open();
    ASSERT_TRUE(sel);
    int pages = 0;
    // On the first page, the list is told that a deletion of id 1 and an inclusion were saved.
    // Once complete, it must still hold every row, with id 1 first, and only be marked stale.
    TPageWatch watch(*sel, [&](TXSQL& sql) {
        if (++pages != 1)
            return;
        ASSERT_FALSE(sql.Records().Complete);
        // What the list does when a deletion of row 0 (id 1) and an inclusion were saved now.
        TXDataList key;
        key.ValueOf("id").SetString("1");
        sel->RefreshAfterCad(coDelete, true, key, nullptr);
        TXDataList none;
        sel->RefreshAfterCad(coInsert, true, none, nullptr);
    });
    dialogs.PushAnswer(mbYes);
    Search(sel);
    watch.Remove();
    EXPECT_GT(pages, 1);
    // Procurar is enabled again only once the select has completed.
    EXPECT_TRUE(sel->BSearch->isEnabled()) << "the select completed";
    ASSERT_EQ(sel->SG->RowCount(), 20000);
    EXPECT_EQ(Row(sel, 0), "1:UM");
    EXPECT_EQ(Row(sel, 19999), "20.000:N20000");
    EXPECT_TRUE(sel->SearchStale());
    EXPECT_TRUE(dialogs.Texts(mtError).empty()) << Joined(dialogs.Texts(mtError));
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
