#pragma once
// A control that paints from an off-screen image of its own size (in device pixels, so it stays sharp
// on HiDPI screens). The image is rebuilt on every resize and OnPaintBuffer fills it.

#include <QImage>
#include <QWidget>

#include <functional>

class TXPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TXPaintBox(QWidget* parent = nullptr);

    // The buffer; its device pixel ratio is the widget's, so painters on it work in widget pixels.
    QImage& Buffer() { return mBuffer; }
    std::function<void(TXPaintBox& box)> OnPaintBuffer;
    // Rebuilds the buffer when the size or the screen's pixel ratio changed, and fills it again.
    void Rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage mBuffer;
};
