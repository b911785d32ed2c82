/*
 * Paints from an image held in device pixels, so it stays sharp on HiDPI screens. Rebuild
 * reallocates the image when needed and lets OnPaintBuffer fill it. paintEvent only copies the
 * exposed part, so repaints never call the callback.
 */
#include "printing/UXPaintBox.h"

#include <QPaintEvent>
#include <QPainter>

TXPaintBox::TXPaintBox(QWidget* parent) : QWidget(parent) {
    // The buffer covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TXPaintBox::Rebuild() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (mBuffer.size() != pixels || mBuffer.devicePixelRatio() != ratio) {
        // The size is at least 1x1, so painters on a zero-size widget still get a valid image.
        mBuffer = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB888);
        mBuffer.setDevicePixelRatio(ratio);
        // 96 pixels per inch in widget pixels, like the screen the preview is sized for.
        mBuffer.setDotsPerMeterX(qRound(96 / 0.0254));
        mBuffer.setDotsPerMeterY(qRound(96 / 0.0254));
        mBuffer.fill(Qt::white);
    }
    if (OnPaintBuffer)
        OnPaintBuffer(*this);
    update();
}

void TXPaintBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Rebuild();
}

void TXPaintBox::paintEvent(QPaintEvent* event) {
    // After a move to a screen with another pixel ratio, the image is rebuilt before copying so
    // that it is not scaled.
    if (mBuffer.devicePixelRatio() != devicePixelRatioF())
        Rebuild();
    QPainter painter(this);
    // The source rectangle is the exposed rectangle times the ratio. At ratio 2, a 10x10 area at
    // (5,5) reads 20x20 image pixels from (10,10).
    painter.drawImage(event->rect(), mBuffer,
                      QRectF(QPointF(event->rect().topLeft()) * mBuffer.devicePixelRatio(),
                             QSizeF(event->rect().size()) * mBuffer.devicePixelRatio()));
}
