// The edit with a lookup on a real frame: F9 and the button open the called screen and the chosen
// record comes back into the data entry; the button follows the edit and its tab stop.
#include "UEntryFixture.h"

#include "foundation/UXMainExec.h"
#include "frames/UXCallEdit.h"
#include "shell/UFXFrame.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "support/UTestMainWindow.h"

#include <QTabWidget>

namespace {

// A screen whose code field looks its record up in "TLookupSel".
class TCallerFrame : public TFXFrame {
public:
    explicit TCallerFrame(QWidget* container) : TFXFrame(container) {
        auto* layout = new QVBoxLayout(this);
        Codigo = new TXCallEdit(this);
        Codigo->setObjectName("eCodigo");
        // CallClass names the registered frame class to open and CallId is the id reported back,
        // so the test expects "F9" in Loaded. CallResult maps the called screen's fields onto this
        // record: ID written there as "C7" lands in CODIGO and the edit, and NOME "Milho" lands in
        // NOME.
        Codigo->CallClass = "TLookupSel";
        Codigo->CallId = "F9";
        Codigo->CallResult = "CODIGO=ID;NOME";
        Nome = new QLineEdit(this);
        Nome->setObjectName("eNome");
        layout->addWidget(Codigo);
        layout->addWidget(Nome);
        // The data source gets its script and Loaded() before the data entry binds to statement
        // "m" through SetId.
        DS = new TXDataSource(this);
        DS->Script = {"ID m (CODIGO sftString, NOME sftString);"};
        DS->Loaded();
        DE = new TXDataEntry(this);
        DE->setObjectName("DE");
        DE->SetDataSource(DS);
        DE->SetId("m");
        // Widgets are matched by object name, which is why each one was named above.
        DE->SetEditList({"eCodigo=CODIGO", "eNome=NOME"});
        // Each time a called screen's record comes back, its call id is appended to Loaded, and
        // the test waits on that.
        DE->OnCalledDataLoaded = [this](TXDataEntry&, const std::string& id) { Loaded.push_back(id); };
        DE->Loaded();
        DE->SetLoaded(true);
        resize(300, 120);
        AllowEdit();
    }
    TXCallEdit* Codigo;
    QLineEdit* Nome;
    TXDataSource* DS;
    TXDataEntry* DE;
    std::vector<std::string> Loaded;
};

// Stands in as the lookup screen: empty, with the test writing straight into its CallData.
class TPlainFrame : public TFXFrame {
public:
    explicit TPlainFrame(QWidget* container) : TFXFrame(container) { AllowEdit(); }
};

} // namespace

class CallEditTest : public testing::Test {
protected:
    void SetUp() override {
        // Both classes are registered by name so that OpenFrame and CallClass can find them;
        // TearDown removes them again.
        RegisterFrameClass({"TCallerFrame", fkOther, [](QWidget* c) { return new TCallerFrame(c); }});
        RegisterFrameClass({"TLookupSel", fkSel, [](QWidget* c) { return new TPlainFrame(c); }});
        main = std::make_unique<TTestMain>();
        main->show();
        main->activateWindow();
        // Waits for the window to be active and the executor queue to empty, so startup work does
        // not interleave with the test's keys.
        WaitFor([&] { return main->isActiveWindow(); }, 2000);
        WaitFor([] { return TXMainExec::Instance().PendingCount() == 0; }, 5000);
        dialogs.Clear();
        caller =
            static_cast<TCallerFrame*>(main->OpenFrame("TCallerFrame", nullptr, nullptr, nullptr, omTab));
        ASSERT_NE(caller, nullptr);
        // Key and focus events reach the edit only once it is shown.
        WaitFor([&] { return caller->Codigo->isVisible(); }, 5000);
    }
    void TearDown() override {
        // Frames close, queued work drains, the window goes, then a second drain runs work queued
        // by that destruction before the classes are unregistered.
        main->CloseAllFrames();
        TXMainExec::Instance().Drain();
        main.reset();
        TXMainExec::Instance().Drain();
        UnregisterFrameClass("TCallerFrame");
        UnregisterFrameClass("TLookupSel");
    }
    // The screen the caller opened.
    TFXFrame* Called() { return caller->Children().empty() ? nullptr : caller->Children().front(); }

    // Declared before scope, so the scope binds an already built service and is destroyed before
    // it.
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TTestMain> main;
    TCallerFrame* caller = nullptr;
};

TEST_F(CallEditTest, F9BringsTheChosenRecordIntoTheEntry) {
    TXCallEdit* e = caller->Codigo;
    // The button: beside the edit, square, as tall as it.
    QToolButton* b = e->Button();
    EXPECT_EQ(b->text(), "...");
    EXPECT_EQ(b->parentWidget(), e->parentWidget());
    // right() is the edit's last pixel column, so right()+1 is the first column past it; the
    // button sits 3 pixels further on.
    EXPECT_EQ(b->x(), e->geometry().right() + 1 + 3);
    EXPECT_EQ(b->y(), e->y());
    EXPECT_EQ(b->height(), e->height());
    EXPECT_EQ(b->width(), e->height());
    EXPECT_TRUE(b->isVisible());

    // Without a current record the edit would not start a call.
    ASSERT_TRUE(caller->DE->InsertRecord(-1, rsInserted)); // the screen's new record enables its edits
    e->setFocus();
    ASSERT_TRUE(WaitFor([&] { return e->hasFocus(); }));
    QTest::keyClick(e, Qt::Key_F9, Qt::ShiftModifier);
    // Called() stays null, proving a modified F9 opened nothing.
    EXPECT_EQ(Called(), nullptr) << "F9 with a modifier does nothing";
    QTest::keyClick(e, Qt::Key_F9);
    TFXFrame* called = Called();
    ASSERT_NE(called, nullptr);
    called->CallData().Append();
    called->CallData().Write("ID", TXVariant::FromString("C7"));
    called->CallData().Write("NOME", TXVariant::FromString("Milho"));
    // Closing with result 1 sends the record back; the load arrives later, hence the wait.
    called->Close(1, false);
    ASSERT_TRUE(WaitFor([&] { return !caller->Loaded.empty(); }));
    EXPECT_EQ(caller->Loaded, std::vector<std::string>{"F9"});
    // The count stays 1: the chosen values overwrite the current record instead of adding one.
    EXPECT_EQ(caller->DE->RecordCount(), 1) << "the current record takes the chosen values";
    EXPECT_EQ(Show(caller->DE->GetValue("CODIGO")), "C7");
    EXPECT_EQ(caller->Codigo->text(), "C7");
    EXPECT_EQ(caller->Nome->text(), "Milho");
    EXPECT_TRUE(dialogs.Texts(mtError).empty());

    // The button starts the same lookup.
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_NE(Called(), nullptr);
    Called()->Close(0, false);
    // The lookup must be gone before TearDown closes frames.
    ASSERT_TRUE(WaitFor([&] { return Called() == nullptr; }));
}

TEST_F(CallEditTest, ErrorsAndTheButtonsState) {
    TXCallEdit* e = caller->Codigo;
    ASSERT_TRUE(caller->DE->InsertRecord(-1, rsInserted));
    EXPECT_TRUE(e->Button()->isEnabled());
    e->CallClass = "TNaoExiste";
    // The unknown class is reported through the dialog service, with its text converted to CP1252.
    e->Call();
    EXPECT_EQ(dialogs.Texts(mtError),
              std::vector<std::string>{Utf8ToCp1252(
                  "Erro no CallEdit eCodigo ao tentar chamar frame: Classe TNaoExiste não encontrada")});
    // Not a tab stop: the button is disabled.
    caller->DE->OnEditEnter = [&](TXDataEntry&, QWidget* w, bool& can) { can = w != e; };
    caller->DE->UpdateTabStops();
    QTest::qWait(20);
    e->update();
    // The button's state follows later, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return !e->Button()->isEnabled(); }, 2000));
    // Hidden button: no width.
    e->SetCallShowButton(false);
    EXPECT_FALSE(e->Button()->isVisible());
    // A hidden button takes no width beside the edit.
    EXPECT_EQ(e->Button()->width(), 0);
}
