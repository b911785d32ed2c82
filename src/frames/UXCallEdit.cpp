/*
 * Keeps a "..." tool button as a sibling of the line edit, just right of it, and runs the lookup
 * through CallFromControl on F9 or a click. The button is created under the edit's parent, not
 * under the edit, so the edit moves, reparents and deletes it itself. The event override re-runs
 * PlaceButton on every geometry, visibility, enable, focus and paint event so the button keeps up
 * with the edit.
 */
#include "frames/UXCallEdit.h"

#include "foundation/UXDialogs.h"
#include "shell/UFXFrame.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>

// parent may be null: the button then starts without a parent, and PlaceButton keeps it hidden
// until one exists.
TXCallEdit::TXCallEdit(QWidget* parent) : QLineEdit(parent), mButton(new QToolButton(parent)) {
    mButton->setText(QStringLiteral("..."));
    mButton->setFocusPolicy(Qt::NoFocus);
    connect(mButton, &QToolButton::clicked, this, &TXCallEdit::Call);
    PlaceButton();
}

TXCallEdit::~TXCallEdit() {
    // The button is the parent's child, so Qt would not delete it with the edit; the QPointer
    // turns null if the parent already destroyed it, and deleting null does nothing.
    delete mButton.data();
}

void TXCallEdit::SetCallShowButton(bool show) {
    mShowButton = show;
    PlaceButton();
}

int TXCallEdit::ButtonRoom() const {
    // 1 + 3 is the gap PlaceButton leaves after the edit, plus the hint height as the side: a hint
    // height of 21 gives 25.
    return mShowButton ? 1 + 3 + sizeHint().height() : 0;
}

// Beside the edit, 3 pixels to its right, square and as tall as the edit; enabled while the edit is a
// tab stop.
void TXCallEdit::PlaceButton() {
    if (!mButton)
        return;
    if (mButton->parentWidget() != parentWidget())
        mButton->setParent(parentWidget());
    const int side = mShowButton ? height() : 0;
    // geometry().right() is the edit's last pixel column, so +1 is the first column after it and
    // +3 the gap; a hidden button gets a side of 0.
    mButton->setGeometry(geometry().right() + 1 + 3, y(), side, height());
    mButton->setVisible(mShowButton && isVisibleTo(parentWidget() ? parentWidget() : this) && parentWidget());
    mButton->setEnabled(isEnabled() && (focusPolicy() & Qt::TabFocus));
}

bool TXCallEdit::event(QEvent* e) {
    const bool r = QLineEdit::event(e);
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Paint:
        PlaceButton(); // the tab stop has no event of its own: refreshed with whatever comes
        break;
    default:
        break;
    }
    return r;
}

void TXCallEdit::keyPressEvent(QKeyEvent* e) {
    // The keypad flag is masked off so that F9 counts only when Shift, Ctrl, Alt and Meta are all
    // up.
    if (e->key() == Qt::Key_F9 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        Call();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TXCallEdit::Call() {
    const std::string error =
        CallFromControl(this, CallClass, CallId, CallAutoInsert, CallMultiSelect, CallResult);
    if (!error.empty())
        ShowError("Erro no CallEdit " + objectName().toStdString() + " ao tentar chamar frame: " + error);
}
