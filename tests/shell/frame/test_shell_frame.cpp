// The frame base: call data, the call protocol between a caller and a selection screen, closing and
// releasing per container, the wait state, queued field errors, the frame control and the Tab key.
// The data entry here is the test's own small call target (the real one lives above this library).
#include "UTestCallTarget.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "shell/UFXFrame.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXFrameControl.h"
#include "shell/UXWait.h"
#include "support/UTestMainWindow.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Expected texts with accented characters are written here in UTF-8 and converted, since the
// library's texts are compared as Cp1252 bytes.
std::string Cp(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// A screen with two bound edits and its data entry; ready at once.
class TTestFrame : public TFXFrame {
public:
    // The two edits are put in the entry's Controls so BindsControl finds them; AllowEdit at the
    // end ends the wait state every frame starts in, which the TTestFirst frame below keeps
    // instead.
    explicit TTestFrame(QWidget* container) : TFXFrame(container) {
        auto* layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Edit->setObjectName("EDCodigo");
        Other = new QLineEdit(this);
        Other->setObjectName("EDNome");
        layout->addWidget(Edit);
        layout->addWidget(Other);
        Entry = new TTestCallTarget(this);
        Entry->Controls = {Edit, Other};
        resize(300, 120);
        AllowEdit();
    }
    QLineEdit* Edit;
    QLineEdit* Other;
    TTestCallTarget* Entry;
};

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        // Both test classes build the same TTestFrame and differ only in the kind, fkOther or
        // fkSel, they are registered under.
        RegisterFrameClass({"TTestCaller", fkOther, [](QWidget* c) { return new TTestFrame(c); }});
        RegisterFrameClass({"TTestSel", fkSel, [](QWidget* c) { return new TTestFrame(c); }});
        main = std::make_unique<TTestMain>();
        main->show();
        main->activateWindow();
        WaitFor([&] { return main->isActiveWindow(); }, 2000);
        // The first show posts the main window's logout, which closes every screen.
        WaitFor([] { return TXMainExec::Instance().PendingCount() == 0; }, 5000);
        // Dialogs raised while the main window started are discarded so each test sees only its
        // own texts.
        dialogs.Clear();
    }
    void TearDown() override {
        // Frames are closed and the main queue drained both before and after the main window goes,
        // because frames and their containers are freed through that queue; the classes registered
        // in SetUp are removed last.
        main->CloseAllFrames();
        TXMainExec::Instance().Drain();
        main.reset();
        TXMainExec::Instance().Drain();
        UnregisterFrameClass("TTestCaller");
        UnregisterFrameClass("TTestSel");
    }
    // The cast holds because the TTestCaller class registered in SetUp builds a TTestFrame; a
    // failed open still comes back as nullptr.
    TTestFrame* OpenCaller(int mode = omTab) {
        return static_cast<TTestFrame*>(main->OpenFrame("TTestCaller", nullptr, nullptr, nullptr, mode));
    }
    // The called screen chooses rows (column -> value) and closes with closeValue.
    static void Choose(TFXFrame* called,
                       const std::vector<std::vector<std::pair<std::string, std::string>>>& rows,
                       int closeValue = 1) {
        // Each row becomes one CallData record, made current by Append and then filled column by
        // column; a nonzero close value hands the records back to the caller, while 0 applies
        // nothing, as CancelledCloseAppliesNothing shows.
        for (const auto& row : rows) {
            called->CallData().Append();
            for (const auto& [k, v] : row)
                called->CallData().Write(k, TXVariant::FromString(v));
        }
        called->Close(closeValue, false);
    }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TTestMain> main;
};

// ---- call data --------------------------------------------------------------------------------------

TEST(CallData, CursorAndMisuseRaiseTheirTexts) {
    TXCallData d;
    EXPECT_TRUE(d.Eof());
    // Runs f and requires an EXCallData with exactly the given text; no exception fails the test
    // here, and an exception of another type escapes and fails it too.
    const auto raises = [](auto f, const std::string& text) {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const EXCallData& e) {
            EXPECT_EQ(e.what(), text);
        }
    };
    raises([&] { d.Read("X"); }, "TXCallData reading from EOF");
    raises([&] { d.Write("X", TXVariant::FromInt(1)); }, "TXCallData saving to EOF");
    d.Append();
    d.Write("Nome", TXVariant::FromString("A"));
    d.Append();
    EXPECT_EQ(d.Position(), 1) << "Append makes the new record current";
    d.Write("nome", TXVariant::FromString("B"));
    raises([&] { d.Read("Falta"); }, Cp("TXCallData field \"Falta\"don´t exists in Sel"));
    // With two records the valid positions are 0 to 2, 2 being EOF, so -1 and 3 are refused.
    raises([&] { d.SetPosition(-1); }, "TXCallData.Position out of range");
    raises([&] { d.SetPosition(3); }, "TXCallData.Position out of range");
    d.SetPosition(2);
    EXPECT_TRUE(d.Eof()) << "the position after the last record is allowed";
    d.First();
    EXPECT_EQ(d.Read("NOME").AsString(), "A") << "names ignore case";
    // From position 0, three Next calls would reach 3, but the cursor stops at EOF, position 2.
    d.Next();
    d.Next();
    d.Next();
    EXPECT_EQ(d.Position(), 2) << "Next stops at the end";
}

TEST(ResultMap, PairsAreTrimmedAndAPairWithoutEqualsNamesBothSides) {
    using P = std::vector<std::pair<std::string, std::string>>;
    // Spaces around names are trimmed, empty pairs between semicolons are skipped, and a lone name
    // like b maps b to b; a blank string gives no pairs.
    EXPECT_EQ(ParseResultMap(" a = x ; b "), (P{{"a", "x"}, {"b", "b"}}));
    EXPECT_EQ(ParseResultMap("id=id;;nome_pais=nome;"), (P{{"id", "id"}, {"nome_pais", "nome"}}));
    EXPECT_TRUE(ParseResultMap("  ").empty());
}

// ---- the call protocol -----------------------------------------------------------------------------

struct CallCase {
    const char* name;
    bool current;    // the entry has a current record {A: "old", B: "keep"}
    bool useControl; // the call names its control
    bool autoInsert;
    bool refuseAppend;
    // What the called screen chooses: one list of column and value pairs per row.
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    // Result map given to CallFrame; the left name is the entry's field and the right one the call
    // data column, so "A=X" fills A from X.
    const char* map;
    // Value the called screen closes with; 0 applies nothing.
    int closeValue;
    std::vector<std::string> wantA; // field A of every record afterwards
    int wantLoaded;                 // OnCalledDataLoaded fired
    int wantIndex;                  // current record afterwards
    const char* wantError;          // shown error ("" none)
};

const std::vector<CallCase>& CallCases() {
    // Example, the first case: with no current record each of the three rows is appended and A
    // filled from X, giving A = 1, 2, 3, three loaded lines and the entry back at record 0. With
    // no control named, a row is appended even after a current record, so A becomes old then 9 and
    // the index 1; a refused append leaves no records, index -1 and the error text.
    static const std::vector<CallCase> cases = {
        {"ThreeRowsNoCurrentAppendThree",
         false,
         true,
         true,
         false,
         {{{"X", "1"}}, {{"X", "2"}}, {{"X", "3"}}},
         "A=X",
         1,
         {"1", "2", "3"},
         3,
         0,
         ""},
        {"OneRowOverwritesTheCurrentRecord",
         true,
         true,
         true,
         false,
         {{{"X", "new"}}},
         " a = x ",
         1,
         {"new"},
         1,
         0,
         ""},
        {"PairWithoutEqualsUsesOneName",
         false,
         true,
         true,
         false,
         {{{"X", "1"}, {"B", "2"}}},
         "a = x ; b",
         1,
         {"1"},
         1,
         0,
         ""},
        {"NoControlAppendsEvenWithACurrentRecord",
         true,
         false,
         true,
         false,
         {{{"X", "9"}}},
         "A=X",
         1,
         {"old", "9"},
         1,
         1,
         ""},
        {"CancelledCloseAppliesNothing",
         true,
         true,
         true,
         false,
         {{{"X", "1"}}},
         "A=X",
         0,
         {"old"},
         0,
         0,
         ""},
        {"WithoutAutoInsertNothingIsApplied",
         true,
         true,
         false,
         false,
         {{{"X", "1"}}},
         "A=X",
         1,
         {"old"},
         0,
         0,
         ""},
        {"EmptyMapAppliesNothing", true, true, true, false, {{{"X", "1"}}}, " ", 1, {"old"}, 0, 0, ""},
        {"MissingSourceColumnIsShown",
         true,
         true,
         true,
         false,
         {{{"X", "1"}}},
         "A=Y",
         1,
         {"old"},
         0,
         0,
         "TXCallData field \"Y\"don´t exists in Sel"},
        {"RefusedAppendIsShown",
         false,
         true,
         true,
         true,
         {{{"X", "1"}}},
         "A=X",
         1,
         {},
         0,
         -1,
         "problema ao inserir linha no DE DETest"},
    };
    return cases;
}

TEST_F(FrameTest, CallProtocolTable) {
    // Each case opens its own caller and closes it at the end, and dialogs are cleared, so
    // records, logs and pending calls do not carry into the next case.
    for (const CallCase& c : CallCases()) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        TTestFrame* caller = OpenCaller();
        ASSERT_NE(caller, nullptr);
        // The frame control only observes the call: its created and closed handlers must each fire
        // once per case, checked in events at the end.
        auto* control = new TXFrameControl(caller);
        std::vector<std::string> events;
        control->OnCallCreated = [&](TXFrameControl&, TFXFrame*, const std::string& id) {
            events.push_back("created " + id);
        };
        control->OnCalledClosed = [&](TXFrameControl&, TFXFrame*) { events.push_back("closed"); };
        TTestCallTarget& entry = *caller->Entry;
        if (c.current) {
            entry.Records.push_back(
                {{"A", TXVariant::FromString("old")}, {"B", TXVariant::FromString("keep")}});
            entry.Index = 0;
        }
        entry.RefuseAppend = c.refuseAppend;

        // Whether the control is passed decides between overwriting the current record and
        // appending; while the called frame is open it is the caller's only child and F9 is
        // pending.
        TFXFrame* called = caller->CallFrame(&entry, "F9", c.useControl ? caller->Edit : nullptr, "TTestSel",
                                             c.map, false, c.autoInsert);
        ASSERT_NE(called, nullptr);
        EXPECT_EQ(called->Caller(), caller);
        EXPECT_EQ(caller->Children(), std::vector<TFXFrame*>{called});
        EXPECT_EQ(called->CallData().Id, "F9");
        EXPECT_EQ(called->CallData().AutoInsert, c.autoInsert);
        EXPECT_EQ(caller->PendingCalls().count("F9"), 1u);
        Choose(called, c.rows, c.closeValue);

        // Field A of every record is collected in order, so an extra or missing record fails the
        // comparison as well as a wrong value.
        std::vector<std::string> a;
        for (size_t i = 0; i < entry.Records.size(); ++i)
            a.push_back(entry.At(static_cast<int>(i), "A"));
        EXPECT_EQ(a, c.wantA);
        int loaded = 0;
        // Only lines starting with "loaded F9" count; rfind with position 0 is a prefix test.
        for (const auto& l : entry.Log)
            loaded += l.rfind("loaded F9", 0) == 0;
        EXPECT_EQ(loaded, c.wantLoaded);
        EXPECT_EQ(entry.Index, c.wantIndex);
        // An overwritten record keeps the fields the map does not name, and the focus goes back to
        // the control the call named.
        if (std::string(c.name) == "OneRowOverwritesTheCurrentRecord") {
            EXPECT_EQ(entry.At(0, "B"), "keep");
            EXPECT_EQ(QApplication::focusWidget(), caller->Edit)
                << "the control gets the focus, not "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                : "none");
        }
        // The lone name b maps column B to field B, so the second column arrives as well as X.
        if (std::string(c.name) == "PairWithoutEqualsUsesOneName") {
            EXPECT_EQ(entry.At(0, "B"), "2");
        }
        // wantError is UTF-8 text, converted with Cp before it is compared with the single error
        // dialog expected.
        if (*c.wantError)
            EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{Cp(c.wantError)});
        else
            EXPECT_TRUE(dialogs.Texts(mtError).empty());
        EXPECT_EQ(events, (std::vector<std::string>{"created F9", "closed"}));
        EXPECT_TRUE(caller->PendingCalls().empty()) << "the call ends with the called frame";
        EXPECT_TRUE(caller->Children().empty());
        // Closing the caller leaves no frame open for the next case.
        caller->Close(0, true);
    }
}

TEST_F(FrameTest, ASecondCallWithThePendingIdOpensNothing) {
    TTestFrame* caller = OpenCaller();
    TFXFrame* first = caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestSel", "A=X", false, true);
    ASSERT_NE(first, nullptr);
    const int frames = main->FrameCount();
    // An id that is already pending gives nullptr and opens no frame, while another id such as F10
    // still opens.
    EXPECT_EQ(caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestSel", "A=X", false, true), nullptr);
    EXPECT_EQ(main->FrameCount(), frames);
    EXPECT_NE(caller->CallFrame(caller->Entry, "F10", caller->Edit, "TTestSel", "A=X", false, true), nullptr)
        << "another id opens";
    // Closing the first call appends a record to the empty entry with A from X, and frees F9 for a
    // new call.
    Choose(first, {{{"X", "7"}}});
    EXPECT_EQ(caller->Entry->At(0, "A"), "7");
    EXPECT_NE(caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestSel", "A=X", false, true), nullptr)
        << "the id is free again once the called frame closed";
}

TEST_F(FrameTest, FailedAndModalOpensLeaveNoCallPending) {
    TTestFrame* caller = OpenCaller();
    // An unknown class and a factory that returns nullptr both fail the call without leaving F9
    // pending.
    EXPECT_EQ(caller->CallFrame(caller->Entry, "F9", caller->Edit, "TNaoExiste", "A=X", false, true),
              nullptr);
    EXPECT_TRUE(caller->PendingCalls().empty());

    RegisterFrameClass({"TTestNone", fkSel, [](QWidget*) -> TFXFrame* { return nullptr; }});
    EXPECT_EQ(caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestNone", "A=X", false, true), nullptr);
    EXPECT_TRUE(caller->PendingCalls().empty());
    UnregisterFrameClass("TTestNone");

    // A modal selection is chosen and closed before OpenFrame returns; its records still arrive.
    bool chosen = false;
    // The timer fires inside the modal loop that an omModal open runs, takes the newest frame,
    // notes that a modal widget is active and chooses two rows; CallFrame then gives nullptr, yet
    // both rows arrive.
    QTimer::singleShot(50, [&] {
        TFXFrame* called = main->Frame(main->FrameCount() - 1);
        chosen = called != caller && QApplication::activeModalWidget() != nullptr;
        Choose(called, {{{"X", "m1"}}, {{"X", "m2"}}});
    });
    EXPECT_EQ(caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestSel", "A=X", false, true, omModal),
              nullptr);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(caller->Entry->Records.size(), 2u);
    EXPECT_EQ(caller->Entry->At(1, "A"), "m2");
    EXPECT_TRUE(caller->PendingCalls().empty());
    EXPECT_NE(caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestSel", "A=X", false, true), nullptr)
        << "the lookup still works";
}

TEST_F(FrameTest, ClosingTheCallerAsksOnceAndClosesTheCalledFrameFirst) {
    TTestFrame* caller = OpenCaller();
    QPointer<TFXFrame> called =
        caller->CallFrame(caller->Entry, "F9", caller->Edit, "TTestSel", "A=X", false, true);
    ASSERT_TRUE(called);
    // The called frame holds a record, so the check after the forced close shows that a close
    // value of 0 hands none of it back.
    called->CallData().Append();
    called->CallData().Write("X", TXVariant::FromString("1"));

    // Answering No to the single confirmation leaves both frames open; the second attempt with Yes
    // releases the called frame first, closed with value 0.
    dialogs.PushAnswer(mbNo);
    EXPECT_FALSE(caller->Close(1, false));
    EXPECT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Text, Cp("Isto fechará todas as telas relacionadas a esta.\r\nConfirma?"));
    EXPECT_FALSE(called->Released());
    EXPECT_FALSE(caller->Released());

    dialogs.PushAnswer(mbYes);
    EXPECT_TRUE(caller->Close(1, false));
    EXPECT_TRUE(called->Released());
    EXPECT_EQ(called->CloseValue(), 0);
    EXPECT_TRUE(caller->Entry->Records.empty()) << "a called frame closed with 0 returns nothing";
    EXPECT_EQ(main->FrameCount(), 0);

    // Without called frames nothing is asked.
    dialogs.Clear();
    // A caller without called frames closes without any confirmation.
    EXPECT_TRUE(OpenCaller()->Close(1, false));
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(FrameTest, CallFromControlFindsTheEntryAndNeedsATabStop) {
    TTestFrame* caller = OpenCaller();
    // Failures come back as the returned text: an unknown class, a control outside any frame and a
    // control the entry does not bind are each named.
    EXPECT_EQ(CallFromControl(caller->Edit, "TNaoExiste", "F9", true, false, "A=X"),
              Cp("Classe TNaoExiste não encontrada"));
    QLineEdit loose;
    EXPECT_EQ(CallFromControl(&loose, "TTestSel", "F9", true, false, "A=X"), Cp("Frame pai não encontrado"));
    auto* unbound = new QLineEdit(caller);
    EXPECT_EQ(CallFromControl(unbound, "TTestSel", "F9", true, false, "A=X"), Cp("DataEntry não encontrado"));

    // No current record and no AutoInsert: nothing happens.
    EXPECT_EQ(CallFromControl(caller->Edit, "TTestSel", "F9", false, false, "A=X"), "");
    EXPECT_TRUE(caller->Children().empty());
    // Not a tab stop: posted, but nothing opens.
    caller->Edit->setFocusPolicy(Qt::ClickFocus);
    // With ClickFocus the edit is no tab stop: the entry is still posted, without validation, and
    // tab stops updated, as the log shows, but no frame opens.
    EXPECT_EQ(CallFromControl(caller->Edit, "TTestSel", "F9", true, false, "A=X"), "");
    EXPECT_TRUE(caller->Children().empty());
    EXPECT_EQ(caller->Entry->Log, (std::vector<std::string>{"post", "tabstops"}));
    caller->Edit->setFocusPolicy(Qt::StrongFocus);
    // The fifth argument reaches the called frame's CallData as MultiSelect; the chosen row then
    // fills field A of the appended record.
    EXPECT_EQ(CallFromControl(caller->Edit, "TTestSel", "F9", true, true, "A=X"), "");
    ASSERT_EQ(caller->Children().size(), 1u);
    EXPECT_TRUE(caller->Children()[0]->CallData().MultiSelect);
    Choose(caller->Children()[0], {{{"X", "5"}}});
    EXPECT_EQ(caller->Entry->At(0, "A"), "5");
}

// ---- containers -------------------------------------------------------------------------------------

TEST_F(FrameTest, ReleaseByContainerKindTellsTheCallerOnce) {
    TTestFrame* caller = OpenCaller();
    int closed = 0;
    auto* control = new TXFrameControl(caller);
    control->OnCalledClosed = [&](TXFrameControl&, TFXFrame*) { ++closed; };
    auto* panel = new QWidget(caller);
    // The panel is put in the caller's layout so it can serve as the container for the omPanel
    // case.
    static_cast<QVBoxLayout*>(caller->layout())->addWidget(panel);

    struct Kind {
        int mode;
        QWidget* container;
        TXContainerKind kind;
    };
    // Each container kind is called and closed once, with the closed counter reset every round.
    for (const Kind& k :
         {Kind{omTab, nullptr, ckTab}, Kind{omWindow, nullptr, ckWindow}, Kind{omPanel, panel, ckPanel}}) {
        SCOPED_TRACE(k.kind);
        closed = 0;
        QPointer<TFXFrame> called = caller->CallFrame(caller->Entry, "F9", nullptr, "TTestSel", "A=X", false,
                                                      true, k.mode, k.container);
        ASSERT_TRUE(called);
        EXPECT_EQ(called->ContainerKind(), k.kind);
        QPointer<QWidget> container = called->Container();
        QPointer<QScrollArea> box = called->ScrollBox();
        ASSERT_TRUE(box);
        const int tabs = main->Pages->count();
        // Closing detaches at once: the closed handler fires, Container() becomes null, a tab is
        // removed or a window hidden straight away, while the frame and its scroll box are only
        // deleted when the main queue is drained.
        EXPECT_TRUE(called->Close(1, false));
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(called->Container(), nullptr);
        if (k.kind == ckTab) {
            EXPECT_EQ(main->Pages->count(), tabs - 1) << "the tab is removed at once";
        }
        if (k.kind == ckWindow) {
            EXPECT_FALSE(container->isVisible());
        }
        TXMainExec::Instance().Drain();
        EXPECT_FALSE(called) << "freed through the queue";
        EXPECT_FALSE(box);
        EXPECT_EQ(container.isNull(), k.kind != ckPanel) << "a panel stays; tab sheets and windows go";
        EXPECT_EQ(closed, 1) << "CalledClosed runs exactly once";
    }
}

TEST_F(FrameTest, ContainersAndFrameControlsAreChecked) {
    // A QPushButton is refused as container: the constructor throws a text naming the widget's
    // class, so no frame is left behind.
    QWidget holder;
    auto* button = new QPushButton(&holder);
    try {
        TTestFrame frame(button);
        ADD_FAILURE() << "a button is no container";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid container QPushButton");
    }

    TTestFrame* frame = OpenCaller();
    auto* first = new TXFrameControl(frame);
    first->setObjectName("FCMain");
    EXPECT_EQ(frame->FrameControl(), first);
    // A TXCadControl in the same frame counts as a second frame control and a frame control whose
    // parent is no frame is refused, each reported in an error dialog, while the first control
    // stays the frame's.
    new TXCadControl(frame);
    QObject plain;
    new TXFrameControl(&plain);
    EXPECT_EQ(dialogs.Texts(mtError),
              (std::vector<std::string>{"There is another TXFrameControl (FCMain) in this TFXFrame",
                                        "Invalid container for TXFrameControl - QObject"}));
    EXPECT_EQ(frame->FrameControl(), first);

    // The caption goes through the frame control and OnFrameCaption.
    first->OnFrameCaption = [](TXFrameControl&, QString& cap) { cap += QStringLiteral(" *"); };
    frame->SetFrameCaption(QStringLiteral("Cultura"));
    EXPECT_EQ(main->Pages->tabText(main->Pages->indexOf(frame->Container())), QStringLiteral("Cultura *"));
}

TEST_F(FrameTest, FrameControlSizesTheWindowThatHoldsTheFrame) {
    // The client width and height on the frame control decide the window size; with the height not
    // resizable, the window's minimum and maximum height are pinned to it and follow later
    // SetClientHeight calls.
    RegisterFrameClass({"TTestSized", fkOther, [](QWidget* c) {
                            auto* f = new TTestFrame(c);
                            auto* fc = new TXFrameControl(f);
                            fc->SetClientHeight(150);
                            fc->SetClientWidth(400);
                            fc->SetResizableHeight(false);
                            return f;
                        }});
    TFXFrame* frame = main->OpenFrame("TTestSized", nullptr, nullptr, nullptr, omWindow);
    ASSERT_NE(frame, nullptr);
    QWidget* window = frame->Container();
    EXPECT_EQ(window->size(), QSize(400, 150)) << "the client size wins over the frame's own";
    EXPECT_EQ(window->minimumHeight(), 150);
    EXPECT_EQ(window->maximumHeight(), 150);
    EXPECT_EQ(window->maximumWidth(), QWIDGETSIZE_MAX) << "the width stays free";
    frame->FrameControl()->SetClientHeight(180);
    EXPECT_EQ(window->maximumHeight(), 180);
    // Making the height resizable again lifts the maximum back to QWIDGETSIZE_MAX.
    frame->FrameControl()->SetResizableHeight(true);
    EXPECT_EQ(window->maximumHeight(), QWIDGETSIZE_MAX);
    frame->Close(0, true);
    UnregisterFrameClass("TTestSized");

    // In a tab the rule leaves the main window alone.
    RegisterFrameClass({"TTestSizedTab", fkOther, [](QWidget* c) {
                            auto* f = new TTestFrame(c);
                            auto* fc = new TXFrameControl(f);
                            fc->SetResizableHeight(false);
                            fc->SetClientHeight(100);
                            return f;
                        }});
    // In a tab neither the main window's size nor its maximum height may change.
    const QSize before = main->size();
    main->OpenFrame("TTestSizedTab", nullptr, nullptr, nullptr, omTab);
    EXPECT_EQ(main->size(), before);
    EXPECT_EQ(main->maximumHeight(), QWIDGETSIZE_MAX);
    UnregisterFrameClass("TTestSizedTab");
}

TEST_F(FrameTest, ClosingTheWindowGoesThroughClose) {
    // Closing the window itself goes through the same confirmation as Close because a called frame
    // is open; on No the close is refused and the window stays visible.
    TTestFrame* caller = OpenCaller(omWindow);
    QPointer<QWidget> window = caller->Container();
    caller->CallFrame(caller->Entry, "F9", nullptr, "TTestSel", "A=X", false, true);
    dialogs.PushAnswer(mbNo);
    window->close();
    EXPECT_TRUE(window->isVisible()) << "the frame refused";
    EXPECT_EQ(dialogs.Calls.size(), 1u);
    dialogs.PushAnswer(mbYes);
    window->close();
    EXPECT_TRUE(caller->Released());
    EXPECT_EQ(main->FrameCount(), 0);
    TXMainExec::Instance().Drain();
    EXPECT_TRUE(window.isNull());
}

// ---- wait, errors, focus --------------------------------------------------------------------------------

TEST_F(FrameTest, DenyEditsNestsUnderOneWaitPanel) {
    RegisterFrameClass({"TTestFirst", fkOther, [](QWidget* c) {
                            // Not ready until the test says so; the frame control names the first control.
                            struct Late : TFXFrame {
                                // FirstControl points at the second edit, so the focus after the
                                // wait must land there and not on the first edit in layout order.
                                explicit Late(QWidget* c) : TFXFrame(c) {
                                    auto* layout = new QVBoxLayout(this);
                                    layout->addWidget(new QLineEdit(this));
                                    Second = new QLineEdit(this);
                                    layout->addWidget(Second);
                                    (new TXFrameControl(this))->FirstControl = Second;
                                    resize(300, 200);
                                }
                                QLineEdit* Second;
                            };
                            return new Late(c);
                        }});
    TFXFrame* frame = main->OpenFrame("TTestFirst", nullptr, nullptr, nullptr, omTab);
    EXPECT_EQ(frame->WaitCount(), 1) << "every frame starts waiting";
    EXPECT_FALSE(frame->isEnabled());
    ASSERT_NE(frame->Wait(), nullptr);
    TFXWait* panel = frame->Wait()->Panel();
    EXPECT_EQ(frame->Wait()->GetText(0), "Aguarde");
    EXPECT_EQ(frame->Wait()->GetText(1), "");
    // The panel starts 120 wide with lines of 108, and centres are compared in tens of pixels to
    // allow for rounding.
    EXPECT_EQ(panel->width(), 120);
    EXPECT_EQ(panel->Line(2)->width(), 108);
    EXPECT_EQ(panel->geometry().center().x() / 10, frame->rect().center().x() / 10) << "centred";
    // DenyEdits nests on the same panel, raising the count to 2, so two AllowEdit calls are needed
    // before the panel goes and the frame is enabled; a third throws.
    frame->DenyEdits();
    EXPECT_EQ(frame->WaitCount(), 2);
    EXPECT_EQ(frame->Wait()->Panel(), panel) << "one panel for every level";
    frame->Wait()->SetText(1, Cp("Gerando placas"));
    frame->Wait()->SetText(2, "Registros: (1) / (3)");
    EXPECT_EQ(frame->Wait()->GetText(1), Cp("Gerando placas"));
    // A stage wider than the panel widens it, within the frame: the text shows whole.
    frame->Wait()->SetText(1, Cp("Carregando Informação do Gabarito."));
    EXPECT_GT(panel->width(), 120);
    EXPECT_GE(panel->Line(1)->width(), panel->Line(1)->sizeHint().width());
    EXPECT_LE(panel->width(), frame->width());
    EXPECT_EQ(panel->geometry().center().x() / 10, frame->rect().center().x() / 10) << "centred again";
    frame->AllowEdit();
    EXPECT_NE(frame->Wait(), nullptr);
    EXPECT_FALSE(frame->isEnabled());
    frame->AllowEdit();
    EXPECT_EQ(frame->Wait(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
    auto* control = frame->FrameControl();
    EXPECT_EQ(QApplication::focusWidget(), control->FirstControl.data())
        << "the first wait ends on FirstControl";
    try {
        frame->AllowEdit();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "AllowEdit out of DenyEdits");
    }
    UnregisterFrameClass("TTestFirst");
}

TEST_F(FrameTest, QueuedErrorsShowOnceAfterTheEventFocusedOnTheFirstControl) {
    // CheckValue and RequireValue only queue their failures: the texts are joined with CR LF and
    // shown as one dialog after the event loop runs, and the focus goes to the first failing
    // control, Edit, not the later one.
    TTestFrame* frame = OpenCaller();
    frame->Other->setFocus();
    EXPECT_FALSE(frame->CheckValue(frame->Edit, false, "Primeiro"));
    EXPECT_TRUE(frame->CheckValue(frame->Other, true, "nada"));
    EXPECT_FALSE(frame->RequireValue(frame->Other, TXVariant::FromInt(0), "Nome"));
    EXPECT_TRUE(dialogs.Calls.empty()) << "nothing before the event returns";
    Pump(50);
    EXPECT_EQ(dialogs.Texts(mtError),
              std::vector<std::string>{"Primeiro\r\nInforme o valor para o campo Nome"});
    EXPECT_EQ(QApplication::focusWidget(), frame->Edit);
    EXPECT_TRUE(frame->PendingError().empty());

    struct Case {
        TXVariant value;
        bool ok;
    };
    // RequireValue refuses null, an unset variant, an empty string and a numeric or currency zero,
    // but accepts blanks, nonzero numbers, any text and 0.5.
    for (const Case& c :
         {Case{TXVariant::Null(), false}, Case{TXVariant(), false}, Case{TXVariant::FromString(""), false},
          Case{TXVariant::FromString("   "), true}, Case{TXVariant::FromInt(0), false},
          Case{TXVariant::FromCurrency(0), false}, Case{TXVariant::FromInt(5), true},
          Case{TXVariant::FromString("x"), true}, Case{TXVariant::FromDouble(0.5), true}})
        EXPECT_EQ(frame->RequireValue(frame->Edit, c.value, "X"), c.ok) << c.value.AsString();
    // Pumping again lets the errors queued by the table show before TearDown.
    Pump(50);
}

TEST_F(FrameTest, TabKeyPostsTheEntriesBeforeMoving) {
    TTestFrame* frame = OpenCaller();
    frame->Edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), frame->Edit);
    // Tab posts the entry with validation and updates tab stops before the focus moves; with
    // RefusePost the same two steps run but Shift+Tab leaves the focus where it was.
    QTest::keyClick(frame->Edit, Qt::Key_Tab);
    EXPECT_EQ(frame->Entry->Log, (std::vector<std::string>{"post validate", "tabstops"}));
    EXPECT_EQ(QApplication::focusWidget(), frame->Other);

    frame->Entry->Log.clear();
    frame->Entry->RefusePost = true;
    QTest::keyClick(frame->Other, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(frame->Entry->Log, (std::vector<std::string>{"post validate", "tabstops"}));
    EXPECT_EQ(QApplication::focusWidget(), frame->Other) << "a refused value keeps the focus";
}

TEST_F(FrameTest, OpenCadFrameSetsTheOperationAndCheckAndFocusShowsAtOnce) {
    // Cad overrides SetCadOp so the test can see the operation OpenCadFrame passes in.
    struct Cad : TTestFrame {
        using TTestFrame::TTestFrame;
        void SetCadOp(int op) override { Op = op; }
        int Op = -1;
    };
    RegisterFrameClass({"TTestCad", fkCad, [](QWidget* c) { return new Cad(c); }});
    // OpenCadFrame opens without a caller and gives nullptr for an unknown class.
    auto* cad = static_cast<Cad*>(OpenCadFrame("TTestCad", 2));
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->Op, 2);
    EXPECT_EQ(cad->Caller(), nullptr);
    EXPECT_EQ(OpenCadFrame("TNaoExiste", 1), nullptr);
    UnregisterFrameClass("TTestCad");

    // Unlike CheckValue, CheckAndFocus shows its error at once and moves the focus, with no pump
    // needed.
    cad->Other->setFocus();
    EXPECT_TRUE(CheckAndFocus(cad->Edit, true, "nada"));
    EXPECT_FALSE(CheckAndFocus(cad->Edit, false, "Valor errado"));
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{"Valor errado"});
    EXPECT_EQ(QApplication::focusWidget(), cad->Edit);
}

TEST_F(FrameTest, BringIntoViewActivatesTheTabOfTheControl) {
    // The second caller opens in its own tab and becomes current; BringIntoView on a control of
    // the first switches back to that tab.
    TTestFrame* first = OpenCaller();
    OpenCaller();
    EXPECT_NE(main->Pages->currentWidget(), first->Container());
    BringIntoView(first->Other);
    EXPECT_EQ(main->Pages->currentWidget(), first->Container());
    EXPECT_EQ(ParentForm(first->Edit, false), nullptr) << "the main window counts only when asked";
    EXPECT_EQ(ParentForm(first->Edit, true), main.get());
    EXPECT_EQ(ParentFrame(first->Edit), first);
}

} // namespace

int main(int argc, char** argv) {
    // Each run gets a fresh temporary directory as its home, and the offscreen platform unless one
    // is already set, since setenv's last argument 0 keeps an existing value.
    QTemporaryDir home;
    setenv("SARVOLENTIS_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Tests open and close windows, so closing the last one must not quit the application.
    app.setQuitOnLastWindowClosed(false);
    // A fallback scripted dialog service covers dialogs raised outside a fixture's own scope, so
    // no test blocks on a real dialog.
    TXScriptedDialogs fallback;
    TXDialogServiceScope scope(fallback);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
