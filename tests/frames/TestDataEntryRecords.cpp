// Records of a data entry: inserting, deleting with details, master/detail filters and checking every
// record, including the moves a screen refuses.
#include "UEntryFixture.h"

#include "foundation/UXDataList.h"

#include <QTabWidget>

// Master "m" and detail "d" linked by ID_M = ID, each bound to its own data entry.
class RecordsTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        eId = Add<QLineEdit>("eId");
        eNome = Add<QLineEdit>("eNome");
        eItem = Add<QLineEdit>("eItem");
        ds->Script = {"ID m TABLE M (ID sftInteger /key, NOME sftString);",
                      "ID d TABLE D = m (ID_M = ID sftInteger, ITEM sftString /key);"};
        ds->Loaded();
        master = Entry("DEM", "m", {"eId=ID", "eNome=NOME"});
        // "/ID_M" lists the link field with no control, and SetMaster makes the detail follow the
        // master's current record.
        detail = Entry("DED", "d", {"/ID_M", "eItem=ITEM"});
        detail->SetMaster(master);
        master->Loaded();
        detail->Loaded();
    }

    // Two masters: ID 1 owns detail items a and b, ID 2 owns c.
    void Fill() {
        Row("m", {{"ID", I(1)}, {"NOME", S("um")}});
        Row("m", {{"ID", I(2)}, {"NOME", S("dois")}});
        Row("d", {{"ID_M", I(1)}, {"ITEM", S("a")}});
        Row("d", {{"ID_M", I(1)}, {"ITEM", S("b")}});
        Row("d", {{"ID_M", I(2)}, {"ITEM", S("c")}});
        master->SetLoaded(true);
        detail->SetLoaded(true);
    }

    // Joins ITEM over the detail's visible records, e.g. "a,b" under master 1 when filtered.
    std::string Items() {
        std::string r;
        for (int i = 0; i < detail->RecordCount(); ++i)
            r += (i ? "," : "") + Show(detail->GetValueAt(i, "ITEM"));
        return r;
    }
    // Every detail record, hidden by the filter or not.
    size_t AllDetails() {
        const auto& recs = ds->GetStatement("d", true)->Records();
        // Hidden() holds the records the filter keeps out, so this counts rows that exist, not
        // rows shown.
        return recs.Records().size() + recs.Hidden().size();
    }

    QLineEdit* eId = nullptr;
    QLineEdit* eNome = nullptr;
    QLineEdit* eItem = nullptr;
    TXDataEntry* master = nullptr;
    TXDataEntry* detail = nullptr;
};

TEST_F(RecordsTest, TheDetailShowsTheRecordsOfTheMastersRecord) {
    Fill();
    detail->SetFiltered(true);
    EXPECT_EQ(Items(), "a,b");
    EXPECT_EQ(eItem->text(), "a");
    ASSERT_TRUE(master->ChangeRecord(1));
    EXPECT_EQ(eNome->text(), "dois");
    // Moving the master to record 1 (ID 2) reapplies the filter, leaving only c.
    EXPECT_EQ(Items(), "c");
    EXPECT_EQ(eItem->text(), "c");
    ASSERT_TRUE(master->First());
    EXPECT_EQ(Items(), "a,b");

    TXDataList key;
    key.ValueOf("ITEM").SetString("b");
    EXPECT_TRUE(detail->Exists(key));
    key.ValueOf("ITEM").SetString("c");
    // Exists searches only the records the filter leaves visible.
    EXPECT_FALSE(detail->Exists(key)) << "hidden by the filter";
    EXPECT_EQ(detail->RecordIndex(), 0) << "the position is kept";

    // Off for the save: every record takes part.
    detail->SetFiltered(false);
    EXPECT_EQ(Items(), "a,b,c");

    // Only text and integer links can filter.
    ds->Script = {"ID m (ID sftInteger, NOME sftString);",
                  "ID d TABLE D = m (ID_M = ID sftFloat, ITEM sftString);"};
    ds->Loaded();
    Row("m", {{"ID", I(1)}});
    Row("d", {{"ID_M", I(1)}});
    try {
        master->RefreshDetails();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid field type for filtering in DE DEM");
    }
}

TEST_F(RecordsTest, DeletingAMasterDeletesOnlyItsOwnDetails) {
    // Both passes reload the source and clear the loaded flags, so each starts from Fill's five
    // rows.
    for (bool filtered : {true, false}) {
        SCOPED_TRACE(filtered ? "filter on" : "filter off");
        ds->Loaded();
        master->SetLoaded(false);
        detail->SetLoaded(false);
        Fill();
        detail->SetFiltered(filtered);
        int deleting = 0;
        master->OnRecordDeleting = [&](TXDataEntry&) { ++deleting; };
        master->DeleteRecord();
        EXPECT_EQ(deleting, 1);
        EXPECT_EQ(master->RecordCount(), 1);
        EXPECT_EQ(eNome->text(), "dois");
        // AllDetails includes hidden records, so 1 proves a and b were deleted, not just filtered
        // out.
        EXPECT_EQ(AllDetails(), 1u);
        detail->SetFiltered(false);
        EXPECT_EQ(Items(), "c");
        // The last record: the controls empty and disabled.
        master->DeleteRecord();
        EXPECT_EQ(master->RecordCount(), 0);
        EXPECT_EQ(eNome->text(), "");
        EXPECT_FALSE(eNome->isEnabled());
        EXPECT_FALSE(master->Enabled());
        EXPECT_EQ(AllDetails(), 0u);
    }
}

TEST_F(RecordsTest, InsertKeepsTheSelectionAndRefusalsLeaveNoRecord) {
    Fill();
    ASSERT_TRUE(master->ChangeRecord(1));
    std::vector<int> changes;
    master->OnRecordChanging = [&](TXDataEntry& pde, int newpos, bool&) {
        changes.push_back(pde.RecordIndex());
        changes.push_back(newpos);
    };
    int inserted = 0;
    master->OnRecordInserted = [&](TXDataEntry& pde) {
        ++inserted;
        pde.SetValue("ID", I(3)); // the screen fills the new record
    };
    ASSERT_TRUE(master->InsertRecord(0, rsInserted));
    // Inserting at 0 shifts "dois" from index 1 to 2, so the change is reported as 2 -> 0.
    EXPECT_EQ(changes, (std::vector<int>{2, 0})) << "moved from the shifted previous record";
    EXPECT_EQ(master->RecordIndex(), 0);
    EXPECT_EQ(master->RecordCount(), 3);
    EXPECT_EQ(eNome->text(), "");
    // OnRecordInserted set ID to 3, and the edits show the new record.
    EXPECT_EQ(eId->text(), "3");
    EXPECT_EQ(Show(master->GetValueAt(2, "NOME")), "dois");

    // A refused move takes the new record away again; the current record and its values are untouched.
    master->OnRecordChanging = [](TXDataEntry&, int, bool& allow) { allow = false; };
    master->SetRecordIndex(0);
    EXPECT_FALSE(master->InsertRecord(-1, rsInserted));
    EXPECT_EQ(master->RecordCount(), 3);
    EXPECT_EQ(master->RecordIndex(), 0);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(Show(master->GetValue("ID")), "3");
    // A withdrawn new record is not queued as a deletion.
    EXPECT_TRUE(ds->GetStatement("m", true)->Records().Deleted().empty());

    // A pending edit that fails its check stops the insertion.
    master->OnRecordChanging = nullptr;
    master->OnEditExit = [](TXDataEntry& pde, QWidget*, bool& valid) {
        valid = Show(pde.GetValue("NOME")) != "BAD";
    };
    ShowFrame();
    FocusOn(eNome);
    QTest::keyClicks(eNome, "BAD");
    // Typing "BAD" leaves an edit pending whose exit check fails, so no record is added.
    EXPECT_FALSE(master->InsertRecord(-1, rsInserted));
    EXPECT_EQ(master->RecordCount(), 3);
}

TEST_F(RecordsTest, ValidateAllStopsOnTheFailingRecordEvenOnAHiddenPage) {
    auto* tabs = Add<QTabWidget>("tabs");
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, "1");
    tabs->addTab(page2, "2");
    auto* eHidden = new QLineEdit(page2);
    eHidden->setObjectName("eHidden");
    ds->Script = {"ID m (NOME sftString, OUTRO sftString);"};
    ds->Loaded();
    TXDataEntry* de = Entry("DE", "m", {"eNome=NOME", "eHidden=OUTRO"});
    de->Loaded();
    Row("m", {{"NOME", S("a")}, {"OUTRO", S("ok")}});
    Row("m", {{"NOME", S("b")}, {"OUTRO", S("bad")}});
    Row("m", {{"NOME", S("c")}, {"OUTRO", S("ok")}});
    de->SetLoaded(true);
    // The grid lets the test check that the walk's stopping row is pushed to it.
    TRecordingGrid grid;
    de->RegisterGridDE(&grid);
    ShowFrame();
    ASSERT_FALSE(eHidden->isVisible());

    std::vector<std::string> checked;
    de->OnEditExit = [&](TXDataEntry& pde, QWidget* e, bool& valid) {
        checked.push_back(e->objectName().toStdString() + "@" + std::to_string(pde.RecordIndex()));
        valid = Show(pde.GetValue("OUTRO")) != "bad";
    };
    bool onValid = false;
    de->OnValid = [&](TXDataEntry&, bool&) { onValid = true; };
    // A screen refusing every move of the user must not stop the walk.
    de->OnRecordChanging = [](TXDataEntry&, int, bool& allow) { allow = false; };
    EXPECT_FALSE(de->ValidateAll());
    EXPECT_EQ(de->RecordIndex(), 1);
    EXPECT_EQ(grid.Row, 1);
    EXPECT_EQ(eNome->text(), "b");
    EXPECT_FALSE(onValid);
    // Record 0 checks both edits; on record 1 the first check already fails (OUTRO is "bad"), so
    // the walk stops there, on eNome.
    EXPECT_EQ(checked, (std::vector<std::string>{"eNome@0", "eHidden@0", "eNome@1"}));

    de->SetValueAt(1, "OUTRO", S("ok"));
    checked.clear();
    de->OnRecordChanging = nullptr;
    ASSERT_TRUE(de->ChangeRecord(2));
    EXPECT_TRUE(de->ValidateAll());
    EXPECT_TRUE(onValid);
    EXPECT_EQ(de->RecordIndex(), 2) << "back on the record it started from";
    // Three records times two edits gives 6 checks, and the walk returns to record 2.
    EXPECT_EQ(checked.size(), 6u);
}
