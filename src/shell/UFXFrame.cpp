/*
 * Implements the base frame: a screen held in a scroll box inside a tab page, a window or another
 * screen's panel, with its life cycle, wait state, call protocol and queued validation errors.
 * SetContainer picks the container kind and wraps the frame in a scroll box; Close closes called
 * frames first, then Release takes the frame out of its container, frees it through the queue and
 * reports to the caller. CallFrame records a pending call by id before opening the called frame,
 * and CalledClosed copies selected records back through ApplyCall. DenyEdits and AllowEdit nest a
 * counted wait that disables the frame, while BeginHold and EndHold defer frees, error dialogs and
 * validation until the outermost hold ends.
 */
#include "shell/UFXFrame.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXText.h"
#include "shell/UFXMain.h"
#include "shell/UXAccelerators.h"
#include "shell/UXCallTarget.h"
#include "shell/UXFrameControl.h"
#include "shell/UXWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// Tab and Shift+Tab post the data entries of the focused control's frame before the key moves on.
class TXTabKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Tab or Shift+Tab qualify; with Ctrl or Alt the key passes through untouched.
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // Key events travel up the parents when ignored; only the focused widget's delivery counts.
        if (watched != QApplication::focusWidget())
            return false;
        // The focused widget may be the frame itself or any control inside it.
        TFXFrame* frame = qobject_cast<TFXFrame*>(watched);
        if (!frame)
            frame = ParentFrame(watched);
        if (!frame)
            return false;
        try {
            // TabKey false means some entry refused its post, so the key is eaten and focus stays;
            // true lets the key move on.
            return !frame->TabKey();
        } catch (const std::exception& e) {
            ShowError(e.what());
            // After an error the key is consumed as well.
            return true;
        }
    }
};

// The scroll box of a frame placed inside another screen's panel (the crop panel, a chooser). A
// scroll area asks for its scroll bars' height as its minimum, about three lines, and a layout gives
// a widget at least that minimum even when its hint is smaller: the box never asks for more than the
// frame it holds.
class TXPanelScrollBox : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override {
        const QSize own = QScrollArea::minimumSizeHint();
        const QWidget* held = widget();
        // Without a layout on the held widget its minimum hint is not consulted and the scroll
        // area's own minimum stands.
        if (!held || !held->layout())
            return own;
        // Both sides of the border count, hence twice frameWidth: a border of 1 and a held minimum
        // of 200x40 bound the hint to 202x42.
        const int frame = 2 * frameWidth();
        return own.boundedTo(held->minimumSizeHint() + QSize(frame, frame));
    }
};

void InstallTabKeyFilter() {
    // Installed once per application; the QPointer resets if the filter is destroyed, letting a
    // later frame install it again.
    static QPointer<TXTabKeyFilter> filter;
    if (filter || !qApp)
        return;
    filter = new TXTabKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

// A tab page's parent is the tab widget's internal QStackedWidget, whose parent is the tab widget;
// the page must also be one of its tabs.
QTabWidget* TabsOf(QWidget* sheet) {
    QWidget* stack = sheet ? sheet->parentWidget() : nullptr;
    auto* tabs = stack && qobject_cast<QStackedWidget*>(stack)
                     ? qobject_cast<QTabWidget*>(stack->parentWidget())
                     : nullptr;
    return tabs && tabs->indexOf(sheet) >= 0 ? tabs : nullptr;
}

// Order matters: a tab page is recognised before windows, and past the known kinds only plain
// QWidget or QFrame classes count as panels; anything else throws, naming its class.
TXContainerKind KindOf(QWidget* container) {
    if (TabsOf(container))
        return ckTab;
    if (container->isWindow())
        return ckWindow;
    if (qobject_cast<QScrollArea*>(container) || qobject_cast<TFXFrame*>(container) ||
        qobject_cast<QGroupBox*>(container))
        return ckPanel;
    const QByteArray name = container->metaObject()->className();
    if (name == "QWidget" || name == "QFrame")
        return ckPanel;
    throw std::runtime_error("Invalid container " + std::string(name.constData()));
}

} // namespace

// ---- construction ---------------------------------------------------------------------------------

TFXFrame::TFXFrame(QWidget* container) : QWidget(nullptr), mCallData(std::make_unique<TXCallData>()) {
    // Construction begins inside a wait, so the frame stays disabled until a matching AllowEdit.
    InstallTabKeyFilter();
    DenyEdits();
    if (container)
        SetContainer(container);
    if (TFXMain* main = MainWindow())
        main->RegisterFrame(this);
    // Posted to run after construction, so a frame made directly rather than through OpenFrame
    // still shows once, unless it was released or has no container by then.
    Post(
        0,
        [this] {
            if (mContainer && !mReleased && isHidden())
                show();
        },
        this);
}

TFXFrame::~TFXFrame() {
    // Set first so that any Close reached during destruction returns at once.
    mClosing = true;
    // Called frames go first; they no longer report to this half-destroyed frame.
    for (TFXFrame* child : Children()) {
        // Each child loses its caller before it closes, so its release does not report back to
        // this frame.
        child->SetCaller(nullptr);
        child->Close(0, true);
    }
    if (TFXFrame* caller = mCaller) {
        // The caller forgets this frame's pending call by its call id.
        caller->mPendingCalls.erase(mCallData->Id);
        SetCaller(nullptr);
    }
    DetachFromMain();
    // Its destructor asks this frame about itself: it must go while the frame is still whole.
    delete FrameControl();
}

QScrollArea* TFXFrame::ScrollBox() const {
    return static_cast<QScrollArea*>(mScrollBox.data());
}

TXFrameControl* TFXFrame::FrameControl() const {
    return static_cast<TXFrameControl*>(mFrameControl.data());
}

void TFXFrame::SetFrameControl(TXFrameControl* control) {
    mFrameControl = control;
}

// Children are held as guarded pointers; ones already destroyed are skipped.
std::vector<TFXFrame*> TFXFrame::Children() const {
    std::vector<TFXFrame*> out;
    for (const auto& c : mChildren)
        if (c)
            out.push_back(c.data());
    return out;
}

void TFXFrame::SetCaller(TFXFrame* caller) {
    if (TFXFrame* old = mCaller) {
        auto& list = old->mChildren;
        // Removing this frame from the old caller also prunes that caller's destroyed entries.
        list.erase(
            std::remove_if(list.begin(), list.end(), [this](const auto& c) { return !c || c == this; }),
            list.end());
    }
    mCaller = caller;
    if (caller)
        caller->mChildren.push_back(this);
}

void TFXFrame::SetCallData(std::unique_ptr<TXCallData> data) {
    // A null data object is ignored and the current call data kept.
    if (!data)
        return;
    mCallData = std::move(data);
    CallDataSet();
}

void TFXFrame::DetachFromMain() {
    if (TFXMain* main = MainWindow())
        main->UnregisterFrame(this);
}

// ---- container --------------------------------------------------------------------------------------

void TFXFrame::SetContainer(QWidget* container) {
    // KindOf runs before any change, so an invalid container throws with the frame's state
    // untouched.
    const TXContainerKind kind = container ? KindOf(container) : ckNone;
    // Only a window container carries this frame's event filter, so only that kind has it removed.
    if (mContainer && mContainerKind == ckWindow)
        mContainer->removeEventFilter(this);
    mContainer = container;
    mContainerKind = kind;
    if (!container)
        return;
    UpdateCaption();

    // Panels get the box whose minimum is limited to the held frame's.
    auto* box = kind == ckPanel ? new TXPanelScrollBox(container) : new QScrollArea(container);
    box->setObjectName(QStringLiteral("FrameScrollBox"));
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->resize(size());
    // A frame inside another screen's panel is as tall as its lines: a scroll box that expands would
    // take every spare pixel of the screen.
    if (kind == ckPanel)
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* host = container;
    if (auto* area = qobject_cast<QScrollArea*>(container)) {
        // A sub scroll box hosts the frames' own scroll boxes in a plain page.
        host = area->widget();
        // An empty sub scroll box gets a plain page once; later frames add their boxes to that
        // page's layout.
        if (!host) {
            host = new QWidget;
            area->setWidgetResizable(true);
            area->setWidget(host);
        }
    }
    QLayout* layout = host->layout();
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(box);
    setObjectName(QString());
    // Visibility is read before setWidget reparents the frame; a frame not yet shown is hidden
    // again after it.
    const bool shown = isVisible();
    box->setWidget(this);
    // A subclass still adds its controls: the frame shows once it is built (OpenFrame, or the
    // queue for frames made directly), so that they show with it.
    if (!shown)
        hide();
    box->show();
    mScrollBox = box;
    // The filter makes a user closing the window go through Close first.
    if (kind == ckWindow)
        container->installEventFilter(this);
    // The frame control is connected only once the scroll box is in place.
    ConnectFrameControl();
}

void TFXFrame::UpdateCaption() {
    if (!mContainer)
        return;
    switch (mContainerKind) {
    case ckTab:
        // The tab is found by the index of the container page among the tabs.
        if (QTabWidget* tabs = TabsOf(mContainer))
            tabs->setTabText(tabs->indexOf(mContainer), GetCaption());
        break;
    case ckWindow:
        mContainer->setWindowTitle(GetCaption());
        break;
    default:
        break;
    }
}

void TFXFrame::SetFrameCaption(const QString& caption) {
    // The caption lives on the frame control when there is one, otherwise in the window title;
    // GetCaption reads the same place.
    if (mFrameControl)
        FrameControl()->FrameCaption = caption;
    else
        setWindowTitle(caption);
    UpdateCaption();
}

QString TFXFrame::GetCaption() const {
    if (!mFrameControl)
        return windowTitle();
    QString caption = FrameControl()->FrameCaption;
    // The control's hook may rewrite the caption before it is used.
    if (FrameControl()->OnFrameCaption)
        FrameControl()->OnFrameCaption(*FrameControl(), caption);
    return caption;
}

QScrollArea* TFXFrame::GetSubScrollBox() const {
    return mFrameControl ? FrameControl()->SubScrollBox.data() : nullptr;
}

void TFXFrame::ConnectFrameControl() {
    if (!mFrameControl)
        return;
    FrameControl()->ApplySize();
    if (FrameControl()->OnConnected)
        FrameControl()->OnConnected(*FrameControl());
}

bool TFXFrame::eventFilter(QObject* watched, QEvent* event) {
    // The user closing the window closes the frame first, which may refuse.
    if (event->type() == QEvent::Close && watched == mContainer && mContainerKind == ckWindow && !mClosing) {
        bool closed = false;
        try {
            // A throwing Close counts as refused and keeps the window open.
            closed = Close(0, false);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
        if (!closed) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFXFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The wait indicator stays centred over the frame as it resizes.
    if (mWait)
        mWait->Centre();
}

void TFXFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Accelerators are assigned once, on the first show.
    if (!mAcceleratorsSet) {
        mAcceleratorsSet = true;
        AssignAccelerators(this);
    }
}

// ---- closing ----------------------------------------------------------------------------------------

bool TFXFrame::Close(int value, bool force) {
    // Re-entry during a close reports success without doing it again.
    if (mClosing)
        return true;
    // Guards against this frame being destroyed by a child's close or a dialog.
    QPointer<TFXFrame> self(this);
    BringIntoView(this);
    if (!force) {
        // CanClose and the confirmation apply only to an unforced close; a forced close skips
        // both.
        if (!CanClose())
            return false;
        if (!Children().empty() &&
            !::Confirm(Utf8ToCp1252("Isto fechará todas as telas relacionadas a esta.\r\nConfirma?"),
                       true)) // a stray Return keeps what was typed
            return false;
    }
    // Children close forced; a child that refuses and still exists stops this close, and if this
    // frame itself is gone the close counts as done.
    for (TFXFrame* child : Children()) {
        QPointer<TFXFrame> c(child);
        if (!child->Close(0, true) && c)
            return false;
        if (!self)
            return true;
    }
    // Set before the signal so handlers calling Close again return at once; the value is stored
    // before Release so the caller's CalledClosed can read it.
    mClosing = true;
    emit closing();
    mCloseValue = value;
    Release();
    SetCaller(nullptr);
    return true;
}

void TFXFrame::FreeLater(QObject* object) {
    if (!object)
        return;
    // Inside a hold the object waits in mHeldFrees; otherwise it goes straight to the main queue's
    // deferred free.
    if (mHolds > 0)
        mHeldFrees.emplace_back(object);
    else
        TXMainExec::Instance().FreeLater(object);
}

void TFXFrame::BeginHold() {
    ++mHolds;
}

void TFXFrame::EndHold() {
    // An EndHold with no hold is ignored; only the outermost end flushes.
    if (mHolds == 0 || --mHolds > 0)
        return;
    // Moved out first so frees requested while flushing start a fresh list.
    auto frees = std::move(mHeldFrees);
    mHeldFrees.clear();
    for (const auto& o : frees)
        if (o)
            TXMainExec::Instance().FreeLater(o);
    // The error dialog and validation deferred during the hold are posted now, the error first.
    if (mErrorAfterHold) {
        mErrorAfterHold = false;
        PostQueuedError();
    }
    if (mConfirmAfterHold) {
        mConfirmAfterHold = false;
        PostValidation();
    }
}

void TFXFrame::Release() {
    if (mReleased)
        return;
    // Focus inside the frame is cleared before it leaves, so no control keeps focus in a widget
    // about to be freed.
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    // Without a container nothing is released and mReleased stays false.
    if (!mContainer)
        return;
    mReleased = true;
    QWidget* container = mContainer;
    // mReleased is set and the container cleared before the teardown, so a re-entrant Release
    // returns at once.
    mContainer = nullptr;
    switch (mContainerKind) {
    case ckTab:
        if (QTabWidget* tabs = TabsOf(container))
            tabs->removeTab(tabs->indexOf(container));
        container->hide();
        FreeLater(container);
        break;
    case ckWindow:
        container->removeEventFilter(this);
        // Freed through the queue (not by the close) so that a running wait can hold it.
        container->setAttribute(Qt::WA_DeleteOnClose, false);
        container->close();
        container->hide();
        FreeLater(container);
        break;
    // A panel frame leaves its scroll box: takeWidget hands the frame back, the box is freed
    // later, and the frame is unparented and freed later too.
    default:
        if (QScrollArea* box = ScrollBox()) {
            box->hide();
            box->takeWidget();
            FreeLater(box);
        }
        hide();
        setParent(nullptr);
        FreeLater(this);
        break;
    }
    DetachFromMain();
    AfterRelease();
    // The caller hears of the close last, after the frame is out of its container; its errors are
    // shown rather than propagated.
    if (TFXFrame* caller = mCaller) {
        try {
            caller->CalledClosed(this);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    }
}

void TFXFrame::AfterRelease() {
    if (mCaller)
        BringIntoView(mCaller);
}

// ---- wait ---------------------------------------------------------------------------------------------

void TFXFrame::DenyEdits() {
    // The first of nested waits creates the indicator, disables the frame and remembers the focus
    // to restore; later calls only count.
    if (mWaitCount == 0) {
        mWait = std::make_unique<TXWait>();
        mWait->AttachTo(this);
        setEnabled(false);
        QWidget* form = window();
        // The form's focused widget is taken only when the frame is not itself the window.
        mFocusAfterWait = form && form != this ? form->focusWidget() : nullptr;
        // On the first wait with a frame control connected, its first control replaces that focus.
        if (mFirstFocus && mFrameControl) {
            mFocusAfterWait = FrameControl()->FirstControl;
            mFirstFocus = false;
        }
    }
    ++mWaitCount;
}

void TFXFrame::AllowEdit() {
    // Each AllowEdit must pair a DenyEdits; an extra one throws.
    if (mWaitCount == 0)
        throw std::runtime_error("AllowEdit out of DenyEdits");
    if (--mWaitCount > 0)
        return;
    // The frame control is connected after the construction's wait began.
    if (mFirstFocus && mFrameControl) {
        mFocusAfterWait = FrameControl()->FirstControl;
        mFirstFocus = false;
    }
    mWait.reset();
    setEnabled(true);
    // Focus returns only to a control that can take it once brought into view.
    if (QWidget* focus = mFocusAfterWait) {
        BringIntoView(focus);
        if (CanFocus(focus))
            focus->setFocus();
    }
}

void TFXFrame::Save(bool valid) {
    (void)valid;
    // The base only clears the saving flag set by Confirm; valid is not used here.
    mSaving = false;
}

void TFXFrame::Confirm() {
    mSaving = true;
    // Validation runs from the queue, not inline.
    PostValidation();
}

void TFXFrame::PostValidation() {
    Post(
        0,
        [this] {
            // A field check still waiting for the server: validate once it has its answer.
            if (Held()) {
                mConfirmAfterHold = true;
                return;
            }
            try {
                // Validate's result is what Save receives.
                Save(Validate());
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
        },
        this);
}

// ---- the call protocol -------------------------------------------------------------------------------

void TFXFrame::CallCreated(TFXFrame* called, const std::string& id) {
    if (mFrameControl && FrameControl()->OnCallCreated)
        FrameControl()->OnCallCreated(*FrameControl(), called, id);
    if (called)
        if (TXFrameControl* fc = called->FrameControl(); fc && fc->OnCalledFrom)
            fc->OnCalledFrom(*fc, this);
}

TFXFrame* TFXFrame::CallFrame(TXCallTarget* component, const std::string& id, QWidget* control,
                              const std::string& frameClass, const std::string& resultMap, bool multiSelect,
                              bool autoInsert, int openMode, QWidget* container) {
    // One pending call per id: a second call with the same id while the first is open returns
    // nullptr without opening anything.
    if (mPendingCalls.count(id))
        return nullptr;
    auto data = std::make_unique<TXCallData>();
    data->Id = id;
    data->MultiSelect = multiSelect;
    data->AutoInsert = autoInsert;
    TXF9Call call;
    call.Component = component;
    // ApplyCall uses the call target only while this object pointer is non-null.
    call.ComponentObject = component ? component->CallTargetObject() : nullptr;
    call.Control = control;
    call.Id = id;
    call.ResultMap = resultMap;
    // Pending before the open: a modal frame is closed again before OpenFrame returns.
    mPendingCalls[id] = call;
    QPointer<TFXFrame> self(this);
    TFXFrame* called = nullptr;
    try {
        called = ::OpenFrame(frameClass, this, std::move(data), container, openMode);
    } catch (...) {
        // On an exception the pending entry is removed, unless this frame was destroyed meanwhile,
        // and the exception is rethrown.
        if (self)
            mPendingCalls.erase(id);
        throw;
    }
    // If opening destroyed this frame, nothing more of it is touched.
    if (!self)
        return nullptr;
    // A frame that did not open or is already released counts as no call; its pending entry, if
    // still there, is dropped.
    if (!called || called->Released()) {
        mPendingCalls.erase(id);
        return nullptr;
    }
    CallCreated(called, id);
    return called;
}

void TFXFrame::CalledClosed(TFXFrame* called) {
    // The hook runs for every closed called frame, even one with no pending call.
    if (mFrameControl && FrameControl()->OnCalledClosed)
        FrameControl()->OnCalledClosed(*FrameControl(), called);
    if (!called)
        return;
    auto it = mPendingCalls.find(called->CallData().Id);
    if (it == mPendingCalls.end())
        return;
    // Copied before erasing, since the entry goes away with the iterator.
    const TXF9Call call = it->second;
    mPendingCalls.erase(it);
    // Records count only when the called frame closed as selected; a cancelled one returns nothing.
    if (called->CloseValue() != 1)
        return;
    const TXCallData& data = called->CallData();
    // Records are copied back only when there are some, the call asked for auto insert and the
    // result map has content.
    if (data.Count() > 0 && data.AutoInsert && !Trim(call.ResultMap).empty())
        ApplyCall(called, call);
}

void TFXFrame::ApplyCall(TFXFrame* called, const TXF9Call& call) {
    // If the target's object is gone, the call target pointer is not used.
    TXCallTarget* entry = call.ComponentObject ? call.Component : nullptr;
    if (!entry)
        return;
    const auto insertFailed = [&] { ShowError("problema ao inserir linha no DE " + entry->DataEntryName()); };
    // A new record is appended when the entry has no current record or the call came from no
    // control; otherwise the first result fills the current record.
    if (!entry->HasCurrent() || !call.Control) {
        if (!entry->AppendRecord()) {
            insertFailed();
            return;
        }
    }
    if (QWidget* control = call.Control) {
        BringIntoView(control);
        if (CanFocus(control))
            control->setFocus();
    }
    TXCallData& data = called->CallData();
    data.First();
    // The record index taken before the copy is restored at the end, so the entry returns to the
    // row current before the results were written.
    const int remembered = entry->RecordIndex();
    const auto pairs = ParseResultMap(call.ResultMap);
    while (!data.Eof()) {
        // Each pair copies the called frame's source field into the entry's target field.
        for (const auto& [target, source] : pairs)
            entry->SetValue(target, data.Read(source));
        entry->CalledDataLoaded(call.Id);
        data.Next();
        // A further record is appended only while rows remain, so N rows fill the current record
        // plus N-1 appended ones.
        if (!data.Eof() && !entry->AppendRecord()) {
            insertFailed();
            return;
        }
    }
    entry->SetRecordIndex(remembered);
}

std::vector<TXCallTarget*> TFXFrame::CallTargets() const {
    std::vector<TXCallTarget*> out;
    // Only targets whose nearest frame is this one count, leaving targets of nested frames to
    // those frames.
    for (QObject* o : findChildren<QObject*>())
        if (auto* t = dynamic_cast<TXCallTarget*>(o); t && ParentFrame(o) == this)
            out.push_back(t);
    return out;
}

bool TFXFrame::TabKey() {
    bool ok = true;
    for (TXCallTarget* t : CallTargets()) {
        // Every target is posted and its tab stops updated even after one fails; the result is
        // false if any failed.
        if (!t->PostEdit(true))
            ok = false;
        t->UpdateTabStops();
    }
    return ok;
}

// ---- validation --------------------------------------------------------------------------------------

void TFXFrame::QueueError(QWidget* control, const std::string& message) {
    // The first message of a batch records the control and posts one display; later ones are
    // appended on new lines, so all messages queued before that display runs share one dialog.
    if (mPendingError.empty()) {
        mErrorControl = control;
        PostQueuedError();
    } else {
        mPendingError += "\r\n";
    }
    mPendingError += message;
}

void TFXFrame::PostQueuedError() {
    Post(
        0,
        [this] {
            // A check that waits for the server runs the queue inside its wait: the messages of the
            // checks still to come in this validation belong in the same dialog.
            if (mHolds > 0) {
                mErrorAfterHold = true;
                return;
            }
            try {
                ShowQueuedError();
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
        },
        this);
}

void TFXFrame::ShowQueuedError() {
    // Taken out before showing, so messages queued during the dialog start a new batch.
    const std::string text = std::move(mPendingError);
    mPendingError.clear();
    QPointer<QWidget> control = mErrorControl;
    mErrorControl = nullptr;
    if (text.empty())
        return;
    if (control)
        BringIntoView(control);
    ShowError(text);
    if (control && CanFocus(control))
        control->setFocus();
}

bool TFXFrame::CheckValue(QWidget* control, bool ok, const std::string& message) {
    if (!ok)
        QueueError(control, message);
    return ok;
}

bool TFXFrame::RequireValue(QWidget* control, const TXVariant& value, const std::string& fieldCaption) {
    bool ok;
    // Empty or null fails; a string must be non-empty; a number must be non-zero, so 0 fails and
    // 0.5 passes; a value with no numeric reading counts as present.
    if (value.IsEmptyOrNull())
        ok = false;
    else if (value.IsString())
        ok = !value.StringRef().empty();
    else {
        try {
            ok = value.AsDouble() != 0;
        } catch (const EXVariantError&) {
            ok = true; // a value of no number kind is there
        }
    }
    return CheckValue(control, ok, "Informe o valor para o campo " + fieldCaption);
}

// ---- helpers -----------------------------------------------------------------------------------------

TFXFrame* ParentFrame(const QObject* component) {
    return FindParentOfClass<TFXFrame>(component);
}

QWidget* ParentForm(const QObject* component, bool includeMain) {
    const QObject* o = component;
    // Walks up from non-widget objects to the first widget ancestor, whose top-level window is the
    // form.
    while (o && !o->isWidgetType())
        o = o->parent();
    if (!o)
        return nullptr;
    QWidget* form = static_cast<const QWidget*>(o)->window();
    // With includeMain false the main window does not count as a form.
    if (!includeMain && form == static_cast<QWidget*>(MainWindow()))
        return nullptr;
    return form;
}

bool CanFocus(const QWidget* control) {
    return control && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus;
}

void BringIntoView(QWidget* control) {
    // Any exception during the walk is swallowed, so bringing into view never fails the caller.
    try {
        QWidget* previous = control;
        // previous trails w by one step: when w is a tab widget's stack, previous is the page to
        // select.
        for (QWidget* w = control; w; previous = w, w = w->parentWidget()) {
            if (w != control) {
                if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
                    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                        tabs->setCurrentWidget(previous);
                } else if (auto* area = qobject_cast<QScrollArea*>(w)) {
                    // A scroll area scrolls only when the control lies inside its content widget.
                    if (area->widget() && area->widget()->isAncestorOf(control))
                        area->ensureWidgetVisible(control);
                }
            }
            // The walk stops at the first window; a window other than the main one is raised and
            // activated when visible.
            if (w->isWindow()) {
                if (w != static_cast<QWidget*>(MainWindow()) && w->isVisible()) {
                    w->raise();
                    w->activateWindow();
                }
                break;
            }
        }
    } catch (...) {
    }
}

bool CheckAndFocus(QWidget* control, bool ok, const std::string& message) {
    if (ok)
        return true;
    ShowError(message);
    // Focus moves only when the control is visible and enabled.
    if (control && control->isVisible() && control->isEnabled()) {
        BringIntoView(control);
        if (CanFocus(control))
            control->setFocus();
    }
    return false;
}

std::string CallFromControl(QWidget* control, const std::string& className, const std::string& callId,
                            bool autoInsert, bool multiSelect, const std::string& resultMap) {
    // Errors come back as text, empty on success: the class must be registered, the control must
    // sit in a frame and some call target there must bind it.
    if (!FindFrameClass(className))
        return Utf8ToCp1252("Classe ") + className + Utf8ToCp1252(" não encontrada");
    TFXFrame* frame = ParentFrame(control);
    if (!frame)
        return Utf8ToCp1252("Frame pai não encontrado");
    TXCallTarget* entry = nullptr;
    for (TXCallTarget* t : frame->CallTargets())
        if (t->BindsControl(control)) {
            entry = t;
            break;
        }
    if (!entry)
        return Utf8ToCp1252("DataEntry não encontrado");
    // Without auto insert the entry needs a current record; within this branch the edit is posted
    // either way, but the call opens only for a control that takes Tab focus.
    if (autoInsert || entry->HasCurrent()) {
        entry->PostEdit(false);
        entry->UpdateTabStops();
        if (control->focusPolicy() & Qt::TabFocus)
            frame->CallFrame(entry, callId, control, className, resultMap, multiSelect, autoInsert, omDefault,
                             nullptr);
    }
    return {};
}

TFXFrame* OpenCadFrame(const std::string& frameClass, int op, int openMode, QWidget* container) {
    TFXFrame* frame = ::OpenFrame(frameClass, nullptr, nullptr, container, openMode);
    // The cad operation is set only when the frame was created.
    if (frame)
        frame->SetCadOp(op);
    return frame;
}

// Parses target=source pairs separated by semicolons, trimming each side; a pair without '=' maps
// a field to itself and empty pairs are skipped, so "a = x; b;;" gives (a, x) and (b, b).
std::vector<std::pair<std::string, std::string>> ParseResultMap(const std::string& map) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string_view rest = map;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        const std::string_view pair = rest.substr(0, semi);
        // A last pair without a trailing semicolon leaves rest empty and ends the loop.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        const size_t eq = pair.find('=');
        std::string target = Trim(pair.substr(0, eq));
        std::string source = eq == std::string_view::npos ? target : Trim(pair.substr(eq + 1));
        if (target.empty() && source.empty())
            continue;
        out.emplace_back(std::move(target), std::move(source));
    }
    return out;
}
