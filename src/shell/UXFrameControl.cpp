/*
 * Ties a frame control to its TFXFrame parent and applies the window size rule. The constructor
 * registers with the frame only when the parent is a frame that has no control yet. The destructor
 * unregisters only while it is still the registered control. Each size setter stores its value and
 * then calls ApplySize, which acts only on a window container other than the main window.
 */
#include "shell/UXFrameControl.h"

#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "shell/UFXFrame.h"
#include "shell/UFXMain.h"

#include <QWidget>

TXFrameControl::TXFrameControl(QObject* frame) : QObject(frame) {
    auto* f = qobject_cast<TFXFrame*>(frame);
    // On either error mFrame stays null, so ApplySize and the destructor do nothing.
    if (!f) {
        ShowError("Invalid container for TXFrameControl - " +
                  std::string(frame ? frame->metaObject()->className() : "nil"));
        return;
    }
    if (TXFrameControl* other = f->FrameControl()) {
        ShowError("There is another TXFrameControl (" + FromQString(other->objectName()) +
                  ") in this TFXFrame");
        return;
    }
    mFrame = f;
    f->SetFrameControl(this);
    f->ConnectFrameControl();
}

TXFrameControl::~TXFrameControl() {
    // mFrame is a QPointer, so a frame destroyed first reads as null here.
    if (mFrame && mFrame->FrameControl() == this)
        mFrame->SetFrameControl(nullptr);
}

void TXFrameControl::SetClientHeight(int height) {
    // A non-positive value is ignored, so the setter cannot turn a size back to 0.
    if (height <= 0 || height == mClientHeight)
        return;
    mClientHeight = height;
    ApplySize();
}

void TXFrameControl::SetClientWidth(int width) {
    if (width <= 0 || width == mClientWidth)
        return;
    mClientWidth = width;
    ApplySize();
}

void TXFrameControl::SetResizableHeight(bool resizable) {
    mResizableHeight = resizable;
    ApplySize();
}

void TXFrameControl::SetResizableWidth(bool resizable) {
    mResizableWidth = resizable;
    ApplySize();
}

void TXFrameControl::ApplySize() {
    if (!mFrame || mFrame->ContainerKind() != ckWindow)
        return;
    QWidget* window = mFrame->Container();
    if (!window || window == MainWindow())
        return;
    // A size of 0 keeps the window's current size. Example: ClientHeight 0, a window 300 pixels
    // tall and height not resizable fixes the height at 300.
    const int height = mClientHeight > 0 ? mClientHeight : window->height();
    const int width = mClientWidth > 0 ? mClientWidth : window->width();
    if (!mResizableHeight)
        window->setFixedHeight(height);
    else {
        // Clearing the limits undoes a fixed height set while the flag was off.
        window->setMinimumHeight(0);
        window->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (!mResizableWidth)
        window->setFixedWidth(width);
    else {
        window->setMinimumWidth(0);
        window->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    window->resize(width, height);
}
