// The file screen for exchange files with the scripted dialogs: the name rule, the refusals, the confirm
// button's state and the close values.

#include "UExchangeFixture.h"
#include "support/UTestMain.h"
#include "support/UWaitFor.h"

#include "exchange/UFMDBFile.h"
#include "exchange/UXUserFileName.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Fixture that opens the exchange-file screen inside a panel of a shown window and reads its
// parameters back.
class MDBFileScreen : public ExchangeTest {
protected:
    // Parameters are set before the window is shown, because the frame reads them once the current
    // event finishes.
    TFMDBFile* Open(const char* operacao, const char* caption = nullptr, const char* confirm = nullptr) {
        auto* frame = new TFMDBFile(mPanel);
        frame->Params().ValueOf("operacao").SetString(operacao);
        if (caption)
            frame->Params().ValueOf("FrameCaption").SetString(Utf8ToCp1252(caption));
        if (confirm)
            frame->Params().ValueOf("bconfirm").SetString(confirm);
        mWindow.show();
        // the frame shows itself (and takes its parameters) once the current event is done
        EXPECT_TRUE(WaitFor([frame] { return frame->isVisible(); }));
        // isEnabledTo checks enablement only up to mWindow, so it ignores whether widgets above
        // the window are enabled.
        EXPECT_TRUE(frame->FileButton()->isEnabledTo(&mWindow)) << "still waiting";
        return frame;
    }
    static std::string Param(TFMDBFile* f, const char* name) {
        const TXDataListValue* v = f->Params().Find(name);
        // A missing parameter reads as an empty string, so tests can compare against "" without a
        // null check.
        return v ? v->AsString() : std::string();
    }
    // a panel in a window: closing the screen frees the screen, not the window
    QWidget mWindow;
    // mWindow is declared first, so it is constructed before mPanel's initializer uses its
    // address; when mWindow is destroyed it deletes the panel as its child.
    QWidget* mPanel = new QWidget(&mWindow);
};

TEST_F(MDBFileScreen, SaveTakesANewNameUpperCasedInItsFolderAndConfirmsWithOne) {
    std::filesystem::create_directory(Path("campo baixo"));
    TFMDBFile* f = Open("SAVE", "Exportar Modelo", "Exportar");
    EXPECT_EQ(f->ConfirmButton()->text().remove(QLatin1Char('&')), QStringLiteral("Exportar"));
    EXPECT_FALSE(f->ConfirmButton()->isEnabled());

    // An empty path stands for a cancelled dialog; the call is still recorded, which is why two
    // calls are expected later.
    Dialogs.PushPath(""); // cancelled: nothing changes
    f->FileButton()->click();
    EXPECT_FALSE(f->ConfirmButton()->isEnabled());

    // The chosen name "modelo 1" becomes "MODELO 1.MDB": only the file name is upper-cased and
    // given the extension, and the folder with its space is kept as typed.
    Dialogs.PushPath(Path("campo baixo/modelo 1"));
    f->FileButton()->click();
    ASSERT_EQ(Dialogs.Calls.size(), 2u);
    EXPECT_EQ(Dialogs.Calls[1].Kind, TXScriptedDialogs::dkSave);
    EXPECT_EQ(Dialogs.Calls[1].Title, "Exportar Modelo");
    EXPECT_EQ(Dialogs.Calls[1].Text, "Arquivo MS Access (*.mdb)|*.mdb");
    EXPECT_TRUE(Errors().empty());
    const std::string want = Path("campo baixo/MODELO 1.MDB");
    EXPECT_EQ(f->FileEdit()->text().toStdString(), want);
    EXPECT_TRUE(f->ConfirmButton()->isEnabled());
    EXPECT_EQ(Param(f, "filename"), want);

    // Return sent to the frame confirms once a file is accepted, closing with value 1 and keeping
    // the filename parameter.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &enter);
    EXPECT_EQ(f->CloseValue(), 1);
    EXPECT_EQ(Param(f, "filename"), want);
}

TEST_F(MDBFileScreen, EscapeClosesWithZeroAndEnterDoesNothingUntilAFileIsAccepted) {
    TFMDBFile* f = Open("LOAD");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Before a file is accepted, Return neither closes the frame nor changes the close value from
    // 0.
    QCoreApplication::sendEvent(f, &enter);
    EXPECT_EQ(f->CloseValue(), 0);
    EXPECT_TRUE(f->isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &esc);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->CloseValue(), 0);
}

TEST_F(MDBFileScreen, RefusalsKeepTheConfirmButtonDisabled) {
    WriteBytes(Path("EXISTE.MDB"), "x");
    // Each case pairs an operation, the chosen path and the one refusal it must produce.
    struct Case {
        const char* operacao;
        std::string chosen;
        const char* refusal;
    } cases[] = {
        {"SAVE", Path("existe"), "o Arquivo informado já existe.\r\nNão pode ser sobrescrito."},
        {"expo", Path("EXISTE.mdb"), "o Arquivo informado já existe.\r\nNão pode ser sobrescrito."},
        {"LOAD", Path("FALTA.MDB"),
         "Arquivo informado não foi encontrado.\r\nFavor informar o banco de dados."},
        {"LOAD", Path("existe.mdb"),
         "Arquivo informado não foi encontrado.\r\nFavor informar o banco de dados."},
    };
    for (const auto& c : cases) {
        // Clearing the dialogs before each case leaves Errors() holding only that case's refusal.
        Dialogs.Clear();
        TFMDBFile* f = Open(c.operacao);
        Dialogs.PushPath(c.chosen);
        f->FileButton()->click();
        EXPECT_EQ(Errors(), std::vector<std::string>{c.refusal}) << c.operacao << " " << c.chosen;
        EXPECT_FALSE(f->ConfirmButton()->isEnabled()) << c.chosen;
        EXPECT_EQ(Param(f, "filename"), "");
        // Closing through the close button also gives close value 0.
        f->CloseButton()->click();
        EXPECT_EQ(f->CloseValue(), 0);
    }
}

TEST_F(MDBFileScreen, LoadKeepsAnExistingNameExactlyAndRechecksOnConfirm) {
    WriteBytes(Path("campo.mdb"), "x");
    TFMDBFile* f = Open("LOAD");
    Dialogs.PushPath(Path("campo.mdb"));
    f->FileButton()->click();
    EXPECT_EQ(Dialogs.Calls.at(0).Kind, TXScriptedDialogs::dkOpen);
    EXPECT_TRUE(f->ConfirmButton()->isEnabled());
    EXPECT_EQ(Param(f, "filename"), Path("campo.mdb"));
    // gone before confirming: refused, the screen stays
    std::filesystem::remove(Path("campo.mdb"));
    f->ConfirmButton()->click();
    EXPECT_EQ(f->CloseValue(), 0);
    EXPECT_FALSE(f->ConfirmButton()->isEnabled());
    EXPECT_EQ(Errors().size(), 1u);
}

// Only the last path part is upper-cased and given the extension: a dot in a folder name is kept,
// an existing .mdb is replaced by the upper-case form, another extension is kept with .MDB added
// after it, and ç is left as it is.
TEST(UserFileName, OnlyTheFileNameIsUpperCasedAndGetsItsExtension) {
    struct Case {
        const char* chosen;
        const char* name;
    } cases[] = {
        {"/home/ana/campo/plantio", "/home/ana/campo/PLANTIO.MDB"},
        {"/home/ana/campo/plantio.mdb", "/home/ana/campo/PLANTIO.MDB"},
        {"/home/ana/Campo.v2/lista", "/home/ana/Campo.v2/LISTA.MDB"},
        {"relativo ç", "RELATIVO ç.MDB"},
        {"/x/a.csv", "/x/A.CSV.MDB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserNewFileName(c.chosen, ".MDB"), c.name) << c.chosen;
}

} // namespace

int main(int argc, char** argv) {
    // Runs every test in the file under a QApplication, which the widgets need.
    return RunQtTests<QApplication>(argc, argv);
}
