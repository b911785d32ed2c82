#pragma once
// The wait panel shown over a frame while it waits: a bordered panel with three centred bold lines,
// "Aguarde" and two empty ones. Long operations write their stage on line 1 and their progress on
// line 2.

#include <QFrame>
#include <QPointer>

#include <array>
#include <string>

class QLabel;
class QWidget;

class TFXWait : public QFrame {
    Q_OBJECT
public:
    explicit TFXWait(QWidget* parent);
    QLabel* Line(int line) const { return mLines.at(static_cast<size_t>(line)); }

private:
    std::array<QLabel*, 3> mLines{};
};

class TXWait {
public:
    TXWait();
    ~TXWait(); // frees the panel
    TXWait(const TXWait&) = delete;
    TXWait& operator=(const TXWait&) = delete;

    // Places the panel over frame (a child of it), centred and in front.
    void AttachTo(QWidget* frame);
    // Lines 0..2; texts are Windows-1252. Other line numbers are ignored (read as ""). A text wider
    // than its line widens the panel, never beyond its frame.
    void SetText(int line, const std::string& text);
    std::string GetText(int line) const;
    // The panel's width; each line is 12 pixels narrower.
    void SetWidth(int pixels);
    // Centres the panel again and repaints it at once.
    void Refresh();
    // Centres the panel in its frame (integer halves of both sizes).
    void Centre();
    TFXWait* Panel() const { return mPanel; }

private:
    QPointer<TFXWait> mPanel;
};
