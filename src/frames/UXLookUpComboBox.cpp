/*
 * Combo box of (id, name) items loaded by a select that a session runs under the id from SelectId;
 * mItems stays parallel to the shown texts. The session calls Notify: seReady starts Load in list
 * mode, and seSelect for this id hands the records to ListArrived, which refills from the "id" and
 * "nome" columns, raises OnSQLSelect and ListLoaded, and chooses the held value again. In typing
 * mode each key after a change restarts a one-second timer that reloads with the typed text as a
 * pattern and shows the result in a completer popup. SetValue chooses by id and can ask
 * OnNameNeeded for the name of an unknown id.
 */
#include "frames/UXLookUpComboBox.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXEditControllerXLookUpComboBox.h"
#include "shell/UFXFrame.h"
#include "sql/UXSQLRecordList.h"
#include "sql/UXSQLStruct.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace {

class TItemDelegate : public QStyledItemDelegate {
public:
    // The height is held by reference, so SetItemHeight changes every row without a new delegate.
    TItemDelegate(int& height, QObject* parent) : QStyledItemDelegate(parent), mHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), mHeight);
    }

private:
    int& mHeight;
};

// Raises an event at most once at a time.
class TReentryGuard {
public:
    // The flag stays set for the guard's lifetime and is cleared on any exit, exceptions included.
    explicit TReentryGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~TReentryGuard() { mFlag = false; }
    TReentryGuard(const TReentryGuard&) = delete;
    TReentryGuard& operator=(const TReentryGuard&) = delete;

private:
    bool& mFlag;
};

} // namespace

TXLookUpComboBox::TXLookUpComboBox(QWidget* parent)
    : QComboBox(parent), mTimer(new QTimer(this)), mButton(new QToolButton(parent)) {
    // Data entries bind the box by id.
    TXEditControllerXLookUpComboBox::Register();
    setMaxVisibleItems(20);
    setInsertPolicy(QComboBox::NoInsert);
    setItemDelegate(new TItemDelegate(mItemHeight, this));
    mTimer->setSingleShot(true);
    // A single-shot timer of one second: the search runs only after a pause in typing, and each
    // qualifying key restarts it.
    mTimer->setInterval(1000);
    connect(mTimer, &QTimer::timeout, this, [this] { FireTypingTimer(); });
    mButton->setText("...");
    mButton->setFocusPolicy(Qt::NoFocus);
    mButton->hide();
    connect(mButton, &QToolButton::clicked, this, [this] { CallLookUp(); });
    // activated comes only from a choice the user made, so programmatic choices do not go through
    // UserPicked.
    connect(this, &QComboBox::activated, this, [this](int index) { UserPicked(index); });
}

TXLookUpComboBox::~TXLookUpComboBox() {
    if (mSession)
        mSession->RemoveNotify(&TXLookUpComboBox::Notify, this);
    // The parent owns the button, so the box deletes it itself; the QPointer is null if the parent
    // already did.
    delete mButton.data();
}

// ---- properties

void TXLookUpComboBox::SetSQL(std::vector<std::string> lines) {
    mSQL = std::move(lines);
    Reload();
}

void TXLookUpComboBox::SetSQLSessionGUI(TXSQLSessionGUI* session) {
    if (session == mSession)
        return;
    if (mSession)
        mSession->RemoveNotify(&TXLookUpComboBox::Notify, this);
    mSession = session;
    // A new session has none of the box's results, so the list has to be loaded again.
    mLoaded = false;
    if (!session)
        return;
    session->AddNotify(&TXLookUpComboBox::Notify, this);
    // In typing mode nothing is loaded until the user types a pattern.
    if (!mTyping)
        Load();
}

void TXLookUpComboBox::SetTyping(bool on) {
    if (on == mTyping)
        return;
    mTyping = on;
    ApplyTyping();
}

void TXLookUpComboBox::ApplyTyping() {
    const int index = currentIndex();
    delete mTypingList;
    mTypingList = nullptr;
    setEditable(mTyping);
    // The chosen index is put back after switching editability.
    setCurrentIndex(index);
    if (!mTyping)
        return;
    setCompleter(nullptr); // no automatic completion
    QLineEdit* edit = lineEdit();
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        if (mCharCase != ecNormal) {
            const int caret = edit->cursorPosition();
            // setText moves the caret to the end, so its position is saved and restored around the
            // case change.
            edit->setText(mCharCase == ecUpperCase ? text.toUpper() : text.toLower());
            edit->setCursorPosition(caret);
        }
        RaiseChange();
    });
    // The search list is a completer popup: keys keep going into the text while it is shown.
    mTypingList = new QCompleter(model(), this);
    mTypingList->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    mTypingList->setWidget(edit);
    mTypingList->setMaxVisibleItems(20);
    connect(mTypingList, QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                // Unfiltered: the rows of the list are the box's rows.
                const int row = index.row();
                if (row >= 0 && row < static_cast<int>(mItems.size()))
                    SetValue(mItems[static_cast<size_t>(row)].Value);
            });
}

void TXLookUpComboBox::SetDropDownNull(bool on) {
    if (on == mDropDownNull)
        return;
    mDropDownNull = on;
    if (on) {
        const int before = currentIndex();
        // An empty null text is shown as a single space.
        const std::string text = mDropDownNullText.empty() ? std::string(" ") : mDropDownNullText;
        // The null item goes first in both lists, keeping them parallel.
        mItems.insert(mItems.begin(), TXLookUpComboBoxItem{TXVariant::Null(), text});
        insertItem(0, ToQString(text)); // moves the chosen index down by one
        if (before < 0)
            Choose(0);
        return;
    }
    // A chosen null item is unchosen before removal, so no other item becomes chosen by the shift.
    if (currentIndex() == 0)
        Choose(-1);
    mItems.erase(mItems.begin());
    removeItem(0);
}

void TXLookUpComboBox::SetDropDownNullText(const std::string& text) {
    mDropDownNullText = text;
    if (!mDropDownNull)
        return;
    // While mDropDownNull is on, the front item is the null item.
    mItems.front().Name = text.empty() ? std::string(" ") : text;
    setItemText(0, ToQString(mItems.front().Name));
}

void TXLookUpComboBox::SetItemHeight(int h) {
    // Heights below 1 are raised to 1.
    mItemHeight = std::max(1, h);
}

void TXLookUpComboBox::SetCallShowButton(bool on) {
    mCallShowButton = on;
    PlaceButton();
}

// ---- values

int TXLookUpComboBox::ChosenIndex() const {
    const int index = currentIndex();
    // Edited text that no longer shows the chosen item names the item it equals, if any.
    if (isEditable() && lineEdit()) {
        const QString text = lineEdit()->text();
        if (index >= 0 && itemText(index) == text)
            return index;
        // With an edited text, an exact case-sensitive match is required: typing "Ana" over items
        // "Ana Maria" and "Anabel" gives -1.
        return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    return index;
}

TXVariant TXLookUpComboBox::GetValue() const {
    const int index = ChosenIndex();
    if (index < 0 || index >= static_cast<int>(mItems.size()))
        return TXVariant::Null();
    return mItems[static_cast<size_t>(index)].Value;
}

std::string TXLookUpComboBox::GetText() const {
    const int index = ChosenIndex();
    if (index < 0 || index >= static_cast<int>(mItems.size()))
        return {};
    return FromQString(itemText(index));
}

int TXLookUpComboBox::IndexOfValue(const TXVariant& value) const {
    // The null item is skipped, so no value is ever matched to it.
    for (size_t i = mDropDownNull ? 1 : 0; i < mItems.size(); ++i)
        if (SQLValuesEqual(mItems[i].Value, value))
            return static_cast<int>(i);
    return -1;
}

void TXLookUpComboBox::Choose(int index) {
    setCurrentIndex(index);
}

void TXLookUpComboBox::SetValue(const TXVariant& value) {
    // Counting calls lets ListArrived see whether a handler chose a value while the list was being
    // raised.
    ++mSetValueCount;
    if (!value.IsEmptyOrNull()) {
        const int index = IndexOfValue(value);
        if (index >= 0) {
            Choose(index);
            if (OnIdSelected)
                OnIdSelected(*this, value, mItems[static_cast<size_t>(index)].Name);
        } else {
            // An id not in the list is added only if OnNameNeeded gives it a name.
            TXVariant name = TXVariant::Null();
            if (OnNameNeeded)
                OnNameNeeded(*this, value, name);
            if (!name.IsEmptyOrNull()) {
                const std::string text = name.AsString();
                AddItem(value, text);
                // The list changed. Never raised again from inside its own handler: a holder that
                // sets its value there would otherwise recurse.
                RaiseSQLSelect();
                // The index is looked up again because the OnSQLSelect handler may have changed
                // the list.
                Choose(IndexOfValue(value));
                if (OnIdSelected)
                    OnIdSelected(*this, value, text);
            } else {
                Choose(-1);
                if (OnIdSelected)
                    OnIdSelected(*this, TXVariant::Null(), std::string());
            }
        }
    } else {
        // A null value keeps the typed text and caret of an editable box, which choosing an index
        // would replace.
        QString text;
        int caret = 0;
        if (isEditable()) {
            text = lineEdit()->text();
            caret = lineEdit()->cursorPosition();
        }
        Choose(mDropDownNull ? 0 : -1);
        if (isEditable()) {
            lineEdit()->setText(text);
            lineEdit()->setCursorPosition(caret);
        }
        if (OnIdSelected)
            OnIdSelected(*this, TXVariant::Null(), std::string());
    }
    // Change is raised on every SetValue, even when the value is the same.
    RaiseChange();
}

void TXLookUpComboBox::RaiseChange() {
    if (OnChange)
        OnChange(*this);
    emit Changed();
}

void TXLookUpComboBox::RaiseSQLSelect() {
    if (mInSQLSelect || !OnSQLSelect)
        return;
    TReentryGuard guard(mInSQLSelect);
    OnSQLSelect(*this);
}

void TXLookUpComboBox::UserPicked(int) {
    RaiseChange();
}

std::string TXLookUpComboBox::SelectId() const {
    // With no CallId the id is built from the object name: "cbCity" gives
    // "$lookupcombobox.cbCity".
    return CallId.empty() ? "$lookupcombobox." + FromQString(objectName()) : CallId;
}

// ---- loading

void TXLookUpComboBox::Reload() {
    mLoaded = false;
    Load();
}

void TXLookUpComboBox::Load() {
    // Nothing loads without a ready session or SQL, or while a load is already out.
    if (!mSession || !mSession->Ready() || mLoaded || mSQL.empty())
        return;
    try {
        TXSQL& sql = mSession->SQL();
        std::string text;
        for (const std::string& line : mSQL)
            text += line + "\n";
        sql.SQLText = text;
        if (mTyping)
            sql.ParamString("nome", FromQString(currentText()) + "%");
        if (OnSaveParameters)
            OnSaveParameters(*this, sql);
        const std::string id = SelectId();
        // Any earlier result under the same id is freed before selecting again.
        mSession->FreeSQL(id);
        mSession->Select(id);
        // mLoaded is set only after the select was issued, so a thrown error leaves the next
        // Reload or seReady free to try again.
        mLoaded = true;
    } catch (const std::exception& e) {
        ShowError("Erro no SQL em TXLookUpComboBox " + FromQString(objectName()) + "\r\n" + e.what());
    }
}

void TXLookUpComboBox::Notify(void* object, TXSQLSession& session) {
    static_cast<TXLookUpComboBox*>(object)->Notify(session);
}

void TXLookUpComboBox::Notify(TXSQLSession& session) {
    // A session that becomes ready loads the list in list mode; typing mode waits for a pattern.
    if (session.EventCode == seReady) {
        if (!mTyping)
            Load();
        return;
    }
    // Events for other selects on the same session are ignored; ids compare case-insensitively.
    if (!SameTextAscii(session.EventId, SelectId()))
        return;
    try {
        if (session.EventCode == seSelect) {
            // A result that arrives while the box is not loaded is not used; the box issues its
            // own select instead.
            if (!mLoaded) {
                Load();
                return;
            }
            if (TXSQL* sql = session.FindSQL(session.EventId))
                ListArrived(*sql);
        } else if (session.EventCode == seSQLError) {
            ShowError("Erro no SQL em TXLookUpComboBox " + FromQString(objectName()) + "\r\n" +
                      session.EventError);
        }
    } catch (const std::exception& e) {
        ShowError("Erro no SQL em TXLookUpComboBox " + FromQString(objectName()) + "\r\n" + e.what());
    }
}

void TXLookUpComboBox::ClearItems() {
    // The null item, when present, survives a clear.
    const int keep = mDropDownNull ? 1 : 0;
    // Unchoosing first keeps removals from moving the choice onto other items.
    Choose(-1);
    while (count() > keep)
        removeItem(count() - 1);
    mItems.resize(static_cast<size_t>(keep));
}

void TXLookUpComboBox::AddItem(const TXVariant& value, const std::string& name) {
    mItems.push_back(TXLookUpComboBoxItem{value, name});
    addItem(ToQString(name));
}

void TXLookUpComboBox::Refill(TXSQL& sql) {
    // Items take their id and name from the columns named "id" and "nome".
    const int idField = sql.Struct().FieldIndex("id");
    const int nameField = sql.Struct().FieldIndex("nome");
    const TXSQLRecordList& records = sql.Records();
    ClearItems();
    for (int i = 0; i < records.Count(); ++i) {
        const TXSQLRecord& r = records.Record(i);
        AddItem(r.Value(static_cast<size_t>(idField)), r.Value(static_cast<size_t>(nameField)).AsString());
    }
}

void TXLookUpComboBox::ListArrived(TXSQL& sql) {
    if (!mTyping) {
        // The value is saved before the refill so it can be chosen again on the new list.
        const TXVariant remembered = GetValue();
        Refill(sql);
        mListReceived = true;
        const int setsBefore = mSetValueCount;
        RaiseSQLSelect();
        emit ListLoaded();
        // A holder that chose its value on the new list keeps it.
        if (mSetValueCount == setsBefore)
            SetValue(remembered);
        return;
    }
    if (mTypingList)
        mTypingList->popup()->hide();
    QLineEdit* edit = lineEdit();
    // Text and caret are saved because the refill clears the choice and with it the edit's text.
    const QString typed = edit->text();
    const int caret = edit->cursorPosition();
    Refill(sql);
    mListReceived = true;
    RaiseSQLSelect();
    int found = -1;
    // The first item after the null item whose text starts with the typed text, ignoring case, is
    // taken: "jo" finds "João".
    for (size_t i = mDropDownNull ? 1 : 0; i < mItems.size() && found < 0; ++i) {
        if (itemText(static_cast<int>(i)).startsWith(typed, Qt::CaseInsensitive) ||
            ToQString(mItems[i].Name).startsWith(typed, Qt::CaseInsensitive))
            found = static_cast<int>(i);
    }
    // The popup drops only for more than one record or when the user typed a wildcard.
    if (sql.RecordCount() > 1 || typed.contains(QChar('%')))
        DropDownTypingList();
    if (found >= 0) {
        SetValue(mItems[static_cast<size_t>(found)].Value);
    } else {
        // With no match the choice is cleared and the typed text put back.
        Choose(-1);
        edit->setText(typed);
    }
    edit->setCursorPosition(caret);
    // The rest of the text after the caret is selected, so further typing replaces the completion:
    // typed "Jo" with "João" chosen selects the last two characters.
    edit->setSelection(caret, static_cast<int>(edit->text().size()) - caret);
}

void TXLookUpComboBox::DropDownTypingList() {
    if (!mTypingList)
        return;
    // An empty prefix keeps the popup showing every row.
    mTypingList->setCompletionPrefix(QString());
    mTypingList->complete(lineEdit()->rect());
}

bool TXLookUpComboBox::ListShown() const {
    if (mTyping && mTypingList)
        return mTypingList->popup()->isVisible();
    // In list mode the box's own drop-down view is the list.
    return view()->isVisible();
}

// ---- typing

bool TXLookUpComboBox::TypingTimerActive() const {
    return mTimer->isActive();
}

void TXLookUpComboBox::FireTypingTimer() {
    mTimer->stop();
    Reload();
}

void TXLookUpComboBox::KeyReleased(int key) {
    // Arrow keys move through the list and never start a search.
    if (!mTyping || key == Qt::Key_Up || key == Qt::Key_Down)
        return;
    if (!hasFocus() && !(lineEdit() && lineEdit()->hasFocus()))
        return;
    const std::string text = FromQString(currentText());
    // A search starts only for more than two characters that differ from the last searched text:
    // "Jo" waits, "Joa" starts the timer.
    if (text.size() > 2 && text != mEnterText) {
        mEnterText = text;
        mTimer->start();
    }
}

void TXLookUpComboBox::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    // The text on entry is remembered, so focusing without typing never starts a search.
    mEnterText = FromQString(currentText());
}

void TXLookUpComboBox::keyPressEvent(QKeyEvent* e) {
    // Plain F9 runs the lookup call instead of reaching the combo box.
    if (e->key() == Qt::Key_F9 && e->modifiers() == Qt::NoModifier) {
        CallLookUp();
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TXLookUpComboBox::keyReleaseEvent(QKeyEvent* e) {
    QComboBox::keyReleaseEvent(e);
    KeyReleased(e->key());
}

bool TXLookUpComboBox::eventFilter(QObject* watched, QEvent* e) {
    // Keys the search list hands on to the text arrive at the line edit itself.
    if (lineEdit() && watched == lineEdit()) {
        if (e->type() == QEvent::KeyRelease)
            KeyReleased(static_cast<QKeyEvent*>(e)->key());
        else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F9 &&
                 static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            CallLookUp();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, e);
}

// ---- the lookup call and its button

void TXLookUpComboBox::CallLookUp() {
    // Without a call class there is no lookup to run.
    if (CallClass.empty())
        return;
    std::string error;
    try {
        // An empty returned text means the call succeeded; a thrown exception counts as an error.
        error = CallFromControl(this, CallClass, CallId, CallAutoInsert, CallMultiSelect, CallResult);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty())
        ShowError("Erro no LookUpComboBox " + FromQString(objectName()) + " ao tentar chamar frame");
}

void TXLookUpComboBox::PlaceButton() {
    if (!mButton)
        return;
    if (mButton->parentWidget() != parentWidget())
        mButton->setParent(parentWidget());
    const int h = height();
    // A square button as high as the box, 3 pixels to its right: a box at x 10, width 100, height
    // 21 gives a button at x 113, 21 by 21.
    mButton->setGeometry(x() + width() + 3, y(), h, h);
    // The button works only while the box is a tab stop.
    mButton->setEnabled((focusPolicy() & Qt::TabFocus) != 0);
    // The button shows only when asked for, with the box visible and having a parent.
    mButton->setVisible(mCallShowButton && isVisible() && parentWidget());
}

void TXLookUpComboBox::moveEvent(QMoveEvent* e) {
    QComboBox::moveEvent(e);
    PlaceButton();
}

void TXLookUpComboBox::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    PlaceButton();
}

void TXLookUpComboBox::showEvent(QShowEvent* e) {
    QComboBox::showEvent(e);
    PlaceButton();
}

void TXLookUpComboBox::paintEvent(QPaintEvent* e) {
    QComboBox::paintEvent(e);
    // The data entry turns tab stops on and off without an event of their own.
    const bool tabStop = (focusPolicy() & Qt::TabFocus) != 0;
    if (mButton && mButton->isEnabled() != tabStop)
        mButton->setEnabled(tabStop);
}

void TXLookUpComboBox::hideEvent(QHideEvent* e) {
    QComboBox::hideEvent(e);
    PlaceButton();
}

void TXLookUpComboBox::changeEvent(QEvent* e) {
    QComboBox::changeEvent(e);
    // A new parent or enabled state moves or re-enables the button.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::EnabledChange)
        PlaceButton();
}
