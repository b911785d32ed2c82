#pragma once
// Base of every screen: a widget installed in the container it was opened in (tab sheet, window or
// panel) inside a private scroll box, registered in the main window's frame list while it lives.
// It knows its caller and the frames it called, waits (DenyEdits/AllowEdit with the wait panel),
// queues field errors for one dialog after the current event, and runs the call protocol through
// which a screen opens another to pick records for one of its data entries.

#include "foundation/UXDataList.h"
#include "foundation/UXVariant.h"
#include "shell/UXCallData.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;
class TXCallTarget;
class TXFrameControl;
class TXWait;

// One open call of a frame: where the returned records go and which control started it.
struct TXF9Call {
    TXCallTarget* Component = nullptr; // the caller's data entry (a grid hands over its entry)
    QPointer<QObject> ComponentObject; // watches Component
    QPointer<QWidget> Control;         // the control that started the call; may be none
    std::string Id;
    std::string ResultMap; // "target=source;..." (see ParseResultMap)
};

// The kind of container a frame lives in.
enum TXContainerKind { ckNone, ckTab, ckWindow, ckPanel };

class TFXFrame : public QWidget {
    Q_OBJECT
public:
    // Installs the frame in container (the owner), registers it with the main window and starts in
    // the wait state: the subclass (or its session) calls AllowEdit when it is ready.
    explicit TFXFrame(QWidget* container);
    // Runs the closing that needs no override (children closed, caller told nothing more) and
    // unregisters. Screens are closed through Close before they are destroyed.
    ~TFXFrame() override;

    // ---- state
    QWidget* Container() const { return mContainer; }
    TXContainerKind ContainerKind() const { return mContainerKind; }
    QScrollArea* ScrollBox() const;
    TFXFrame* Caller() const { return mCaller; }
    // Frames opened by this one and still open.
    std::vector<TFXFrame*> Children() const;
    TXCallData& CallData() { return *mCallData; }
    const TXCallData& CallData() const { return *mCallData; }
    TXDataList& Params() { return mParams; }
    int CloseValue() const { return mCloseValue; }
    TXFrameControl* FrameControl() const;
    int WaitCount() const { return mWaitCount; }
    TXWait* Wait() const { return mWait.get(); } // the wait panel while WaitCount > 0
    QWidget* FocusAfterWait() const { return mFocusAfterWait; }
    bool FirstFocus() const { return mFirstFocus; }
    const std::string& PendingError() const { return mPendingError; }
    QWidget* ErrorControl() const { return mErrorControl; }
    const std::map<std::string, TXF9Call>& PendingCalls() const { return mPendingCalls; }
    bool Saving() const { return mSaving; }
    // Set once Close decided to close (the frame is on its way out).
    bool Closing() const { return mClosing; }
    // Set once Release ran.
    bool Released() const { return mReleased; }

    // Removes this frame from the old caller's children and adds it to the new caller's.
    void SetCaller(TFXFrame* caller);
    // Replaces the call data and runs CallDataSet; an empty argument keeps the current one.
    void SetCallData(std::unique_ptr<TXCallData> data);

    // ---- container
    // Installs the frame in container inside a new private scroll box; "Invalid container " + class
    // name for a widget that is neither a tab sheet, a window nor a panel.
    void SetContainer(QWidget* container);
    void UpdateCaption();
    void SetFrameCaption(const QString& caption);
    // Takes the frame out of its container (see Close); the caller hears of it through CalledClosed.
    void Release();
    // The container was made for this frame (tab sheet or window) and goes with it.
    void SetOwnsContainer(bool owns) { mOwnsContainer = owns; }
    bool OwnsContainer() const { return mOwnsContainer; }

    // ---- virtual operations
    // Ends one level of wait; "AllowEdit out of DenyEdits" without one.
    virtual void AllowEdit();
    // Fires this frame control's OnCallCreated, then the called frame control's OnCalledFrom.
    virtual void CallCreated(TFXFrame* called, const std::string& id);
    virtual void CallDataSet() {}
    // A frame opened by this one was released: fires OnCalledClosed and, for a pending call of an
    // AutoInsert call data that the called frame closed with 1, applies the returned records.
    virtual void CalledClosed(TFXFrame* called);
    // Connects the frame control: the size rule, then its OnConnected.
    virtual void ConnectFrameControl();
    // Starts one level of wait: the frame is disabled under the wait panel.
    virtual void DenyEdits();
    // Brings the caller into view.
    virtual void AfterRelease();
    // The frame control's FrameCaption through OnFrameCaption; without one, the window title.
    virtual QString GetCaption() const;
    virtual bool Validate() { return true; }
    // Clears Saving.
    virtual void Save(bool valid);
    // Sets Saving and runs Save(Validate()) after the current event.
    virtual void Confirm();
    virtual QScrollArea* GetSubScrollBox() const;
    // Closes the frame (value 1 confirmed, saved or selected; 0 cancelled). Unless force, a frame with
    // open called frames asks first; they are closed (0, forced) before it. False when it did not close.
    virtual bool Close(int value, bool force);

    // Whether the frame may close now (unsaved changes...); not asked when forced.
    virtual bool CanClose() { return true; }
    // Registration screens start on the record of their parameters instead of a new one.
    virtual void SetUpdateMode() {}
    // Registration screens: the operation to start with (see OpenCadFrame).
    virtual void SetCadOp(int op) { (void)op; }

    // Shown as the tab or window title.
    QString FrameCaption() const { return GetCaption(); }

    // ---- the call protocol
    // Opens frameClass to pick records for component (nothing when a call with this id is pending).
    // The opened frame, or nullptr (none opened, or a modal one already gone again).
    TFXFrame* CallFrame(TXCallTarget* component, const std::string& id, QWidget* control,
                        const std::string& frameClass, const std::string& resultMap, bool multiSelect,
                        bool autoInsert, int openMode = 0, QWidget* container = nullptr);

    // ---- validation
    // Queues message for one error dialog after the current event, focused on the first control.
    void QueueError(QWidget* control, const std::string& message);
    // QueueError(control, message) when not ok; returns ok.
    bool CheckValue(QWidget* control, bool ok, const std::string& message);
    // Null, "" and 0 fail with "Informe o valor para o campo " + fieldCaption (texts Windows-1252).
    bool RequireValue(QWidget* control, const TXVariant& value, const std::string& fieldCaption);

    // The data entries of this frame (not those of frames nested in it).
    std::vector<TXCallTarget*> CallTargets() const;
    // The Tab-key rule: every data entry posts its focused control with validation and recomputes its
    // tab stops; false when a validation refused (the key is then consumed).
    bool TabKey();

    // A running wait (WaitFor) holds the frame: while any runs, frees of the frame and its container
    // wait until the last one ends.
    void BeginHold();
    void EndHold();
    bool Held() const { return mHolds > 0; }

signals:
    // Close decided to close the frame (before Release).
    void closing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The first show gives the screen's buttons their Alt+letter accelerators.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TXFrameControl;
    void SetFrameControl(TXFrameControl* control);
    void PostQueuedError();
    void PostValidation();
    void ShowQueuedError();
    void ApplyCall(TFXFrame* called, const TXF9Call& call);
    void FreeLater(QObject* object);
    void DetachFromMain();

    QPointer<QWidget> mContainer;
    TXContainerKind mContainerKind = ckNone;
    QPointer<QWidget> mScrollBox; // a QScrollArea
    QPointer<TFXFrame> mCaller;
    std::vector<QPointer<TFXFrame>> mChildren;
    std::unique_ptr<TXCallData> mCallData;
    TXDataList mParams;
    int mCloseValue = 0;
    QPointer<QObject> mFrameControl; // a TXFrameControl
    int mWaitCount = 0;
    std::unique_ptr<TXWait> mWait;
    QPointer<QWidget> mFocusAfterWait;
    bool mFirstFocus = true;
    bool mAcceleratorsSet = false;
    std::string mPendingError;
    QPointer<QWidget> mErrorControl;
    std::map<std::string, TXF9Call> mPendingCalls;
    bool mSaving = false;
    bool mOwnsContainer = false;
    bool mClosing = false;
    bool mReleased = false;
    int mHolds = 0;
    std::vector<QPointer<QObject>> mHeldFrees;
    bool mErrorAfterHold = false;   // the queued error waits for the running waits to end
    bool mConfirmAfterHold = false; // Confirm's validation waits for the running waits to end
};

// ---- helpers shared by all frames

// The nearest parent (widget parents for widgets, QObject parents otherwise) that is a T, or nullptr.
template <class T>
T* FindParentOfClass(const QObject* component) {
    for (QObject* p = component ? component->parent() : nullptr; p; p = p->parent())
        if (auto* t = qobject_cast<T*>(p))
            return t;
    return nullptr;
}
// The frame that contains component (not the component itself), or nullptr.
TFXFrame* ParentFrame(const QObject* component);
// The enclosing window; the main window counts only when includeMain.
QWidget* ParentForm(const QObject* component, bool includeMain);
// Walks up from control: a tab page becomes current, a scroll area shows the child, a window other
// than the main window is raised. Failures stop the walk silently.
void BringIntoView(QWidget* control);
// Whether control is enabled, visible and takes focus.
bool CanFocus(const QWidget* control);
// Shows message as an error when not ok and, when the control is visible and enabled, brings it into
// view and focuses it; returns ok.
bool CheckAndFocus(QWidget* control, bool ok, const std::string& message);
// Starts the lookup of the data entry that binds control (the edit with a lookup button and the
// lookup combo box): "" when done, else the error text to show ("Classe X não encontrada", "Frame pai
// não encontrado", "DataEntry não encontrado").
std::string CallFromControl(QWidget* control, const std::string& className, const std::string& callId,
                            bool autoInsert, bool multiSelect, const std::string& resultMap);
// Opens a registration screen with no caller and sets its operation; nullptr when none opened.
TFXFrame* OpenCadFrame(const std::string& frameClass, int op, int openMode = 0, QWidget* container = nullptr);

// "a = x ; b" -> {("a","x"), ("b","b")}: target=source pairs, blanks trimmed, a pair without "="
// names the same field on both sides; empty pairs are skipped.
std::vector<std::pair<std::string, std::string>> ParseResultMap(const std::string& map);
