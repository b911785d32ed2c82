/*
 * Routes every message box, question, file or folder choice and program start through one
 * replaceable TXDialogService. Dialogs() returns the service set by SetDialogService or, when none
 * is set, a built-in TXQtDialogs. TXQtDialogs shows Qt message boxes and Qt's own file dialogs
 * with Portuguese captions, and falls back to stderr or empty results when the application has no
 * widgets. TXScriptedDialogs shows nothing: it records each call in Calls, answers from the
 * Answers and Paths queues, and counts the calls it had no answer for.
 */
#include "foundation/UXDialogs.h"

#include "foundation/UXQtText.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTranslator>

#include <cstdio>

namespace {

// Null means the built-in Qt service is used.
TXDialogService* gService = nullptr;

bool HaveWidgets() {
    // A QCoreApplication without widgets, or no application object at all, gives false, and then
    // no window is created.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* DialogParent() {
    return QApplication::activeWindow();
}

QString NativeToQString(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string QStringToNative(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// "Desc (*.mdb)|*.mdb|Todos|*.*" -> "Desc (*.mdb *.MDB);;Todos (*.*)". Both cases of each pattern,
// since names chosen here are upper-cased and the file system is case-sensitive.
QString QtFilter(const std::string& filter) {
    // The filter alternates labels and pattern lists, and a trailing label without patterns is
    // dropped by the loop condition. For "Desc (*.mdb)|*.mdb" the label loses its own
    // parenthesised part and becomes "Desc". The patterns become *.mdb and *.MDB, with the
    // lower-case copy skipped as a duplicate.
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        if (label.endsWith(QLatin1Char(')'))) {
            const qsizetype open = label.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                label = label.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            for (const QString& v : {t, t.toLower(), t.toUpper()})
                if (!patterns.contains(v))
                    patterns << v;
        }
        out << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QMessageBox::ButtonRole RoleOf(TXMsgDlgBtn b) {
    switch (b) {
    case mbYes:
    case mbAll:
        return QMessageBox::YesRole;
    case mbNo:
        return QMessageBox::NoRole;
    case mbCancel:
    case mbAbort:
        return QMessageBox::RejectRole;
    case mbHelp:
        return QMessageBox::HelpRole;
    default:
        // OK, Retry, Ignore and any other button accept the box.
        return QMessageBox::AcceptRole;
    }
}

QMessageBox::Icon IconOf(TXMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::Question;
    }
}

TXMsgDlgBtn CloseAnswer(TXMsgDlgButtons buttons, TXMsgDlgBtn defaultButton) {
    // The answer when the box is closed without pressing a button: Cancel if it was offered, else
    // No, else the default.
    if (buttons & Btn(mbCancel))
        return mbCancel;
    if (buttons & Btn(mbNo))
        return mbNo;
    return defaultButton;
}

} // namespace

std::string DialogTitle(TXMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return "Aviso";
    case mtError:
        return "Erro";
    case mtInformation:
        return "Informa\xE7\xE3o";
    default:
        return "Confirma\xE7\xE3o";
    }
}

std::string ButtonCaption(TXMsgDlgBtn button) {
    switch (button) {
    case mbYes:
        return "&Sim";
    case mbNo:
        return "&N\xE3o";
    case mbOK:
        return "OK";
    case mbCancel:
        return "&Cancelar";
    case mbAbort:
        return "&Abortar";
    case mbRetry:
        return "&Repetir";
    case mbIgnore:
        return "&Ignorar";
    case mbAll:
        return "&Todos";
    default:
        return "A&juda";
    }
}

TXDialogService& Dialogs() {
    static TXQtDialogs qtDialogs;
    // The Qt service is built on the first call and lives until the program ends; a service that
    // has been set takes its place.
    return gService ? *gService : qtDialogs;
}

TXDialogService* SetDialogService(TXDialogService* service) {
    // The previous service is returned so a caller can put it back afterwards.
    TXDialogService* previous = gService;
    gService = service;
    return previous;
}

void ShowError(const std::string& text) {
    Dialogs().Message(mtError, text);
}

void ShowWarning(const std::string& text) {
    Dialogs().Message(mtWarning, text);
}

void ShowInfo(const std::string& text) {
    Dialogs().Message(mtInformation, text);
}

TXMsgDlgBtn AskPT(const std::string& text, TXMsgDlgType kind, TXMsgDlgButtons buttons,
                  TXMsgDlgBtn defaultButton) {
    return Dialogs().Ask(text, kind, buttons, defaultButton);
}

bool Confirm(const std::string& text, bool defaultNo) {
    // Without widgets Ask returns the default, so Confirm then gives false when defaultNo is set
    // and true otherwise.
    return Dialogs().Ask(text, mtConfirmation, mbYesNo, defaultNo ? mbNo : mbYes) == mbYes;
}

bool CheckOrError(bool condition, const std::string& message) {
    if (!condition)
        ShowError(message);
    // Returns the condition so a caller can test and report in one expression.
    return condition;
}

std::string OpenFileDialog(const std::string& title, const std::string& filter,
                           const std::string& initialPath) {
    return Dialogs().OpenFileName(title, filter, initialPath);
}

std::string SaveFileDialog(const std::string& title, const std::string& filter,
                           const std::string& initialPath) {
    return Dialogs().SaveFileName(title, filter, initialPath);
}

std::string ChooseFolderDialog(const std::string& title, const std::string& initialPath) {
    return Dialogs().ChooseFolder(title, initialPath);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    return Dialogs().StartProgram(program, args);
}

// ---- Qt dialogs ---------------------------------------------------------------------------------

void TXQtDialogs::Message(TXMsgDlgType kind, const std::string& text) {
    Ask(text, kind, Btn(mbOK), mbOK);
}

TXMsgDlgBtn TXQtDialogs::Ask(const std::string& text, TXMsgDlgType kind, TXMsgDlgButtons buttons,
                             TXMsgDlgBtn defaultButton) {
    if (!HaveWidgets()) {
        // A program without windows (tools) still gets the text somewhere.
        std::fprintf(stderr, "%s: %s\n", DialogTitle(kind).c_str(), text.c_str());
        // The default button stands in for the user's answer here.
        return defaultButton;
    }
    if (buttons == 0)
        buttons = Btn(mbOK);
    QMessageBox box(IconOf(kind), ToQString(DialogTitle(kind)), ToQString(text), QMessageBox::NoButton,
                    DialogParent());
    // Buttons are indexed by their enum value; a default that is not among the offered buttons
    // leaves no button preset as default.
    QPushButton* pushed[mbHelp + 1] = {};
    for (int b = mbYes; b <= mbHelp; ++b) {
        if (buttons & Btn(static_cast<TXMsgDlgBtn>(b))) {
            const auto btn = static_cast<TXMsgDlgBtn>(b);
            pushed[b] = box.addButton(ToQString(ButtonCaption(btn)), RoleOf(btn));
        }
    }
    if (pushed[defaultButton])
        box.setDefaultButton(pushed[defaultButton]);
    box.exec();
    // The clicked button is matched against the added buttons; no match, as after Escape or
    // closing the window, falls back to CloseAnswer.
    QAbstractButton* clicked = box.clickedButton();
    for (int b = mbYes; b <= mbHelp; ++b)
        if (pushed[b] != nullptr && pushed[b] == clicked)
            return static_cast<TXMsgDlgBtn>(b);
    return CloseAnswer(buttons, defaultButton);
}

bool TXQtDialogs::InstallQtTranslations() {
    // The translator is loaded only once; a failed load deletes it and leaves the pointer null, so
    // a later call tries again.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    // Parented to the application object, so it lives as long as the application does.
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

void TXQtDialogs::PrepareFileDialog(QFileDialog& dialog, TXFileMode mode) {
    // Qt's own dialog is used so that the label texts set below are shown.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(mode == fmOpen   ? QFileDialog::ExistingFile
                       : mode == fmSave ? QFileDialog::AnyFile
                                        : QFileDialog::Directory);
    dialog.setAcceptMode(mode == fmSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (mode == fmFolder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Examinar:"));
    dialog.setLabelText(QFileDialog::FileName,
                        mode == fmFolder ? QStringLiteral("Pasta:") : QStringLiteral("Nome do arquivo:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, mode == fmOpen   ? QStringLiteral("&Abrir")
                                             : mode == fmSave ? QStringLiteral("&Salvar")
                                                              : QStringLiteral("&Escolher"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("&Cancelar"));
}

namespace {

std::string RunFileDialog(TXQtDialogs::TXFileMode mode, const std::string& title, const std::string& filter,
                          const std::string& initialPath) {
    QFileDialog dialog(DialogParent(), ToQString(title), NativeToQString(initialPath));
    TXQtDialogs::PrepareFileDialog(dialog, mode);
    // Folder mode shows directories only and takes no name filter.
    if (mode != TXQtDialogs::fmFolder)
        dialog.setNameFilter(QtFilter(filter));
    // The callers confirm or refuse an existing file with their own messages.
    if (mode == TXQtDialogs::fmSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancel or an empty selection gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QStringToNative(dialog.selectedFiles().constFirst());
}

} // namespace

std::string TXQtDialogs::OpenFileName(const std::string& title, const std::string& filter,
                                      const std::string& initialPath) {
    return HaveWidgets() ? RunFileDialog(fmOpen, title, filter, initialPath) : std::string();
}

std::string TXQtDialogs::SaveFileName(const std::string& title, const std::string& filter,
                                      const std::string& initialPath) {
    return HaveWidgets() ? RunFileDialog(fmSave, title, filter, initialPath) : std::string();
}

std::string TXQtDialogs::ChooseFolder(const std::string& title, const std::string& initialPath) {
    return HaveWidgets() ? RunFileDialog(fmFolder, title, {}, initialPath) : std::string();
}

bool TXQtDialogs::StartProgram(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args)
        list << NativeToQString(a);
    // The program runs detached from this process; the result tells only whether it could be
    // started.
    return QProcess::startDetached(NativeToQString(program), list);
}

// ---- scripted dialogs ---------------------------------------------------------------------------

void TXScriptedDialogs::Message(TXMsgDlgType kind, const std::string& text) {
    TXCall c;
    c.Kind = dkMessage;
    c.Type = kind;
    c.Title = DialogTitle(kind);
    c.Text = text;
    c.Buttons = Btn(mbOK);
    // A message consumes no queued answer; only Ask does.
    c.Default = mbOK;
    Calls.push_back(std::move(c));
}

TXMsgDlgBtn TXScriptedDialogs::Ask(const std::string& text, TXMsgDlgType kind, TXMsgDlgButtons buttons,
                                   TXMsgDlgBtn defaultButton) {
    TXCall c;
    c.Kind = dkAsk;
    c.Type = kind;
    c.Title = DialogTitle(kind);
    c.Text = text;
    c.Buttons = buttons;
    c.Default = defaultButton;
    Calls.push_back(std::move(c));
    // With no scripted answer left, the call still returns the default button and is counted as
    // unanswered.
    if (Answers.empty()) {
        ++Unanswered;
        return defaultButton;
    }
    const TXMsgDlgBtn answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::string TXScriptedDialogs::NextPath(TXKind kind, const std::string& title, const std::string& filter,
                                        const std::string& initialPath) {
    TXCall c;
    c.Kind = kind;
    c.Title = title;
    c.Text = filter;
    // The filter is kept in Text; Texts() skips these calls because it looks only at message and
    // question calls.
    c.Initial = initialPath;
    Calls.push_back(std::move(c));
    if (Paths.empty()) {
        ++Unanswered;
        // A missing path returns an empty string, as a cancelled dialog would.
        return {};
    }
    std::string path = Paths.front();
    Paths.pop_front();
    return path;
}

std::string TXScriptedDialogs::OpenFileName(const std::string& title, const std::string& filter,
                                            const std::string& initialPath) {
    return NextPath(dkOpen, title, filter, initialPath);
}

std::string TXScriptedDialogs::SaveFileName(const std::string& title, const std::string& filter,
                                            const std::string& initialPath) {
    return NextPath(dkSave, title, filter, initialPath);
}

std::string TXScriptedDialogs::ChooseFolder(const std::string& title, const std::string& initialPath) {
    return NextPath(dkFolder, title, {}, initialPath);
}

bool TXScriptedDialogs::StartProgram(const std::string& program, const std::vector<std::string>& args) {
    TXCall c;
    c.Kind = dkStart;
    c.Text = program;
    c.Args = args;
    Calls.push_back(std::move(c));
    // The call is only recorded; nothing is started, and StartResult decides the answer.
    return StartResult;
}

std::vector<std::string> TXScriptedDialogs::Texts(TXMsgDlgType type) const {
    std::vector<std::string> out;
    for (const auto& c : Calls)
        if ((c.Kind == dkMessage || c.Kind == dkAsk) && c.Type == type)
            out.push_back(c.Text);
    return out;
}

void TXScriptedDialogs::Clear() {
    Calls.clear();
    Answers.clear();
    Paths.clear();
    // StartResult keeps its value across Clear.
    Unanswered = 0;
}
