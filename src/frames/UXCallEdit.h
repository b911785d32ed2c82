#pragma once
// A single-line edit with a lookup: F9 or the "..." button beside it opens the screen of CallClass and
// brings the chosen record back into the data entry that binds the edit.

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <string>

class TXCallEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TXCallEdit(QWidget* parent = nullptr);
    ~TXCallEdit() override;

    bool CallAutoInsert = true;
    std::string CallClass;
    std::string CallId;
    bool CallMultiSelect = false;
    std::string CallResult; // "target=source;..." fields brought back
    bool CallShowButton() const { return mShowButton; }
    void SetCallShowButton(bool show);

    QToolButton* Button() const { return mButton; }
    // The room a layout must leave to the right of the edit for the button (none when hidden).
    int ButtonRoom() const;
    // Starts the lookup; an error is shown, not raised.
    void Call();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceButton();

    QPointer<QToolButton> mButton;
    bool mShowButton = true;
};
