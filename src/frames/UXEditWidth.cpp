/*
 * Computes the width a line edit needs. It takes the sample's advance in the edit's font, adds the
 * internal, text and contents margins and one pixel for the cursor, and the style then grows that
 * by its frame and padding for CT_LineEdit.
 */
#include "frames/UXEditWidth.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

int EditWidthFor(const QLineEdit& edit, const QString& sample) {
    constexpr int kHorizontalMargin = 2; // QLineEdit's own margin on each side of the text
    const QFontMetrics fm = edit.fontMetrics();
    const QMargins tm = edit.textMargins();
    const QMargins cm = edit.contentsMargins();
    const int w = fm.horizontalAdvance(sample) + 2 * kHorizontalMargin + tm.left() + tm.right() + cm.left() +
                  cm.right() + 1; // the cursor after the last character
    const int h = fm.height() + tm.top() + tm.bottom() + cm.top() + cm.bottom();
    QStyleOptionFrame opt;
    opt.initFrom(&edit);
    // A frameless edit gets a frame width of 0, so the style adds no border.
    opt.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), &edit).width();
}
