// The lookup combo box on a real frame: F9 and its button open the called screen through the data
// entry that binds the box, and the chosen id comes back into the record and the box.
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXLookUpComboBox.h"
#include "shell/UFXFrame.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "sql/UXSQLRecord.h"
#include "support/UTestMainWindow.h"
#include "support/UWaitFor.h"

#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A frame that hosts a lookup box bound through its data entry to ID_CULTURA. Each id it is given
// resolves to a name of the form "CULTURA <id>".
class TComboCallerFrame : public TFXFrame {
public:
    explicit TComboCallerFrame(QWidget* container) : TFXFrame(container) {
        auto* layout = new QVBoxLayout(this);
        Box = new TXLookUpComboBox(this);
        Box->setObjectName("ECultura");
        // CallClass must name a registered frame class. CallId is the id passed to
        // OnCalledDataLoaded. CallResult maps the called frame's ID into ID_CULTURA.
        Box->CallClass = "TCulturaLookupSel";
        Box->CallId = "cultura";
        Box->CallResult = "ID_CULTURA=ID";
        Box->SetCallShowButton(true);
        // No list in this test: the box names the ids it is given.
        Box->OnNameNeeded = [](TXLookUpComboBox&, const TXVariant& id, TXVariant& name) {
            name = TXVariant::FromString("CULTURA " + id.AsString());
        };
        layout->addWidget(Box);
        layout->addStretch();
        DS = new TXDataSource(this);
        DS->Script = {"ID m (ID sftInteger, ID_CULTURA sftInteger);"};
        DS->Loaded();
        DE = new TXDataEntry(this);
        DE->setObjectName("DE");
        DE->SetDataSource(DS);
        DE->SetId("m");
        DE->SetEditList({"ECultura=ID_CULTURA"});
        // Records each call id that came back, so the test can wait for the call to finish.
        DE->OnCalledDataLoaded = [this](TXDataEntry&, const std::string& id) { Loaded.push_back(id); };
        DE->Loaded();
        DE->SetLoaded(true);
        resize(300, 120);
        AllowEdit();
    }
    TXLookUpComboBox* Box;
    TXDataSource* DS;
    TXDataEntry* DE;
    std::vector<std::string> Loaded;
};

// The called screen: the test fills its call data directly instead of through controls.
class TPlainFrame : public TFXFrame {
public:
    explicit TPlainFrame(QWidget* container) : TFXFrame(container) { AllowEdit(); }
};

class LookUpCall : public testing::Test {
protected:
    void SetUp() override {
        // Both classes must be registered before OpenFrame or CallLookUp can create them by name.
        RegisterFrameClass(
            {"TComboCallerFrame", fkOther, [](QWidget* c) { return new TComboCallerFrame(c); }});
        RegisterFrameClass({"TCulturaLookupSel", fkSel, [](QWidget* c) { return new TPlainFrame(c); }});
        main = std::make_unique<TTestMain>();
        main->show();
        main->activateWindow();
        WaitFor([&] { return main->isActiveWindow(); }, 2000);
        // Queued startup work is drained and the dialogs cleared, so only messages from the test
        // itself are counted.
        WaitFor([] { return TXMainExec::Instance().PendingCount() == 0; }, 5000);
        dialogs.Clear();
        caller = static_cast<TComboCallerFrame*>(
            main->OpenFrame("TComboCallerFrame", nullptr, nullptr, nullptr, omTab));
        ASSERT_NE(caller, nullptr);
        WaitFor([&] { return caller->Box->isVisible(); }, 5000);
    }
    // Frames are closed and the queue drained before main is destroyed, and drained again after.
    // The classes are unregistered so later tests do not see them.
    void TearDown() override {
        main->CloseAllFrames();
        TXMainExec::Instance().Drain();
        main.reset();
        TXMainExec::Instance().Drain();
        UnregisterFrameClass("TComboCallerFrame");
        UnregisterFrameClass("TCulturaLookupSel");
    }
    // The called frame is the caller's first child, or null when none is open.
    TFXFrame* Called() { return caller->Children().empty() ? nullptr : caller->Children().front(); }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TTestMain> main;
    TComboCallerFrame* caller = nullptr;
};

} // namespace

TEST_F(LookUpCall, F9BringsTheChosenIdIntoRecordAndBox) {
    TXLookUpComboBox* box = caller->Box;
    QToolButton* button = box->LookUpButton();
    EXPECT_TRUE(button->isVisible());
    // The button is a square as tall as the box, on the box's row, 3 pixels past its right edge.
    EXPECT_EQ(button->geometry(),
              QRect(box->geometry().right() + 1 + 3, box->y(), box->height(), box->height()));

    // A record must exist for the lookup result to be written into.
    ASSERT_TRUE(caller->DE->InsertRecord(-1, rsInserted));
    box->setFocus();
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));
    QTest::keyClick(box, Qt::Key_F9);
    // F9 opens the called frame at once, as a child of the caller.
    TFXFrame* called = Called();
    ASSERT_NE(called, nullptr);
    called->CallData().Append();
    called->CallData().Write("ID", TXVariant::FromInt(7));
    // Closing with result 1 and one appended row carrying ID 7 writes 7 into ID_CULTURA. The box
    // then shows 7 and its name.
    called->Close(1, false);
    ASSERT_TRUE(WaitFor([&] { return !caller->Loaded.empty(); }));
    EXPECT_EQ(caller->Loaded, std::vector<std::string>{"cultura"});
    EXPECT_EQ(caller->DE->GetValue("ID_CULTURA").AsInt(), 7);
    EXPECT_EQ(box->GetValue().AsInt(), 7);
    EXPECT_EQ(box->GetText(), "CULTURA 7");
    EXPECT_TRUE(dialogs.Texts(mtError).empty());

    // The button starts the same lookup.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Called(), nullptr);
    // Closing with 0 brings nothing back; the wait covers the child's removal.
    Called()->Close(0, false);
    ASSERT_TRUE(WaitFor([&] { return Called() == nullptr; }));

    // Not a tab stop: the button is disabled.
    EXPECT_TRUE(button->isEnabled());
    // Click-only focus makes the box no tab stop. The button's state changes after the update, so
    // the test waits for it.
    box->setFocusPolicy(Qt::ClickFocus);
    box->update();
    EXPECT_TRUE(WaitFor([&] { return !button->isEnabled(); }, 2000));

    // A class nobody registered: the box's own message.
    box->CallClass = "TNaoExiste";
    // The unknown class makes the call fail with the box's own error message, which names the box.
    box->CallLookUp();
    EXPECT_EQ(dialogs.Texts(mtError),
              std::vector<std::string>{"Erro no LookUpComboBox ECultura ao tentar chamar frame"});
}
