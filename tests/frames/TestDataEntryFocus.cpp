// The focus rules driven by keys and clicks: posting while typing, the exit check only after a real
// change, refused controls, a failed check keeping the control bound, the memo's Tab and the date edit.
#include "UEntryFixture.h"

#include "frames/UXDateEdit.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

class FocusTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        eNome = Add<QLineEdit>("eNome");
        eObs = Add<QLineEdit>("eObs");
        eBloq = Add<QLineEdit>("eBloq");
        eMemo = Add<QPlainTextEdit>("eMemo");
        eData = Add<TXDateEdit>("eData");
        ds->Script = {
            "ID m (NOME sftString, OBS sftString, BLOQ sftString, MEMO sftString, DATA sftDateTime);"};
        ds->Loaded();
        Row("m", {{"NOME", S("x")}});
        de = Entry("DE", "m", {"eNome=NOME", "eObs=OBS", "eBloq=BLOQ", "eMemo=MEMO", "eData=DATA"});
        de->OnEditEnter = [this](TXDataEntry&, QWidget* e, bool& can) { can = e != eBloq; };
        de->OnEditExit = [this](TXDataEntry& pde, QWidget* e, bool& valid) {
            exits.push_back(e->objectName().toStdString() + ":" +
                            Show(pde.GetValue(pde.ControllerOf(e)->Field())));
            valid = Show(pde.GetValue(pde.ControllerOf(e)->Field())) != "BAD";
        };
        de->Loaded();
        de->SetLoaded(true);
        ShowFrame();
    }

    std::string Nome() { return Show(de->GetValue("NOME")); }

    QLineEdit* eNome = nullptr;
    QLineEdit* eObs = nullptr;
    QLineEdit* eBloq = nullptr;
    QPlainTextEdit* eMemo = nullptr;
    TXDateEdit* eData = nullptr;
    TXDataEntry* de = nullptr;
    std::vector<std::string> exits;
};

TEST_F(FocusTest, TypingPostsEveryKeyAndLeavingChecksOnlyARealChange) {
    EXPECT_EQ(eNome->text(), "x") << "loaded from the current record";
    FocusOn(eNome);
    EXPECT_TRUE(de->Focused());
    eNome->selectAll();
    QTest::keyClicks(eNome, "A");
    EXPECT_EQ(Nome(), "A");
    QTest::keyClicks(eNome, "B");
    EXPECT_EQ(Nome(), "AB");
    EXPECT_TRUE(exits.empty());
    QTest::keyClick(eNome, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return eObs->hasFocus(); }));
    EXPECT_EQ(exits, std::vector<std::string>{"eNome:AB"});

    // A character the database's code page has no byte for is refused as typed.
    for (QChar c : QString::fromUtf8("ç✓€")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(eObs, &press);
    }
    EXPECT_EQ(eObs->text(), QString::fromUtf8("ç€"));
    EXPECT_EQ(Show(de->GetValue("OBS")), Utf8ToCp1252("ç€"));
    eObs->clear();

    // Changed and changed back: no check on leaving.
    QTest::keyClick(eObs, Qt::Key_Z);
    QTest::keyClick(eObs, Qt::Key_Backspace);
    FocusOn(eNome);
    EXPECT_EQ(exits.size(), 1u);
}

TEST_F(FocusTest, ARefusedControlLosesItsTabStopAndSendsTheFocusBack) {
    FocusOn(eObs);
    EXPECT_EQ(eBloq->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(eObs->focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(eBloq, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return eObs->hasFocus(); }));
    // Tab from the control before it skips it.
    QTest::keyClick(eObs, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return eMemo->hasFocus(); }));
}

TEST_F(FocusTest, AControlThatFailedItsCheckStillPostsWhatIsTyped) {
    // Leaving with a refused value: the focus comes back and the correction reaches the record.
    FocusOn(eNome);
    eNome->selectAll();
    QTest::keyClicks(eNome, "BAD");
    QTest::keyClick(eNome, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return eNome->hasFocus(); }));
    Pump(50);
    eNome->selectAll();
    QTest::keyClicks(eNome, "OK");
    EXPECT_EQ(Nome(), "OK");
    EXPECT_EQ(exits, std::vector<std::string>{"eNome:BAD"});

    // The Tab rule's check while the control keeps the focus: the control stays bound all the same.
    FocusOn(eObs);
    QTest::keyClicks(eObs, "BAD");
    EXPECT_FALSE(de->PostEdit(true));
    Pump(50);
    EXPECT_TRUE(eObs->hasFocus());
    QTest::keyClick(eObs, Qt::Key_Backspace);
    EXPECT_EQ(Show(de->GetValue("OBS")), "BA");
    EXPECT_TRUE(de->PostEdit(true));
}

TEST_F(FocusTest, TabLeavesTheMemoWithItsTextPosted) {
    FocusOn(eMemo);
    QTest::keyClicks(eMemo, "m");
    QTest::keyClick(eMemo, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return eData->hasFocus(); }));
    EXPECT_EQ(Show(de->GetValue("MEMO")), "m");
    EXPECT_EQ(eMemo->toPlainText(), "m");
    EXPECT_EQ(exits, std::vector<std::string>{"eMemo:m"});
}

TEST_F(FocusTest, AnImpossibleDateKeepsTheFocus) {
    FocusOn(eData);
    eData->setCursorPosition(0);
    QTest::keyClicks(eData, "31022023");
    EXPECT_EQ(Show(de->GetValue("DATA")), "null") << "an impossible date is no value";
    QTest::keyClick(eData, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return eData->hasFocus(); }));
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{Utf8ToCp1252("Data inválida")});
    EXPECT_TRUE(exits.empty()) << "the exit was cancelled";
    Pump(50);
    eData->selectAll();
    eData->setCursorPosition(0);
    QTest::keyClicks(eData, "29022024");
    QTest::keyClick(eData, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return !eData->hasFocus(); }));
    EXPECT_EQ(eData->text(), "29/02/2024");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(Show(de->GetValue("DATA")), "null");
}
