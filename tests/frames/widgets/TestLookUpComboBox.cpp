// The lookup combo box against a real data server over SQLite, on a small table with a repeated name.
#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UXDialogs.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXEditController.h"
#include "frames/UXLookUpComboBox.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

// One server, connection and session for the whole suite; each test has its own box.
struct TServer {
    // Starts a data server process with a single SQLite configuration, connects the TCP pack to
    // it, waits for a connection id, checks the configuration, and then brings the GUI session up.
    // Each wait throws on failure, so a broken environment fails the suite in its setup rather
    // than inside a test.
    TServer() {
        DataServerOptions o;
        nlohmann::json cfg{
            {"name", "SARVOLENTIS"}, {"password", ""}, {"engine", "sqlite"}, {"location", "SARVOLENTIS.db"}};
        // The server receives its configurations as JSON text, here {"configurations":[cfg]} with
        // the one entry built above.
        o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
        server = std::make_unique<DataServerProcess>(o);
        dc.SetTCPClientPack(&pack);
        // The handlers below capture these locals by reference, so they are detached again before
        // the constructor returns and the locals go out of scope.
        bool id = false, ok = false;
        int checks = 0;
        pack.OnIDReceived = [&] { id = true; };
        dc.OnAuthCheck = [&](const std::string&, bool k, int32_t) {
            ++checks;
            ok = k;
        };
        pack.IP = "127.0.0.1";
        // The port is read from the started process, so the client can only be activated after the
        // server exists.
        pack.Port = server->Port();
        pack.Activate(-1);
        if (!WaitFor([&] { return id; }))
            throw std::runtime_error("no connection id");
        // The check is sent only once the connection id has arrived. The wait ends on the first
        // answer, and a refusal (k false) throws.
        dc.CheckCFG("", "SARVOLENTIS");
        if (!WaitFor([&] { return checks == 1; }) || !ok)
            throw std::runtime_error("configuration refused");
        // Detached because both handlers reference locals of this constructor.
        pack.OnIDReceived = nullptr;
        dc.OnAuthCheck = nullptr;
        gui.DC = &dc;
        gui.OP = "geral";
        gui.CFG = "SARVOLENTIS";
        // Success and failure both store the finished command id in done, but only the error path
        // fills error. Exec uses that difference to tell them apart.
        gui.OnCommand = [this](TXSQLSessionGUI&, const std::string& i) { done = i; };
        gui.OnSQLError = [this](TXSQLSessionGUI&, const std::string& i, const std::string& e) {
            done = i;
            error = e;
        };
        // The session becomes ready asynchronously, so Ready is polled after Loaded.
        gui.Loaded();
        if (!WaitFor([&] { return gui.Ready(); }))
            throw std::runtime_error("session not ready");
    }
    // Releases the session before closing the connection it uses. The members then go in reverse
    // declaration order, so the server process outlives the client objects.
    ~TServer() {
        gui.Release();
        pack.Deactivate();
    }
    // Runs one statement and returns "" on success, the server's error text on failure, or
    // "timeout" after 20 s. Ids run cmd1, cmd2, ..., so a late answer to an earlier command can't
    // end this wait, and error is cleared first so an old failure doesn't leak into this result.
    std::string Exec(const std::string& sql) {
        const std::string id = "cmd" + std::to_string(++next);
        error.clear();
        gui.SQL().SQLText = sql;
        gui.Command(id);
        if (!WaitFor([&] { return done == id; }, 20000))
            return "timeout";
        return error;
    }
    // Declared first so it is destroyed last, after the session, client and pack that talk to it.
    std::unique_ptr<DataServerProcess> server;
    TXTCPClientPack pack;
    TXDataClient dc;
    TXSQLSessionGUI gui;
    std::string done, error;
    int next = 0;
};

// One server and a CULTURA table of five rows are shared by the whole suite; ids 4 and 5 both read
// SOJA. Each test gets a fresh box in a fresh window and counts the box's events.
class LookUpComboBox : public testing::Test {
protected:
    static void SetUpTestSuite() {
        srv = new TServer();
        ASSERT_EQ(srv->Exec("CREATE TABLE CULTURA (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40))"), "");
        // The duplicate SOJA at ids 4 and 5 lets the tests check that choices follow the id, not
        // the text.
        ASSERT_EQ(srv->Exec("INSERT INTO CULTURA (ID, NOME) VALUES (1, 'ALGODAO'), (2, 'ARROZ'), "
                            "(3, 'FEIJAO'), (4, 'SOJA'), (5, 'SOJA')"),
                  "");
    }
    static void TearDownTestSuite() {
        delete srv;
        srv = nullptr;
    }
    // The object name ECultura appears in SelectId, in error texts and in the data entry's edit
    // list. The handlers count list refills (selects) and value changes, and log each choice as
    // "id:name", with "null" when there is no id.
    void SetUp() override {
        box = std::make_unique<TXLookUpComboBox>(&window);
        box->setObjectName("ECultura");
        box->OnSQLSelect = [this](TXLookUpComboBox&) { ++selects; };
        box->OnChange = [this](TXLookUpComboBox&) { ++changes; };
        box->OnIdSelected = [this](TXLookUpComboBox&, const TXVariant& id, const std::string& name) {
            chosen.push_back((id.IsNull() ? std::string("null") : id.AsString()) + ":" + name);
        };
    }
    // Destroys the box while its parent window still exists, before the fixture's members are torn
    // down.
    void TearDown() override { box.reset(); }
    // Waits for the next refill of the list.
    bool WaitList(int before) {
        // A refill is seen through OnSQLSelect raising selects past the count taken before it was
        // triggered.
        return WaitFor([&] { return selects > before; }, 20000);
    }
    // The count is read before the session is attached, so the refill started by attaching is the
    // one waited for.
    void Open(const std::string& sql = "SELECT ID, NOME FROM CULTURA ORDER BY ID") {
        box->SetSQL({sql});
        const int before = selects;
        box->SetSQLSessionGUI(&srv->gui);
        ASSERT_TRUE(WaitList(before));
    }
    // Maps no value to -1 for easy integer comparisons; every id in the table is positive.
    int Value() const { return box->GetValue().IsNull() ? -1 : box->GetValue().AsInt(); }

    // Shared by all tests, so table changes persist between them and must be undone by the test
    // that makes them.
    static TServer* srv;
    // Declared before the widgets, so the scope keeps routing dialogs here until the box and
    // window are gone.
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    QWidget window;
    std::unique_ptr<TXLookUpComboBox> box;
    int selects = 0, changes = 0;
    std::vector<std::string> chosen;
};
TServer* LookUpComboBox::srv = nullptr;

} // namespace

TEST_F(LookUpComboBox, ChoosesByIdAndKeepsTheChoiceOverReloads) {
    // The select id is built from the object name.
    EXPECT_EQ(box->SelectId(), "$lookupcombobox.ECultura");
    // A value set before the list arrives chooses nothing, and the arriving list keeps that.
    box->SetValue(TXVariant::FromInt(2));
    // With no list yet, the value 2 finds no item and is reported as no id with an empty name.
    EXPECT_EQ(chosen.back(), "null:");
    Open();
    ASSERT_EQ(box->count(), 5);
    // The arriving list doesn't apply the earlier value, and it took exactly one refill.
    EXPECT_EQ(Value(), -1);
    EXPECT_EQ(selects, 1);

    // Reset so the next checks see the effect of a single SetValue only.
    chosen.clear();
    changes = 0;
    box->SetValue(TXVariant::FromInt64(2)); // any integer width
    EXPECT_EQ(Value(), 2);
    EXPECT_EQ(box->GetText(), "ARROZ");
    EXPECT_EQ(chosen, std::vector<std::string>{"2:ARROZ"});
    EXPECT_EQ(changes, 1);

    // The reload refills the list (selects goes past 1), and the chosen id 2 survives and is
    // reported again.
    box->Reload();
    ASSERT_TRUE(WaitList(1));
    EXPECT_EQ(Value(), 2);
    EXPECT_EQ(chosen.back(), "2:ARROZ");

    // Two items with the same text: the id of the one chosen, by value and by the user.
    box->SetValue(TXVariant::FromInt(5));
    EXPECT_EQ(Value(), 5);
    // The list is ordered by ID, so indices 0 to 4 hold ids 1 to 5. Index 3 is id 4 and index 4 is
    // id 5, and both show SOJA.
    box->setCurrentIndex(3);
    EXPECT_EQ(Value(), 4);
    box->setCurrentIndex(4);
    EXPECT_EQ(Value(), 5);
    EXPECT_EQ(box->GetText(), "SOJA");

    // A choice whose row was deleted is gone after the reload.
    box->SetValue(TXVariant::FromInt(3));
    // The row is deleted on the server before the reload, so the new list has four items and the
    // chosen id 3 is gone.
    ASSERT_EQ(srv->Exec("DELETE FROM CULTURA WHERE ID = 3"), "");
    const int before = selects;
    box->Reload();
    ASSERT_TRUE(WaitList(before));
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(Value(), -1);
    EXPECT_EQ(chosen.back(), "null:");
    // Restores row 3, since the table is shared with later tests that expect five rows.
    ASSERT_EQ(srv->Exec("INSERT INTO CULTURA (ID, NOME) VALUES (3, 'FEIJAO')"), "");
}

TEST_F(LookUpComboBox, UnlistedValuesAndTheirNames) {
    Open();
    // Supplies names for ids the list lacks; only 99 gets one here.
    box->OnNameNeeded = [](TXLookUpComboBox&, const TXVariant& id, TXVariant& name) {
        if (id.AsInt() == 99)
            name = TXVariant::FromString("X");
    };
    const int before = selects;
    box->SetValue(TXVariant::FromInt(99));
    EXPECT_EQ(Value(), 99);
    EXPECT_EQ(box->GetText(), "X");
    EXPECT_EQ(chosen.back(), "99:X");
    // A named unlisted value is added as an item, and that change fires OnSQLSelect once more.
    EXPECT_EQ(selects, before + 1); // the list changed

    // 98 gets no name, so it is not chosen, no item is added and no refill is reported.
    box->SetValue(TXVariant::FromInt(98));
    EXPECT_EQ(Value(), -1);
    EXPECT_EQ(chosen.back(), "null:");
    EXPECT_EQ(selects, before + 1);

    // A holder that sets an unlisted value when the list arrives: no endless recursion, and its choice
    // stays.
    int holderCalls = 0;
    // On each refill this holder sets 98 on odd calls and 99 on even ones, then always 99. It
    // raises selects itself so WaitList still sees the refill.
    box->OnSQLSelect = [&](TXLookUpComboBox& b) {
        ++holderCalls;
        ++selects;
        b.SetValue(TXVariant::FromInt(holderCalls % 2 ? 98 : 99));
        b.SetValue(TXVariant::FromInt(99));
    };
    const int n = selects;
    box->Reload();
    ASSERT_TRUE(WaitList(n));
    // Adding the named item 99 from inside the handler does not call the handler again.
    EXPECT_EQ(holderCalls, 1);
    EXPECT_EQ(Value(), 99);
    // The five rows plus the added item 99.
    EXPECT_EQ(box->count(), 6);
}

TEST_F(LookUpComboBox, TheNullItem) {
    // Set before Open, so the arriving list starts with the null item: 5 rows plus 1.
    box->SetDropDownNull(true);
    Open();
    EXPECT_EQ(box->count(), 6);
    EXPECT_EQ(box->currentIndex(), 0); // nothing chosen: the null item
    EXPECT_TRUE(box->GetValue().IsNull());
    // The null item's default text is a single space.
    EXPECT_EQ(box->itemText(0), " ");
    box->SetDropDownNullText("(todas)");
    EXPECT_EQ(box->itemText(0), "(todas)");

    box->SetValue(TXVariant::FromInt(3));
    // With the null item, id 3 sits at index 3; without it, at index 2. Toggling the item shifts
    // the index but keeps the value.
    EXPECT_EQ(box->currentIndex(), 3);
    box->SetDropDownNull(false);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(Value(), 3);
    box->SetDropDownNull(true);
    EXPECT_EQ(box->currentIndex(), 3);
    EXPECT_EQ(Value(), 3);
    box->SetValue(TXVariant::Null());
    EXPECT_EQ(box->currentIndex(), 0);
    box->SetDropDownNull(false);
    // Without the null item and with no value, nothing is current.
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->count(), 5);
}

TEST_F(LookUpComboBox, SelectErrorKeepsTheItems) {
    Open();
    box->SetValue(TXVariant::FromInt(4));
    // The session is already attached, so setting the SQL alone starts a reload, which fails on
    // the missing table.
    box->SetSQL({"SELECT ID, NOME FROM NAO_EXISTE"});
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty(); }, 20000));
    // rfind with position 0 is a starts-with test: the dialog text begins with the box's prefix
    // and, checked below, carries more text after it.
    EXPECT_EQ(dialogs.Calls[0].Text.rfind("Erro no SQL em TXLookUpComboBox ECultura\r\n", 0), 0u)
        << dialogs.Calls[0].Text;
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    EXPECT_GT(dialogs.Calls[0].Text.size(),
              std::string("Erro no SQL em TXLookUpComboBox ECultura\r\n").size());
    // The failed select leaves the previous five items and the chosen id in place.
    EXPECT_EQ(box->count(), 5);
    EXPECT_EQ(Value(), 4);
}

TEST_F(LookUpComboBox, LookUpCallFromF9AndTheButton) {
    // The box needs real geometry and a shown window before the button is laid out and visible.
    window.resize(300, 100);
    box->setGeometry(10, 10, 150, 22);
    box->SetCallShowButton(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton* button = box->LookUpButton();
    EXPECT_TRUE(button->isVisible());
    // The button sits right of the box: its left edge 10+150=160 plus 3 is 163, at the box's y and
    // height, 22 px wide.
    EXPECT_EQ(button->geometry(), QRect(163, 10, 22, 22));

    QTest::keyClick(box.get(), Qt::Key_F9); // no CallClass: nothing
    EXPECT_TRUE(dialogs.Calls.empty());
    box->CallClass = "TFCulturaSel";
    // With a CallClass set but nothing answering it, F9 reports an error dialog.
    QTest::keyClick(box.get(), Qt::Key_F9); // nothing answers the call
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Text, "Erro no LookUpComboBox ECultura ao tentar chamar frame");

    button->click();                                           // the button takes the same path
    QTest::keyClick(box.get(), Qt::Key_F9, Qt::ShiftModifier); // only without modifiers
    // The button adds the second dialog and Shift+F9 adds none, so there are two in all.
    ASSERT_EQ(dialogs.Calls.size(), 2u);
    EXPECT_EQ(dialogs.Calls[1].Text, dialogs.Calls[0].Text);
}

TEST_F(LookUpComboBox, TypingSearchesAfterThreeCharacters) {
    // Upper case applies to typed text, so "ar" reads "AR".
    box->SetTyping(true);
    box->SetCharCase(ecUpperCase);
    int saves = 0;
    std::string pattern;
    // Runs before each search with the statement, whose pattern is read under the name Snome; "?"
    // marks a missing parameter.
    box->OnSaveParameters = [&](TXLookUpComboBox&, TXSQL& sql) {
        ++saves;
        const TXDataListValue* v = sql.Params.Find("Snome");
        pattern = v ? v->AsString() : "?";
    };
    box->SetSQL({"SELECT ID, NOME FROM CULTURA", "WHERE NOME LIKE :nome ORDER BY ID"});
    box->SetSQLSessionGUI(&srv->gui);
    EXPECT_EQ(saves, 0); // typing boxes load only on a pattern
    window.resize(300, 100);
    box->setGeometry(10, 10, 150, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    box->setFocus();
    // Key clicks need the box focused in an active window.
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));

    QTest::keyClicks(box.get(), "ar");
    EXPECT_EQ(box->currentText(), "AR");
    // Two characters don't start the search timer; the third does. FireTypingTimer runs the search
    // at once instead of waiting.
    EXPECT_FALSE(box->TypingTimerActive());
    QTest::keyClick(box.get(), Qt::Key_R);
    EXPECT_TRUE(box->TypingTimerActive());
    box->FireTypingTimer();
    EXPECT_FALSE(box->TypingTimerActive());
    EXPECT_EQ(saves, 1);
    // The typed text plus %, a LIKE prefix match.
    EXPECT_EQ(pattern, "ARR%");
    // 0 because no list has been loaded before this search.
    ASSERT_TRUE(WaitList(0));
    // One match: chosen, with the rest of its text selected after the caret.
    EXPECT_EQ(Value(), 2);
    EXPECT_EQ(box->currentText(), "ARROZ");
    // The caret stays after "ARR", and the rest of "ARROZ" is selected. A single match drops no
    // list.
    EXPECT_EQ(box->lineEdit()->selectedText(), "OZ");
    EXPECT_FALSE(box->ListShown());

    // Arrow keys never search.
    QTest::keyClick(box.get(), Qt::Key_Down);
    QTest::keyClick(box.get(), Qt::Key_Up);
    EXPECT_FALSE(box->TypingTimerActive());

    // Several matches: the list drops down and the keys still go into the text.
    box->lineEdit()->clear();
    // "SOJ" matches ids 4 and 5.
    QTest::keyClicks(box.get(), "SOJ");
    ASSERT_TRUE(box->TypingTimerActive());
    box->FireTypingTimer();
    // 1 because the ARR search was the one refill before.
    ASSERT_TRUE(WaitList(1));
    EXPECT_EQ(box->count(), 2);
    EXPECT_TRUE(box->ListShown());
    EXPECT_TRUE(box->isAncestorOf(QApplication::focusWidget()) || box->hasFocus());
    // The first match, id 4, is chosen, with its remaining "A" selected.
    EXPECT_EQ(Value(), 4);
    EXPECT_EQ(box->lineEdit()->selectedText(), "A");
    QTest::keyClick(box->lineEdit(), Qt::Key_End);
    QTest::keyClicks(box->lineEdit(), "x");
    EXPECT_EQ(box->currentText(), "SOJAX");
    // "SOJAX" names no item, so the box holds no id.
    EXPECT_TRUE(box->GetValue().IsNull()); // the edited text names no item

    // No match: the typed text stays.
    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), "ZZZ");
    box->FireTypingTimer();
    // Two refills came before this one. No rows match, the list empties, and the typed text is
    // kept.
    ASSERT_TRUE(WaitList(2));
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->currentText(), "ZZZ");
    EXPECT_TRUE(box->GetValue().IsNull());
}

TEST_F(LookUpComboBox, DataEntryFieldKeepsItsIdUntilTheListArrives) {
    // The data source declares table M with fields ID and ID_CULTURA under the id m, which the
    // entry then uses.
    auto* ds = new TXDataSource(&window);
    ds->Script = {"ID m TABLE M (ID sftInteger /key, ID_CULTURA sftInteger);"};
    ds->Loaded();
    auto* entry = new TXDataEntry(&window);
    entry->setObjectName("DEM");
    entry->SetDataSource(ds);
    entry->SetId("m");
    // Binds the widget named ECultura to the field ID_CULTURA, which is why the box's object name
    // matters.
    entry->SetEditList({"ECultura=ID_CULTURA"});
    // SQL without a session, so no list loads until the session is attached below.
    box->SetSQL({"SELECT ID, NOME FROM CULTURA ORDER BY ID"});
    window.resize(300, 100);
    box->setGeometry(10, 10, 150, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    entry->Loaded();
    ASSERT_NE(entry->Controller("ID_CULTURA"), nullptr);
    // Loading the entry made the registry pick the lookup combo box controller for the box.
    EXPECT_EQ(TXEditControllerRegistry::Instance().KindOf(*box), "TXEditControllerXLookUpComboBox");

    // A new record with ID 1 and ID_CULTURA 4, then the entry is enabled and placed on it.
    ds->InsertRecord("m", -1, rsInserted);
    ds->SetFieldValueAt("m", 0, "ID", TXVariant::FromInt(1));
    ds->SetFieldValueAt("m", 0, "ID_CULTURA", TXVariant::FromInt(4));
    entry->SetLoaded(true);
    entry->SetEnabled(true);
    entry->SetRecordIndex(0);
    ASSERT_EQ(entry->RecordIndex(), 0);
    box->setFocus();
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));

    // No list yet: the box shows nothing, but posting its edit keeps the record's id.
    EXPECT_TRUE(box->GetValue().IsNull());
    // The box is empty for lack of a list, yet the controller still reports the record's 4, and
    // posting doesn't write null over it.
    EXPECT_EQ(entry->Controller("ID_CULTURA")->Value().AsInt(), 4);
    ASSERT_TRUE(entry->PostEdit(false));
    EXPECT_EQ(entry->GetValue("ID_CULTURA").AsInt(), 4);

    // The list arrives: the id is chosen and stays in the record.
    box->SetSQLSessionGUI(&srv->gui);
    ASSERT_TRUE(WaitList(0));
    EXPECT_EQ(Value(), 4);
    EXPECT_EQ(entry->GetValue("ID_CULTURA").AsInt(), 4);

    // A choice of the user in the focused box goes into the record, the second of two equal texts too.
    box->setCurrentIndex(4);
    // Emitting activated stands in for the user's pick. Index 4 is id 5, the second SOJA, and the
    // record gets 5, not 4.
    emit box->activated(4);
    EXPECT_EQ(entry->GetValue("ID_CULTURA").AsInt(), 5);
    // Writing the field chooses by id; clearing empties the box.
    entry->SetValue("ID_CULTURA", TXVariant::FromInt(1));
    EXPECT_EQ(box->GetText(), "ALGODAO");
    entry->Controller("ID_CULTURA")->Clear();
    EXPECT_TRUE(box->GetValue().IsNull());
    EXPECT_TRUE(entry->Controller("ID_CULTURA")->Value().IsNull());
}
