/*
 * Binds the widgets of the parent frame to one record set (mId) of a data source and keeps a
 * master/detail tree of such entries in step. BuildControllers turns the edit list into
 * controllers and installs this object as event filter, so focus and mouse events on the widgets
 * reach EditEnter, EditExit and MouseRefused. mFocused and mEnterValue record which controller
 * holds the focus in the whole tree and its value on entry; EditExit and PostEdit compare against
 * that value to decide whether the screen's exit check runs. Record moves, inserts and deletes go
 * through the data source and then LoadEdits, which refills the controls, refilters the details by
 * their father links and refreshes the registered grids. The controllers are built only once
 * Loaded has run, and nothing is enabled until SetLoaded(true) with records present.
 */
#include "frames/UXDataEntry.h"

#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXText.h"
#include "frames/UXDataSource.h"
#include "frames/UXEditController.h"
#include "frames/UXGridDE.h"
#include "shell/UFXFrame.h"
#include "sql/UXSQLRecord.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Same value, null only equal to null.
bool Same(const TXVariant& a, const TXVariant& b) {
    return SQLValuesEqual(a, b);
}

// RAII counter: raises the referenced counter for one scope and lowers it on any exit, exceptions
// included; nested writes stack, so mWriting stays above zero until the outermost one ends.
struct TCount {
    int& n;
    explicit TCount(int& counter) : n(counter) { ++n; }
    ~TCount() { --n; }
};

// Focus set after the current event, dropped when the widget is gone by then.
void FocusLater(QWidget* w) {
    // The QPointer becomes null if the widget is deleted before the posted call runs, which the
    // check inside relies on.
    QPointer<QWidget> p(w);
    Post(
        0,
        [p] {
            if (p && !p->hasFocus())
                p->setFocus(Qt::OtherFocusReason);
        },
        w);
}

} // namespace

TXDataEntry::TXDataEntry(QObject* parent) : QObject(parent) {}

// The details' mMaster is cleared here explicitly, so none of them refers to this entry once its
// body has run.
TXDataEntry::~TXDataEntry() {
    DropControllers();
    if (mMaster) {
        auto& list = mMaster->mDetails;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    for (TXDataEntry* d : mDetails)
        d->mMaster = nullptr;
}

// ---- properties -------------------------------------------------------------------------------

TXDataSource* TXDataEntry::DataSource() const {
    return mDataSource;
}

void TXDataEntry::SetDataSource(TXDataSource* ds) {
    mDataSource = ds;
}

void TXDataEntry::SetMaster(TXDataEntry* master) {
    if (master == mMaster)
        return;
    // Walks up from the new master; meeting this entry means a cycle. Example: B's master is A, so
    // A.SetMaster(B) walks B, then A, finds this and returns unchanged.
    for (TXDataEntry* p = master; p; p = p->mMaster)
        if (p == this)
            return; // a master cannot become a detail of its own detail
    // Leaves the old master's detail list before joining the new one, so an entry sits in at most
    // one list; a null master only detaches.
    if (mMaster) {
        auto& list = mMaster->mDetails;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    mMaster = master;
    if (master)
        master->mDetails.push_back(this);
}

void TXDataEntry::SetEditList(std::vector<std::string> lines) {
    mEditList = std::move(lines);
    // Before Loaded only the lines are kept; Loaded builds them.
    if (mDesignLoaded)
        BuildControllers();
}

void TXDataEntry::Loaded() {
    mDesignLoaded = true;
    BuildControllers();
}

TXDataSource& TXDataEntry::DS() const {
    // Every value and record method goes through here, so an entry without a data source fails
    // with its name instead of a null dereference.
    if (!mDataSource)
        throw std::runtime_error("DataSource not defined in DataEntry " + Name());
    return *mDataSource;
}

TXEditController* TXDataEntry::Controller(const std::string& field) const {
    // Case-insensitive ASCII match; with duplicate fields the first controller wins.
    for (const auto& c : mControllers)
        if (SameTextAscii(c->Field(), field))
            return c.get();
    return nullptr;
}

TXEditController* TXDataEntry::ControllerOf(const QWidget* control) const {
    // A controller also owns any descendant of its widget, so a child editor inside a composite
    // control maps to it; controllers without a widget ("/field" lines) never match.
    for (const auto& c : mControllers)
        if (c->Control() && (c->Control() == control || c->Control()->isAncestorOf(control)))
            return c.get();
    return nullptr;
}

TXEditController& TXDataEntry::Registered(const std::string& field) const {
    // Called only for its throw, so a missing data source is reported before an unknown field.
    DS();
    TXEditController* c = Controller(field);
    if (!c)
        throw std::runtime_error("Edit " + field + " not registered in DataEntry " + Name());
    return *c;
}

// ---- controllers ------------------------------------------------------------------------------

void TXDataEntry::DropControllers() {
    // Mirrors BuildControllers: the filter is removed from each control and all its current
    // descendants.
    for (const auto& c : mControllers)
        if (QWidget* w = c->Control()) {
            w->removeEventFilter(this);
            for (QWidget* child : w->findChildren<QWidget*>())
                child->removeEventFilter(this);
        }
    mControllers.clear();
    // Both focus pointers point into mControllers, which was just cleared.
    mFocused = nullptr;
    mLastFocused = nullptr;
}

void TXDataEntry::BuildControllers() {
    DropControllers();
    mEditListErrors.clear();
    QObject* owner = parent();
    const QList<QObject*> components = owner ? owner->findChildren<QObject*>() : QList<QObject*>();
    // Every space and tab is removed, not only the ends. Example: "ed Name = NAME" becomes
    // "edName=NAME": control edName, field NAME; a line "edName" binds field edName.
    for (const std::string& raw : mEditList) {
        std::string line;
        for (char ch : raw)
            if (ch != ' ' && ch != '\t')
                line += ch;
        if (line.empty())
            continue;
        // A "/field" line gives a controller with no widget, so the field is registered for
        // GetValue and SetValue without a control.
        if (line[0] == '/') {
            const std::string field = Trim(line.substr(1));
            if (!field.empty())
                mControllers.push_back(std::make_unique<TXEditController>(*this, nullptr, field));
            continue;
        }
        const size_t eq = line.find('=');
        const std::string name = line.substr(0, eq);
        const std::string field = eq == std::string::npos ? name : line.substr(eq + 1);
        QObject* found = nullptr;
        // First descendant of the parent whose object name matches case-insensitively.
        for (QObject* o : components)
            if (SameTextAscii(o->objectName().toStdString(), name)) {
                found = o;
                break;
            }
        // An unknown control name is dropped without an entry in mEditListErrors; only names that
        // match a non-widget object are recorded there, raw and separated by ';'.
        if (!found)
            continue;
        if (!found->isWidgetType()) {
            mEditListErrors += (mEditListErrors.empty() ? "" : ";") + raw;
            continue;
        }
        auto* w = static_cast<QWidget*>(found);
        auto c = TXEditControllerRegistry::Instance().Create(*this, w, field);
        c->Hook();
        // Only controllers that hook the focus get the filter, on the widget and on each child it
        // has at this moment.
        if (c->HooksFocus()) {
            w->installEventFilter(this);
            for (QWidget* child : w->findChildren<QWidget*>())
                child->installEventFilter(this);
        }
        // A control built while the entry is disabled starts disabled too.
        w->setEnabled(mEnabled);
        mControllers.push_back(std::move(c));
    }
    // Controls start empty, written under the mWriting guard, so the clearing is not posted as a
    // change.
    ClearEdits();
}

bool TXDataEntry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // A control the enter rule refuses is not changed by the mouse either: a click would tick a box
        // or pick an item that the save then ignores.
        return MouseRefused(static_cast<QWidget*>(watched));
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        break;
    default:
        return false;
    }
    TXEditController* c = ControllerOf(static_cast<QWidget*>(watched));
    if (!c || !c->ControlWhole())
        return false; // a control losing its focus while destroyed has no value to check
    if (event->type() == QEvent::FocusIn) {
        Guarded([&] { EditEnter(*c); }); // coming back to the focused control changes nothing
    } else {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false; // the user went to another window or a menu, not to another field
        // While FocusOut is delivered Qt already reports the widget that gains the focus, so this
        // compares the destination with the controller being left.
        QWidget* next = QApplication::focusWidget();
        if (next && ControllerOf(next) == c)
            return false; // focus moved inside the same control
        Guarded([&] { EditExit(*c); });
    }
    // Focus events are always passed on to the widget as well.
    return false;
}

bool TXDataEntry::MouseRefused(QWidget* watched) {
    TXEditController* c = ControllerOf(watched);
    // Without a hook, a data source or a current record nothing is refused; the focus is not
    // changed here, only the rule is asked.
    if (!c || !OnEditEnter || !mDataSource || !HasCurrent())
        return false;
    bool canfocus = true;
    Guarded([&] { OnEditEnter(*this, c->Control(), canfocus); });
    return !canfocus;
}

// ---- focus ------------------------------------------------------------------------------------

void TXDataEntry::ClearFocusedTree() {
    // mLastFocused is kept on purpose: EditEnter uses it to send the focus back after a refusal.
    mFocused = nullptr;
    for (TXDataEntry* d : mDetails)
        d->ClearFocusedTree();
}

TXDataEntry* TXDataEntry::Root() {
    TXDataEntry* e = this;
    // SetMaster's cycle check keeps this walk finite.
    while (e->mMaster)
        e = e->mMaster;
    return e;
}

void TXDataEntry::EditEnter(TXEditController& c) {
    if (&c == mFocused)
        return;
    // Tab stops are refreshed before the rule is asked, since they depend on the same OnEditEnter
    // answers.
    UpdateTabStops();
    bool canfocus = true;
    if (OnEditEnter)
        OnEditEnter(*this, c.Control(), canfocus);
    if (canfocus) {
        Root()->ClearFocusedTree(); // one control of a tree holds the focus
        mFocused = &c;
        mLastFocused = &c;
        // The value on entry is what EditExit and PostEdit(true) compare with to decide whether
        // the exit check runs.
        mEnterValue = c.Value();
        return;
    }
    // On refusal the focus goes back to the nearest entry up the master chain that had a focused
    // or last focused control. Example: the detail has none, its master last had edCode, so edCode
    // gets the focus after the event.
    for (TXDataEntry* e = this; e; e = e->mMaster) {
        TXEditController* back = e->mFocused ? e->mFocused : e->mLastFocused;
        if (!back)
            continue;
        // Returning to the refused control itself, or to a controller without a widget, would
        // loop, so the focus moves on to the next tab stop instead.
        if (back != &c && back->Control())
            FocusLater(back->Control());
        else
            FocusAfter(c.Control());
        return;
    }
    FocusAfter(c.Control());
}

void TXDataEntry::FocusAfter(QWidget* control) {
    QPointer<QWidget> from(control);
    Post(
        0,
        [from] {
            if (!from)
                return;
            // The next control that Tab would reach; refused ones have lost their tab stop already.
            for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
                if (w->window() == from->window() && w->isEnabled() && w->isVisible() &&
                    (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(Qt::TabFocusReason);
                    return;
                }
        },
        control);
}

void TXDataEntry::EditExit(TXEditController& c) {
    if (&c != mFocused)
        return;
    QWidget* w = c.Control();
    // A control or entry that is disabled has nothing to post; only the tree's focus is dropped.
    if (!w || !w->isEnabled() || !mEnabled) {
        Root()->ClearFocusedTree();
        return;
    }
    if (!c.ExitAllowed())
        return; // the control refuses to be left and takes the focus back itself
    bool valid = true;
    // Unchanged values skip both the post and the exit check. Example: entered "A", left with "A":
    // no OnEditExit call.
    if (!Same(c.Value(), mEnterValue)) {
        PostEdit(false);
        if (OnEditExit)
            OnEditExit(*this, w, valid);
        // Taking the new value as the entry value means leaving again without a further change
        // does not rerun the check.
        mEnterValue = c.Value();
    }
    Root()->ClearFocusedTree();
    if (!valid)
        Refocus(c);
}

// The control is the focused one again at once, so that what the user types next is posted even when
// it never lost the focus; the widget focus follows after the current event.
void TXDataEntry::Refocus(TXEditController& c) {
    Root()->ClearFocusedTree();
    mFocused = &c;
    mLastFocused = &c;
    // Reset to the current, possibly rejected, value, so only a later change triggers the check
    // again on exit.
    mEnterValue = c.Value();
    if (c.Control())
        FocusLater(c.Control());
}

void TXDataEntry::UpdateTabStops() {
    // With no data source or no records the focus policies are left as they are.
    if (!mDataSource || RecordCount() == 0)
        return;
    for (const auto& c : mControllers) {
        if (!c->Windowed())
            continue;
        bool canfocus = true;
        if (OnEditEnter)
            OnEditEnter(*this, c->Control(), canfocus);
        // Without a tab stop a click still reaches the enter rule, which sends the focus back.
        c->Control()->setFocusPolicy(canfocus ? c->OriginalPolicy : Qt::ClickFocus);
    }
}

void TXDataEntry::BringControlIntoView(QWidget* control) {
    BringIntoView(control);
}

// ---- posting ----------------------------------------------------------------------------------

void TXDataEntry::ControlChanged(TXEditController& c) {
    Guarded([&] {
        // A change during the entry's own writes (mWriting > 0) is not posted, though
        // OnEditChanged still fires for it.
        if (!mWriting) {
            if (&c == mFocused) {
                PostEdit(false);
            } else if (!c.HooksFocus() && c.Windowed() && mEnabled && HasCurrent()) {
                Store(c, c.Value()); // an up-down stores its position while it changes
            }
        }
        if (OnEditChanged && c.Control())
            OnEditChanged(*this, c.Control());
    });
}

void TXDataEntry::Store(TXEditController& c, const TXVariant& value) {
    // Only the data source and grids are updated; the control already shows the value.
    DS().SetFieldValue(mId, c.Field(), value);
    RefreshGrids();
}

bool TXDataEntry::PostEdit(bool validate) {
    // Nothing to post counts as success, so callers such as InsertRecord go on.
    if (!mFocused || !mEnabled || !mDataSource || !HasCurrent())
        return true;
    TXEditController& c = *mFocused;
    TXVariant value = c.Value();
    // OnEditRead may rewrite the value before it is stored; the control itself keeps what it
    // shows.
    if (OnEditRead && c.Control())
        OnEditRead(*this, c.Control(), value);
    // Storing only a real difference avoids needless grid refreshes.
    if (!Same(value, DS().FieldValue(mId, c.Field())))
        Store(c, value);
    // The check compares the control's value, not the rewritten one. Example: entered "A", typed
    // "B": "B" is stored, OnEditExit runs, the entry value becomes "B", and a second
    // PostEdit(true) returns true without calling the hook.
    if (!validate || Same(c.Value(), mEnterValue))
        return true;
    bool valid = true;
    if (OnEditExit && c.Control())
        OnEditExit(*this, c.Control(), valid);
    mEnterValue = c.Value();
    return valid;
}

// ---- values -----------------------------------------------------------------------------------

TXVariant TXDataEntry::GetValue(const std::string& field) const {
    // An unregistered field throws even though the value itself is read by field name.
    Registered(field);
    if (!HasCurrent())
        return TXVariant::Null();
    return DS().FieldValue(mId, field);
}

// The value is taken by copy so OnEditWrite can change what is shown without touching the caller's
// value.
void TXDataEntry::WriteControl(TXEditController& c, TXVariant value) {
    if (!c.Control())
        return;
    TCount writing(mWriting);
    if (OnEditWrite)
        OnEditWrite(*this, c.Control(), value);
    try {
        c.WriteValue(value);
    } catch (const std::exception& e) {
        ShowError("Error writing value to Control \"" + c.ControlName() + "\"\r\n" + e.what());
    }
}

void TXDataEntry::SetValue(const std::string& field, const TXVariant& value) {
    TXEditController& c = Registered(field);
    // Stored under the controller's field name as written in the edit list; a disabled entry keeps
    // its controls cleared.
    DS().SetFieldValue(mId, c.Field(), value);
    if (mEnabled)
        WriteControl(c, value);
    RefreshGrids();
}

TXVariant TXDataEntry::GetValueAt(int index, const std::string& field) const {
    Registered(field);
    return DS().FieldValueAt(mId, index, field);
}

void TXDataEntry::SetValueAt(int index, const std::string& field, const TXVariant& value) {
    Registered(field);
    // The current record goes through SetValue so its control is updated too; other rows change
    // only in the data source.
    if (index == RecordIndex()) {
        SetValue(field, value);
        return;
    }
    DS().SetFieldValueAt(mId, index, field, value);
    RefreshGrids();
}

// ---- records ----------------------------------------------------------------------------------

int TXDataEntry::RecordCount() const {
    return DS().RecordCount(mId);
}

int TXDataEntry::RecordIndex() const {
    return DS().RecNo(mId);
}

bool TXDataEntry::HasCurrent() const {
    return !DS().Bof(mId) && !DS().Eof(mId);
}

uint8_t TXDataEntry::RecordState(int index) const {
    // A negative index means the current record.
    return DS().RecordState(mId, index < 0 ? RecordIndex() : index);
}

bool TXDataEntry::Exists(const TXDataList& keyValues) const {
    return Statement()->Contains(keyValues);
}

TXSQL* TXDataEntry::Statement() const {
    return DS().GetStatement(mId, true);
}

TXDataList& TXDataEntry::Filter() const {
    return DS().FilterValues(mId);
}

bool TXDataEntry::ChangeRecord(int index) {
    // The same index fires no events and only puts the grids back on the current row.
    if (index == RecordIndex()) {
        GridsToRow();
        return true;
    }
    bool allow = true;
    if (OnRecordChanging)
        OnRecordChanging(*this, index, allow);
    if (!allow) {
        // A grid the user clicked returns to the row that stays current.
        GridsToRow(); // back on the record that stays current
        return false;
    }
    const int old = RecordIndex();
    DS().SetRecNo(mId, index);
    LoadEdits();
    // OnRecordChanged gets the previous index, while the new record is already current and loaded.
    if (OnRecordChanged)
        OnRecordChanged(*this, old);
    GridsToRow();
    return true;
}

void TXDataEntry::MoveDirect(int index) {
    // No OnRecordChanging or OnRecordChanged; the controls are reloaded all the same.
    DS().SetRecNo(mId, index);
    LoadEdits();
}

bool TXDataEntry::InsertRecord(int index, uint8_t state) {
    // The pending edit must pass its check first, or no record is inserted.
    if (!PostEdit(true))
        return false;
    TXDataSource& ds = DS();
    const int count = RecordCount();
    // Out of range appends. Example: count 3, index 7 becomes 3.
    if (index < 0 || index > count)
        index = count;
    const bool had = HasCurrent();
    const int previous = RecordIndex();
    ds.InsertRecord(mId, index, state);
    // The previous record stays current until the move, so the move's events see it.
    ds.SetRecNo(mId, had ? (previous >= index ? previous + 1 : previous) : -1);
    if (!ChangeRecord(index)) {
        // Refused: the new record goes again and nothing else changed.
        Statement()->SetRecordState(index, rsInserted);
        ds.DeleteRecord(mId, index);
        ds.SetRecNo(mId, had ? previous : -1);
        RefreshGrids();
        GridsToRow();
        return false;
    }
    if (OnRecordInserted)
        OnRecordInserted(*this);
    // The first record of an empty set can enable the entry here.
    SetEnabled(true);
    RefreshGrids();
    return true;
}

bool TXDataEntry::AppendRecord() {
    return InsertRecord(-1, rsInserted);
}

void TXDataEntry::CalledDataLoaded(const std::string& callId) {
    if (OnCalledDataLoaded)
        OnCalledDataLoaded(*this, callId);
}

void TXDataEntry::DeleteCurrentWithDetails() {
    // The hook runs while the record is still current, before any detail is touched.
    if (OnRecordDeleting)
        OnRecordDeleting(*this);
    // Each detail deletes its linked records through DeleteCurrentWithDetails, so the deletion
    // reaches every level below.
    for (TXDataEntry* d : mDetails)
        d->DeleteLinkedTo(*this);
    const int index = RecordIndex();
    // The index is taken first because the position is cleared before the delete.
    DS().SetRecNo(mId, -1);
    DS().DeleteRecord(mId, index);
}

// Deletes the records linked to master's current record, hidden by the filter or not; with no link
// declared, all of them.
void TXDataEntry::DeleteLinkedTo(TXDataEntry& master) {
    TXDataSource& ds = DS();
    // Fields with a FatherLink name the master field whose current value they must equal.
    std::vector<const TXSQLStructField*> links;
    if (const TXSQLStruct* st = ds.GetStructure(mId))
        for (const auto& f : st->Fields())
            if (!f.FatherLink.empty())
                links.push_back(&f);
    const bool filtered = ds.Filtered(mId);
    ds.SetFiltered(mId, false);
    // Backwards, so a deletion never shifts rows still to be visited. Example: 4 rows, 3 and 1
    // linked: row 3 goes first, then row 1, and rows 0 and 2 keep their indices.
    for (int i = RecordCount() - 1; i >= 0; --i) {
        bool linked = true;
        for (const TXSQLStructField* f : links)
            linked = linked && Same(ds.FieldValueAt(mId, i, f->Name),
                                    master.DS().FieldValue(master.mId, f->FatherLink));
        if (!linked)
            continue;
        ds.SetRecNo(mId, i);
        DeleteCurrentWithDetails();
    }
    ds.SetFiltered(mId, filtered);
    // With the filter restored the entry is put on its first record, or none when empty.
    MoveDirect(RecordCount() > 0 ? 0 : -1);
    if (RecordCount() == 0)
        SetEnabled(false);
    RefreshGrids();
}

void TXDataEntry::DeleteRecord() {
    if (!HasCurrent())
        return;
    const int index = RecordIndex();
    DeleteCurrentWithDetails();
    const int count = RecordCount();
    if (count > 0) {
        // Stays at the same index, or the new last one. Example: 5 records, index 4 deleted: count
        // 4, moves to 3.
        MoveDirect(std::min(index, count - 1));
    } else {
        ClearEdits();
        SetEnabled(false);
    }
    RefreshGrids();
    GridsToRow();
}

void TXDataEntry::DeleteAll() {
    // The count is read once; each DeleteRecord removes row 0 and moves to row 0 again until none
    // is left.
    MoveDirect(0);
    for (int n = RecordCount(); n > 0; --n)
        DeleteRecord();
}

// ---- display ----------------------------------------------------------------------------------

void TXDataEntry::SetLoaded(bool flag) {
    if (flag != mLoaded) {
        mLoaded = flag;
        // Gives a freshly loaded set a current record so SetEnabled and LoadEdits have something
        // to show.
        if (!HasCurrent() && RecordCount() > 0)
            DS().SetRecNo(mId, 0);
        SetEnabled(flag);
        if (OnRecordsLoaded)
            OnRecordsLoaded(*this);
        for (TXDataEntry* d : mDetails)
            d->SetLoaded(flag);
        RefreshGrids();
    }
    // Runs even when the flag is unchanged.
    UpdateTabStops();
}

void TXDataEntry::SetEnabled(bool flag) {
    // The data source is tested before RecordCount so DS() does not throw. Example:
    // SetEnabled(true) on a loaded but empty set gives false.
    const bool effective = flag && mLoaded && mDataSource && RecordCount() > 0;
    if (effective == mEnabled)
        return;
    // Pending edits are posted while mEnabled still has its old value; PostEdit does nothing once
    // the entry is disabled.
    PostEdit(false);
    for (TXDataEntry* d : mDetails)
        d->PostEdit(false);
    mEnabled = effective;
    for (const auto& c : mControllers)
        if (c->Control())
            c->Control()->setEnabled(effective);
    if (effective)
        LoadEdits();
    for (TXDataEntry* d : mDetails)
        d->SetEnabled(effective);
}

void TXDataEntry::ClearEdits() {
    // The guard keeps each Clear from being posted as a user change.
    TCount writing(mWriting);
    for (const auto& c : mControllers)
        if (c->Control())
            c->Clear();
}

void TXDataEntry::LoadEdits() {
    // A disabled entry or one without a current record shows empty controls.
    if (!mEnabled || !HasCurrent()) {
        ClearEdits();
    } else {
        for (const auto& c : mControllers) {
            WriteControl(*c, DS().FieldValue(mId, c->Field()));
            // The focused control's entry value follows the loaded record, so the loaded value is
            // not taken for a user change on exit.
            if (c.get() == mFocused)
                mEnterValue = c->Value();
        }
    }
    if (OnEditsLoaded)
        OnEditsLoaded(*this);
    // Also while disabled: the details follow the master's record whatever the screen shows.
    RefreshDetails();
    RefreshGrids();
}

void TXDataEntry::RefreshDetails() {
    for (TXDataEntry* d : mDetails) {
        TXDataSource& dds = d->DS();
        const std::string& did = d->mId;
        const bool filtered = dds.Filtered(did);
        // The filter is switched off while the filter values are set, and restored afterwards.
        dds.SetFiltered(did, false);
        TXSQL* st = d->Statement();
        // Only details whose records are present and complete are refiltered.
        if (dds.RecordCount(did) > 0 && st->Records().Complete) {
            if (const TXSQLStruct* decl = dds.GetStructure(did))
                for (const TXSQLStructField& f : decl->Fields()) {
                    if (f.FatherLink.empty())
                        continue;
                    // Without a current master record the link value is null, which becomes "" or
                    // 0 below.
                    const TXVariant v = HasCurrent() ? DS().FieldValue(mId, f.FatherLink) : TXVariant::Null();
                    TXSQLStructDataType type = f.Type;
                    // An undeclared type is taken from the structure the statement fetched.
                    if (type == sftUnknown)
                        if (const TXSQLStructField* fetched = st->Struct().FindField(f.Name))
                            type = fetched->Type;
                    TXDataListValue& target = dds.FilterValues(did).ValueOf(f.Name);
                    if (type == sftString)
                        target.SetString(v.IsEmptyOrNull() ? std::string() : v.AsString());
                    else if (type == sftInteger)
                        target.SetInteger(v.IsEmptyOrNull() ? 0 : v.AsInt());
                    else
                        throw std::runtime_error("Invalid field type for filtering in DE " + Name());
                }
        }
        dds.SetFiltered(did, filtered);
        // Each detail goes to its first record, follows the master's enabled state and reloads,
        // which in turn refilters its own details.
        dds.SetRecNo(did, 0);
        d->SetEnabled(mEnabled);
        d->LoadEdits();
    }
}

void TXDataEntry::SetFiltered(bool flag) {
    TXDataSource& ds = DS();
    // Position is cleared with the filter off and again after it is switched on, so no row index
    // of one view is kept in the other.
    ds.SetFiltered(mId, false);
    ds.SetRecNo(mId, -1);
    if (flag)
        ds.SetFiltered(mId, true);
    ds.SetRecNo(mId, -1);
    // First goes through ChangeRecord, so OnRecordChanging is asked for the move to row 0.
    First();
    RefreshGrids();
}

bool TXDataEntry::ValidateAll() {
    struct TFlag {
        bool& b;
        ~TFlag() { b = false; }
    } validating{mValidating = true};
    PostEdit(false);
    if (mFocused)
        mEnterValue = mFocused->Value();
    const int saved = RecordIndex();
    bool valid = true;
    const int count = RecordCount();
    // The walk moves the record set itself: a screen's refusal of user moves must not stop it.
    for (int i = 0; valid && i < count; ++i) {
        MoveDirect(i);
        for (const auto& c : mControllers) {
            if (!c->Windowed() || c->Control()->isHidden())
                continue; // a control on a hidden tab page is still checked
            bool canfocus = true;
            if (OnEditEnter)
                OnEditEnter(*this, c->Control(), canfocus);
            if (!canfocus)
                continue;
            if (OnEditExit)
                OnEditExit(*this, c->Control(), valid);
            if (!valid)
                break;
        }
        // Each detail is validated under every master record, since LoadEdits in MoveDirect
        // refilters the details first.
        for (TXDataEntry* d : mDetails)
            if (valid && !d->ValidateAll())
                valid = false;
    }
    if (valid) {
        // On success the original record is restored; on failure the entry stays on the failing
        // record and the grids move to it.
        if (saved != RecordIndex())
            MoveDirect(saved);
        // OnValid can still clear valid, and that becomes the result.
        if (OnValid)
            OnValid(*this, valid);
    } else {
        GridsToRow();
    }
    return valid;
}

// ---- grids ------------------------------------------------------------------------------------

void TXDataEntry::RegisterGridDE(QObject* grid) {
    // Stored as QPointer, so a deleted grid becomes null and is skipped by the dynamic_cast in
    // RefreshGrids and GridsToRow.
    if (!dynamic_cast<TXGridDE*>(grid))
        throw std::runtime_error("RegisterGridDE must receive a TXGridDE parameter");
    mGrids.emplace_back(grid);
}

void TXDataEntry::UnregisterGridDE(QObject* grid) {
    mGrids.erase(std::remove(mGrids.begin(), mGrids.end(), grid), mGrids.end());
}

void TXDataEntry::RefreshGrids() {
    for (const auto& g : mGrids)
        if (auto* grid = dynamic_cast<TXGridDE*>(g.data()))
            grid->DataEntryRefresh();
}

void TXDataEntry::GridsToRow() {
    for (const auto& g : mGrids)
        if (auto* grid = dynamic_cast<TXGridDE*>(g.data()))
            grid->DataEntrySetRow(RecordIndex());
}
