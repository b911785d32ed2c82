/*
 * Tests the dialog layer: the Portuguese titles and button captions, the scripted service that
 * records every call and hands out queued answers, scopes that swap the active service, and the
 * real Qt message box and file dialogs. The Qt tests call blocking dialogs, so WhenModal is set up
 * first. It then acts from a timer inside the dialog's own event loop, inspecting and answering
 * the modal widget.
 */
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs handle on the modal dialog until it reports done; after about 5 s the dialog is closed so a
// failing test never hangs.
void WhenModal(std::function<bool(QWidget*)> handle, int triesLeft = 500) {
    // Every 10 ms it looks for the active modal widget. If none is shown yet or handle returns
    // false, it schedules itself again with one try fewer, so 500 tries give about 5 s. With no
    // modal widget left at the end, it stops without a failure.
    QTimer::singleShot(10, [handle, triesLeft] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && handle(w))
            return;
        if (triesLeft > 0) {
            WhenModal(handle, triesLeft - 1);
        } else if (w) {
            ADD_FAILURE() << "dialog not handled";
            w->close();
        }
    });
}

} // namespace

TEST(Dialogs, TitlesAndCaptions) {
    EXPECT_EQ(DialogTitle(mtWarning), "Aviso");
    EXPECT_EQ(DialogTitle(mtError), "Erro");
    // The accented titles are compared as QStrings after ToQString, not as raw bytes.
    EXPECT_EQ(ToQString(DialogTitle(mtInformation)), QString::fromUtf8("Informação"));
    EXPECT_EQ(ToQString(DialogTitle(mtConfirmation)), QString::fromUtf8("Confirmação"));
    const std::pair<TXMsgDlgBtn, const char*> captions[] = {
        {mbYes, "&Sim"},       {mbNo, "&Não"},         {mbCancel, "&Cancelar"}, {mbAbort, "&Abortar"},
        {mbRetry, "&Repetir"}, {mbIgnore, "&Ignorar"}, {mbAll, "&Todos"},       {mbHelp, "A&juda"},
    };
    for (const auto& [b, text] : captions)
        EXPECT_EQ(ToQString(ButtonCaption(b)), QString::fromUtf8(text)) << text;
}

TEST(Dialogs, ScriptedServiceRecordsMessagesAndAnswersQuestions) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope use(dialogs);
    ShowError("falhou");
    ShowWarning("cuidado");
    ShowInfo("pronto");
    // The next questions take the answers in order: mbNo makes Confirm return false, and mbRetry
    // answers AskPT.
    dialogs.PushAnswer(mbNo);
    dialogs.PushAnswer(mbRetry);
    EXPECT_FALSE(Confirm("Continua?"));
    EXPECT_EQ(AskPT("De novo?", mtWarning, Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore), mbAbort), mbRetry);

    // Three messages and two questions; Confirm asks with Yes and No, with Yes as the default.
    ASSERT_EQ(dialogs.Calls.size(), 5u);
    EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkMessage);
    EXPECT_EQ(dialogs.Calls[0].Title, "Erro");
    EXPECT_EQ(dialogs.Calls[0].Text, "falhou");
    EXPECT_EQ(dialogs.Calls[1].Title, "Aviso");
    EXPECT_EQ(dialogs.Calls[2].Title, DialogTitle(mtInformation));
    EXPECT_EQ(dialogs.Calls[3].Kind, TXScriptedDialogs::dkAsk);
    EXPECT_EQ(dialogs.Calls[3].Title, DialogTitle(mtConfirmation));
    EXPECT_EQ(dialogs.Calls[3].Buttons, mbYesNo);
    EXPECT_EQ(dialogs.Calls[3].Default, mbYes);
    EXPECT_EQ(dialogs.Calls[4].Type, mtWarning);
    EXPECT_EQ(dialogs.Texts(mtError), (std::vector<std::string>{"falhou"}));
    EXPECT_EQ(dialogs.Unanswered, 0);
}

// With no queued answer, a question returns its default and adds to Unanswered; passing true to
// Confirm makes No the default. A queued answer overrides the default.
TEST(Dialogs, ConfirmDefaultsAndUnansweredQuestions) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope use(dialogs);
    EXPECT_TRUE(Confirm("Sim por padrão?"));        // unanswered: the default, Yes
    EXPECT_FALSE(Confirm("Não por padrão?", true)); // default and focus on No
    EXPECT_EQ(dialogs.Calls[1].Default, mbNo);
    EXPECT_EQ(dialogs.Unanswered, 2);
    dialogs.PushAnswer(mbYes);
    EXPECT_TRUE(Confirm("x", true));
}

TEST(Dialogs, CheckOrErrorShowsOnlyOnFailure) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope use(dialogs);
    EXPECT_TRUE(CheckOrError(true, "nunca"));
    EXPECT_FALSE(CheckOrError(false, "Informe o valor"));
    EXPECT_EQ(dialogs.Texts(mtError), (std::vector<std::string>{"Informe o valor"}));
}

// Queued paths answer file choices in order, and an empty path reads as cancelled. A choice with
// nothing queued also returns empty and counts as unanswered. StartResult is what StartProgram
// returns.
TEST(Dialogs, ScriptedFileChoicesAndProgramStart) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope use(dialogs);
    dialogs.PushPath("/tmp/a.mdb");
    dialogs.PushPath("");
    EXPECT_EQ(OpenFileDialog("Abrir", "Arquivo MS Access (*.mdb)|*.mdb", "/tmp"), "/tmp/a.mdb");
    EXPECT_EQ(SaveFileDialog("Salvar", "Arquivo CSV (*.csv)|*.csv"), ""); // cancelled
    EXPECT_EQ(ChooseFolderDialog("Pasta"), "");                           // nothing queued
    dialogs.StartResult = false;
    EXPECT_FALSE(StartProgram("/opt/setup", {"/S"}));
    ASSERT_EQ(dialogs.Calls.size(), 4u);
    EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkOpen);
    EXPECT_EQ(dialogs.Calls[0].Text, "Arquivo MS Access (*.mdb)|*.mdb");
    EXPECT_EQ(dialogs.Calls[0].Initial, "/tmp");
    EXPECT_EQ(dialogs.Calls[1].Kind, TXScriptedDialogs::dkSave);
    EXPECT_EQ(dialogs.Calls[2].Kind, TXScriptedDialogs::dkFolder);
    EXPECT_EQ(dialogs.Calls[3].Kind, TXScriptedDialogs::dkStart);
    EXPECT_EQ(dialogs.Calls[3].Text, "/opt/setup");
    EXPECT_EQ(dialogs.Calls[3].Args, (std::vector<std::string>{"/S"}));
    EXPECT_EQ(dialogs.Unanswered, 1);
}

TEST(Dialogs, ScopesNestAndRestore) {
    TXScriptedDialogs outer, inner;
    {
        TXDialogServiceScope a(outer);
        {
            TXDialogServiceScope b(inner);
            ShowInfo("inner");
        }
        ShowInfo("outer");
    }
    EXPECT_EQ(inner.Texts(mtInformation), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(outer.Texts(mtInformation), (std::vector<std::string>{"outer"}));
    // With every scope gone, the active service is the Qt one again.
    EXPECT_NE(dynamic_cast<TXQtDialogs*>(&Dialogs()), nullptr);
}

TEST(Dialogs, QtMessageBoxShowsPortugueseCaptionsAndDefault) {
    QString title, text;
    QStringList buttons;
    QString defaultText;
    // Registered before Ask, which blocks. The handler waits until the box is visible, records
    // what it shows, then clicks the No button.
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible())
            return false;
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8("&Não"))
                b->click();
        return true;
    });
    TXQtDialogs qt;
    // The accented letters go in as single bytes and must appear in the box as the text expected
    // below.
    const TXMsgDlgBtn answer =
        qt.Ask("Deseja fechar a aplica\xE7\xE3o?", mtConfirmation, mbYesNoCancel, mbNo);
    EXPECT_EQ(answer, mbNo);
    EXPECT_EQ(title, QString::fromUtf8("Confirmação"));
    EXPECT_EQ(text, QString::fromUtf8("Deseja fechar a aplicação?"));
    // Sorting makes the check independent of the box's button layout.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Cancelar", QString::fromUtf8("&Não"), "&Sim"}));
    EXPECT_EQ(defaultText, QString::fromUtf8("&Não"));
}

// Closing the box without a button answers Cancel when Cancel is offered, and No when it is not.
TEST(Dialogs, QtMessageBoxClosedAnswersCancelOrNo) {
    TXQtDialogs qt;
    auto close = [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr && w->close(); };
    WhenModal(close);
    EXPECT_EQ(qt.Ask("?", mtConfirmation, mbYesNoCancel, mbYes), mbCancel);
    WhenModal(close);
    EXPECT_EQ(qt.Ask("?", mtConfirmation, mbYesNo, mbYes), mbNo);
}

TEST(Dialogs, QtOpenDialogUsesTheFilterInBothCases) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("MODELO.MDB");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList filters;
    WhenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (dlg == nullptr || !dlg->isVisible())
            return false;
        filters = dlg->nameFilters();
        // selectFile leaves a focused name field alone, so type the name as a user would.
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr)
            return false;
        name->setText(file);
        static_cast<QDialog*>(dlg)->accept();
        // True only once the dialog has closed; otherwise WhenModal tries again on the next tick.
        return !dlg->isVisible();
    });
    TXQtDialogs qt;
    // The filter string holds label|pattern pairs; each becomes a Qt name filter, and *.mdb gains
    // *.MDB so files match in both cases.
    const std::string chosen = qt.OpenFileName("Abrir", "Arquivo MS Access (*.mdb)|*.mdb|Todos|*.*",
                                               QFile::encodeName(dir.path()).toStdString());
    // QFile::encodeName gives the path in the file system's byte encoding.
    EXPECT_EQ(chosen, QFile::encodeName(file).toStdString());
    EXPECT_EQ(filters, (QStringList{"Arquivo MS Access (*.mdb *.MDB)", "Todos (*.*)"}));
}

// Whatever the desktop's language: the Qt dialog with Portuguese captions and buttons, and Qt's own
// texts (lists, menus, tips) from its Brazilian Portuguese translation.
TEST(Dialogs, QtFileDialogsSpeakPortuguese) {
    ASSERT_TRUE(TXQtDialogs::InstallQtTranslations()) << "qt6-translations-l10n is installed by scripts/deps";
    // A translated Back shows that Qt's own texts now come from the loaded Portuguese translation.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Back"), QStringLiteral("Back"));
    struct Case {
        std::function<std::string(TXQtDialogs&)> run;
        QString accept;
        QString name;
    };
    const std::vector<Case> cases = {
        {[](TXQtDialogs& q) { return q.OpenFileName("Abrir", "Todos|*.*", {}); }, "&Abrir",
         "Nome do arquivo:"},
        {[](TXQtDialogs& q) { return q.SaveFileName("Salvar", "Todos|*.*", {}); }, "&Salvar",
         "Nome do arquivo:"},
        {[](TXQtDialogs& q) { return q.ChooseFolder("Pasta", {}); }, "&Escolher", "Pasta:"},
    };
    for (const Case& c : cases) {
        QStringList buttons;
        QString name;
        bool native = true;
        WhenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (dlg == nullptr || !dlg->isVisible())
                return false;
            // The test requires DontUseNativeDialog, so the widget dialog with these captions is
            // the one used.
            native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
            name = dlg->labelText(QFileDialog::FileName);
            // Only visible buttons with text count, which leaves hidden and icon-only buttons out.
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->isVisible() && !b->text().isEmpty())
                    buttons << b->text();
            // Rejecting cancels, so each call must return an empty string.
            dlg->reject();
            return true;
        });
        TXQtDialogs qt;
        EXPECT_EQ(c.run(qt), "");
        EXPECT_FALSE(native);
        EXPECT_EQ(name, c.name);
        QStringList expected{c.accept, "&Cancelar"};
        expected.sort();
        buttons.sort();
        EXPECT_EQ(buttons, expected);
    }
}
