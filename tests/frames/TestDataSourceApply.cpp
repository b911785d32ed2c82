// Saving the record sets against a real data server: write order across master and details, the
// statement forms, and every way a save can fail leaving the database unchanged and the session free.
#include "UFramesFixture.h"

// Insert calls go detail, detail, master, yet the rows land, so the save writes the master first.
TEST_F(FramesDataTest, InsertsMasterBeforeItsDetails) {
    // Details first in the record sets' own order; the walk still writes the master first (the foreign
    // key would refuse the details otherwise).
    Insert("d", {{"ID", I(10)}, {"ID_M", I(1)}, {"VAL", I(5)}});
    Insert("d", {{"ID", I(11)}, {"ID_M", I(1)}});
    // The expected row leaves OBS empty, so this value is not written.
    Insert("m", {{"ID", I(1)}, {"NOME", S("A")}, {"OBS", S("not written")}});
    // true only says the save started; Saving() stays set until it ends, and a second ApplyUpdates
    // meanwhile is refused.
    ASSERT_TRUE(ds.ApplyUpdates("velgrath.saving"));
    EXPECT_TRUE(ds.Saving());
    EXPECT_FALSE(ds.ApplyUpdates("velgrath.saving")) << "one save at a time";
    // saved gets its value when the save finishes; the wait allows up to 20 s.
    ASSERT_TRUE(WaitFor([&] { return saved.has_value(); }, 20000));
    EXPECT_TRUE(*saved);
    EXPECT_FALSE(ds.Saving());
    EXPECT_EQ(Rows("SELECT ID, NOME, OBS FROM M"), "1,A,");
    EXPECT_EQ(Rows("SELECT ID, ID_M, VAL FROM D ORDER BY ID"), "10,1,5;11,1,");
    EXPECT_FALSE(sess->gui.InTransaction());
    // During the save the session's IdPrefix changes; afterward the old value is restored.
    EXPECT_EQ(sess->gui.IdPrefix, "") << "the previous prefix is back";
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(FramesDataTest, DeletesDetailsBeforeTheirMaster) {
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME) VALUES (1, 'A')"), "");
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME) VALUES (2, 'B')"), "");
    ASSERT_EQ(sess->Exec("INSERT INTO D (ID, ID_M, VAL) VALUES (10, 1, 1)"), "");
    ASSERT_EQ(sess->Exec("INSERT INTO D (ID, ID_M, VAL) VALUES (11, 1, 2)"), "");
    ASSERT_EQ(sess->Exec("INSERT INTO D (ID, ID_M, VAL) VALUES (20, 2, 3)"), "");
    // Only master 1 and its two details are fetched, so master 2 and detail 20 must survive.
    Select("m", "SELECT ID, NOME, OBS FROM M WHERE ID = 1");
    Select("d", "SELECT ID, ID_M, VAL FROM D WHERE ID_M = 1 ORDER BY ID");
    // The master is deleted before its details here, and detail 1 before detail 0; the foreign key
    // still holds, so the save deletes details first.
    ds.DeleteRecord("m", 0);
    ds.DeleteRecord("d", 1);
    ds.DeleteRecord("d", 0);
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID FROM M"), "2");
    EXPECT_EQ(Rows("SELECT ID FROM D"), "20");
}

TEST_F(FramesDataTest, UpdatesFindTheRowByItsFetchedKeyAndSkipNosave) {
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME, OBS) VALUES (1, 'A', 'obs')"), "");
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME, OBS) VALUES (2, 'B', 'obs')"), "");
    Select("m", "SELECT ID, NOME, OBS FROM M ORDER BY ID");
    ds.SetRecNo("m", 0);
    // The key changes 1 -> 5; the UPDATE finds the row by the fetched key, 1.
    ds.SetFieldValue("m", "ID", I(5));
    ds.SetFieldValue("m", "NOME", S("AA"));
    // The expected rows keep "obs", so this OBS edit is not written.
    ds.SetFieldValue("m", "OBS", S("changed"));
    // Another record's key edited without moving to it still updates that record's row.
    ds.SetFieldValueAt("m", 1, "ID", I(6));
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID, NOME, OBS FROM M ORDER BY ID"), "5,AA,obs;6,B,obs");
}

TEST_F(FramesDataTest, NothingToSaveIsAnsweredAtOnce) {
    bool started = false;
    ds.AfterStartTransaction = [&](TXDataSource&) { started = true; };
    saved.reset();
    ASSERT_TRUE(ds.ApplyUpdates("velgrath.saving"));
    // With nothing pending, the result is set before ApplyUpdates returns, and
    // AfterStartTransaction still runs.
    ASSERT_TRUE(saved.has_value()) << "answered before ApplyUpdates returned";
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(started);
    EXPECT_FALSE(sess->gui.InTransaction());

    // A fetched record left as it was is written back as it is: one round trip, database unchanged.
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME, OBS) VALUES (1, 'A', 'obs')"), "");
    // An unchanged fetched record still counts as an update and is sent as it is.
    Select("m", "SELECT ID, NOME, OBS FROM M");
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID, NOME, OBS FROM M"), "1,A,obs");
}

TEST_F(FramesDataTest, AFailingStatementRollsBackTheWholeSave) {
    std::vector<std::string> order;
    ds.AfterStartTransaction = [&](TXDataSource&) { order.push_back("after start"); };
    ds.OnApplyUpdates = [&](TXDataSource&) { order.push_back("apply"); };
    ds.BeforeCommit = [&](TXDataSource&) { order.push_back("before commit"); };
    Insert("m", {{"ID", I(1)}, {"NOME", S("um")}});
    // A duplicate ID 1, so the second of three inserts fails.
    Insert("m", {{"ID", I(1)}, {"NOME", S("dup")}}); // the second of three statements fails
    Insert("m", {{"ID", I(3)}, {"NOME", S("tres")}});
    EXPECT_EQ(Save(), "ROLLBACK");
    // All three hooks run even though a statement failed.
    EXPECT_EQ(order, (std::vector<std::string>{"after start", "apply", "before commit"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM M"), "0");
    // Each statement's outcome is read by the save's id plus its index: 0 succeeded, 1 carries the
    // error, 2 shows ROLLBACK.
    EXPECT_EQ(sess->Outcome("velgrath.saving0", "command:"), "");
    EXPECT_NE(sess->Outcome("velgrath.saving1", "command:"), "");
    EXPECT_EQ(sess->Outcome("velgrath.saving2", "command:"), "ROLLBACK");

    // The records are still there: corrected, the same data source saves.
    ds.SetRecNo("m", 1);
    ds.SetFieldValue("m", "ID", I(2));
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID FROM M ORDER BY ID"), "1;2;3");
}

TEST_F(FramesDataTest, ACommitRefusedByTheEngineEndsTheSaveAsAFailure) {
    // The engine checks this reference only at commit, so every statement succeeds and the commit
    // fails.
    Insert("x", {{"ID", I(1)}, {"ID_M", I(99)}}); // checked only at the commit
    const std::string error = Save();
    EXPECT_NE(error, "");
    // Save() returns the engine's message, not one of the fixed results.
    EXPECT_NE(error, "ROLLBACK") << "the engine's own text";
    EXPECT_NE(error, "timeout");
    EXPECT_FALSE(ds.Saving());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM X"), "0");
    // Back to editing: the user adds the missing master and saves again.
    Insert("m", {{"ID", I(99)}, {"NOME", S("m")}});
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID, ID_M FROM X"), "1,99");
}

TEST_F(FramesDataTest, AnExceptionDuringTheSaveEndsTheServerTransaction) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    // In both cases statements may already be sent when the save throws; either way Save() reports
    // "not sent" and one error dialog appears.
    const std::vector<Case> cases = {
        {"text in an integer field",
         [&] {
             Insert("m", {{"ID", I(1)}, {"NOME", S("um")}});
             Insert("m", {{"ID", S("abc")}, {"NOME", S("dois")}});
         },
         ""},
        {"a handler fails after statements were sent",
         [&] {
             Insert("m", {{"ID", I(1)}, {"NOME", S("um")}});
             ds.BeforeCommit = [](TXDataSource&) { throw std::runtime_error("falhou antes do commit"); };
         },
         "falhou antes do commit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Local record sets and the previous case's BeforeCommit handler are cleared.
        ds.Loaded(); // fresh local record sets
        ds.BeforeCommit = nullptr;
        dialogs.Clear();
        c.arrange();
        EXPECT_EQ(Save(), "not sent");
        const auto errors = dialogs.Texts(mtError);
        ASSERT_EQ(errors.size(), 1u);
        // An empty message means only the dialog count is checked.
        if (!c.message.empty()) {
            EXPECT_EQ(errors[0], c.message);
        }
        EXPECT_FALSE(sess->gui.InTransaction());
        EXPECT_EQ(sess->gui.IdPrefix, "");
        // The server transaction is over: another session writes the same key at once, and the
        // first save's row never appears.
        EXPECT_EQ(reader->Exec("INSERT INTO M (ID, NOME) VALUES (1, 'outro')"), "");
        EXPECT_EQ(Rows("SELECT ID, NOME FROM M"), "1,outro");
        EXPECT_EQ(reader->Exec("DELETE FROM M"), "");
        // The session is usable again.
        EXPECT_EQ(sess->Exec("INSERT INTO M (ID, NOME) VALUES (7, 'sete')"), "");
        EXPECT_EQ(sess->Exec("DELETE FROM M"), "");
    }
}

TEST_F(FramesDataTest, LinkAndStructureErrorsSendNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::function<void()> arrange;
        std::string message;
    };
    // Each case is stopped before any statement is sent, with an exact error text.
    const std::vector<Case> cases = {
        {"father not declared",
         {"ID d TABLE D = nada (ID sftInteger /key);"},
         [&] {
             Insert("d", {{"ID", I(1)}});
         },
         "Can't applyupdates, LinkSQLs errors:\r\nFather nada not found for d"},
        {"a cycle",
         {"ID a TABLE M = b (ID sftInteger /key);", "ID b TABLE D = a (ID sftInteger /key);"},
         [] {},
         "Can't applyupdates, LinkSQLs errors:\r\nInvalid father a for b"},
        {"deletions without a key",
         {"ID m TABLE M (ID sftInteger, NOME sftString);"},
         [&] {
             Select("m", "SELECT ID, NOME FROM M");
             ds.DeleteRecord("m", 0);
         },
         "Can't applyupdates, LinkSQLs errors:\r\nSQL m has deleted records and no KEY field"},
        {"updates without a key",
         {"ID m TABLE M (ID sftInteger, NOME sftString);"},
         [&] { Select("m", "SELECT ID, NOME FROM M"); },
         "Can't applyupdates, LinkSQLs errors:\r\nSQL m has records to update and no KEY field"},
        {"declared field missing in the fetched result",
         {"ID m TABLE M (ID sftInteger /key, NADA sftString);"},
         [&] { Select("m", "SELECT ID, NOME FROM M"); },
         "Fetched SQL struct differs from informed in DataSource (m.NADA not found)"},
    };
    // This row must survive every case, as the last check shows.
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME) VALUES (1, 'A')"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sess->gui.FreeSQL("m");
        ds.Script = c.script;
        ds.Loaded();
        dialogs.Clear();
        c.arrange();
        EXPECT_EQ(Save(), "not sent");
        EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{c.message});
        EXPECT_FALSE(sess->gui.InTransaction());
    }
    EXPECT_EQ(Rows("SELECT ID, NOME FROM M"), "1,A");
}

TEST_F(FramesDataTest, AnUntypedFieldSavesWithTheFetchedType) {
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME) VALUES (1, 'A')"), "");
    // No types are declared, so the save uses the types from the fetched result.
    ds.Script = {"ID m TABLE M (ID /key, NOME);"};
    ds.Loaded();
    Select("m", "SELECT ID, NOME FROM M");
    ds.SetRecNo("m", 0);
    ds.SetFieldValue("m", "NOME", S("B"));
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID, NOME FROM M"), "1,B");
}

// The whole path a registration screen takes: fetched records shown in a bound edit, typed into,
// checked and saved.
TEST_F(FramesDataTest, TypedValuesReachTheDatabase) {
    ASSERT_EQ(sess->Exec("INSERT INTO M (ID, NOME) VALUES (1, 'A')"), "");
    Select("m", "SELECT ID, NOME, OBS FROM M");
    QWidget frame;
    auto* nome = new QLineEdit(&frame);
    nome->setObjectName("eNome");
    auto* de = new TXDataEntry(&frame);
    de->SetDataSource(&ds);
    de->SetId("m");
    // "/ID" lists the key with no control, so it is kept for the UPDATE.
    de->SetEditList({"eNome=NOME", "/ID"});
    de->Loaded();
    de->SetLoaded(true);
    EXPECT_EQ(nome->text(), "A");
    frame.show();
    QApplication::setActiveWindow(&frame);
    nome->setFocus();
    ASSERT_TRUE(WaitFor([&] { return nome->hasFocus(); }));
    nome->selectAll();
    QTest::keyClicks(nome, "NOVO");
    bool checked = false;
    de->OnEditExit = [&](TXDataEntry& pde, QWidget*, bool& valid) {
        checked = true;
        valid = pde.GetValue("NOME").AsString() == "NOVO";
    };
    // ValidateAll runs the exit check on the typed value without the edit losing focus.
    ASSERT_TRUE(de->ValidateAll());
    EXPECT_TRUE(checked);
    // The entry is disabled while the save runs.
    de->SetEnabled(false); // the screen waits for the save
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Rows("SELECT ID, NOME FROM M"), "1,NOVO");
}
