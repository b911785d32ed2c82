#pragma once
// The frame control: a non-visual component placed on a frame (at most one) carrying the frame's
// design-time settings (caption, first control, rights option, the window size rule) and events.

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <string>

class QWidget;
class TFXFrame;

class TXFrameControl : public QObject {
    Q_OBJECT
public:
    // Connects to frame at once (the parent); a parent that is no frame, or a frame that already has a
    // frame control, shows the error and leaves this control unconnected.
    explicit TXFrameControl(QObject* frame);
    ~TXFrameControl() override;

    TFXFrame* Frame() const { return mFrame; }

    QPointer<QWidget> FirstControl;     // focused when the frame's first wait ends
    QString FrameCaption;               // the tab or window title
    std::string LocalRightsName;        // rights option of the screen
    QPointer<QScrollArea> SubScrollBox; // hosts frames opened in panel mode

    int ClientHeight() const { return mClientHeight; }
    int ClientWidth() const { return mClientWidth; }
    bool ResizableHeight() const { return mResizableHeight; }
    bool ResizableWidth() const { return mResizableWidth; }
    // A positive new size, or a changed flag, applies the size rule again.
    void SetClientHeight(int height);
    void SetClientWidth(int width);
    void SetResizableHeight(bool resizable);
    void SetResizableWidth(bool resizable);

    // The size rule on the window that holds the frame (only when its container is a window, never
    // the main window): a side that may not be resized is fixed; the client area is set to
    // ClientWidth x ClientHeight where they are positive.
    void ApplySize();

    std::function<void(TXFrameControl& sender, TFXFrame* called, const std::string& id)> OnCallCreated;
    std::function<void(TXFrameControl& sender, TFXFrame* called)> OnCalledClosed;
    std::function<void(TXFrameControl& sender, TFXFrame* caller)> OnCalledFrom;
    std::function<void(TXFrameControl& sender)> OnConnected;
    std::function<void(TXFrameControl& sender, QString& caption)> OnFrameCaption;

private:
    QPointer<TFXFrame> mFrame;
    int mClientHeight = 0;
    int mClientWidth = 0;
    bool mResizableHeight = true;
    bool mResizableWidth = true;
};

// The frame control of registration screens; adds nothing.
class TXCadControl : public TXFrameControl {
    Q_OBJECT
public:
    using TXFrameControl::TXFrameControl;
};
