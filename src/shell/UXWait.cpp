/*
 * TFXWait is the panel widget: 120 pixels wide, with three bold centred labels 12 pixels narrower.
 * TXWait owns one panel through a QPointer, creates it on the first AttachTo and reparents it
 * after that. SetText, SetWidth and Refresh all centre the panel again. Every call before the
 * first AttachTo returns without effect, because mPanel is null.
 */
#include "shell/UXWait.h"

#include "foundation/UXQtText.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kDefaultWidth = 120;
constexpr int kLineMargin = 12;
} // namespace

TFXWait::TFXWait(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FXWait"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // The frame under the panel is disabled; the panel keeps the enabled look.
    QPalette p = palette();
    // Copies every Active colour role into the Disabled group, so a disabled parent does not grey
    // the panel.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        p.setColor(QPalette::Disabled, r, p.color(QPalette::Active, r));
    }
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    // Half the margin on each side makes label width plus margins equal the panel width: 108 + 6 +
    // 6 = 120.
    layout->setContentsMargins(kLineMargin / 2, 6, kLineMargin / 2, 6);
    layout->setSpacing(2);
    QFont bold = font();
    bold.setBold(true);
    for (size_t i = 0; i < mLines.size(); ++i) {
        auto* line = new QLabel(this);
        line->setAlignment(Qt::AlignCenter);
        line->setFont(bold);
        line->setObjectName(QStringLiteral("Line%1").arg(i));
        layout->addWidget(line);
        mLines[i] = line;
    }
    mLines[0]->setText(QStringLiteral("Aguarde"));
    setFixedWidth(kDefaultWidth);
    for (QLabel* line : mLines)
        line->setFixedWidth(kDefaultWidth - kLineMargin);
    // Sets the height from the three labels in the layout.
    adjustSize();
}

TXWait::TXWait() = default;

TXWait::~TXWait() {
    // The QPointer reads null when Qt already deleted the panel with its parent; deleting null
    // does nothing.
    delete mPanel.data();
}

void TXWait::AttachTo(QWidget* frame) {
    if (!mPanel)
        mPanel = new TFXWait(frame);
    else
        mPanel->setParent(frame);
    Centre();
    mPanel->show();
    mPanel->raise();
}

void TXWait::SetText(int line, const std::string& text) {
    if (!mPanel || line < 0 || line >= 3)
        return;
    QLabel* label = mPanel->Line(line);
    label->setText(ToQString(text));
    // A stage longer than the panel widens it (up to its frame's width) instead of being cut.
    const int needed = label->sizeHint().width();
    // The panel only grows here, never shrinks.
    if (needed <= label->width())
        return;
    // Example: sizeHint 200, frame 150 wide, panel 120: pixels = min(212, max(142, 120)) = 142, so
    // the width becomes 142. In a frame narrower than the panel plus 8, max keeps the panel width
    // and nothing changes.
    int pixels = needed + kLineMargin;
    if (const QWidget* frame = mPanel->parentWidget())
        pixels = std::min(pixels, std::max(frame->width() - 8, mPanel->width()));
    if (pixels > mPanel->width())
        SetWidth(pixels);
}

std::string TXWait::GetText(int line) const {
    if (!mPanel || line < 0 || line >= 3)
        return {};
    return FromQString(mPanel->Line(line)->text());
}

void TXWait::SetWidth(int pixels) {
    // A width of 12 or less is ignored so that labels never get zero or negative width.
    if (!mPanel || pixels <= kLineMargin)
        return;
    mPanel->setFixedWidth(pixels);
    for (int i = 0; i < 3; ++i)
        mPanel->Line(i)->setFixedWidth(pixels - kLineMargin);
    Centre();
}

void TXWait::Refresh() {
    if (!mPanel)
        return;
    Centre();
    mPanel->raise();
    mPanel->repaint();
}

void TXWait::Centre() {
    if (!mPanel)
        return;
    // adjustSize comes first so that the height used for centring matches the labels.
    mPanel->adjustSize();
    QWidget* frame = mPanel->parentWidget();
    if (!frame)
        return;
    // A panel larger than its frame gets a negative offset and overhangs both sides equally.
    mPanel->move(frame->width() / 2 - mPanel->width() / 2, frame->height() / 2 - mPanel->height() / 2);
}
