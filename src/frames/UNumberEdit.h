#pragma once
// A right-aligned number edit: shows Value in DisplayFormat while not focused, re-reads it on every
// change, and refuses keys, pastes and drops that would leave the kind's range.

#include <QLineEdit>

#include <string>

enum TNumberEditType { integervalue, longintvalue, floatingpointvalue, wordvalue };

class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);

    double Value() const { return mValue; }
    void SetValue(double value);
    const std::string& DisplayFormat() const { return mDisplayFormat; }
    void SetDisplayFormat(const std::string& format);
    TNumberEditType EntryRequired() const { return mKind; }
    // Also sets DisplayFormat: ",0.00;(,0.00)" for floating point, "0;-0" for the integer kinds.
    void SetEntryRequired(TNumberEditType kind);

    // Re-reads Value from the text; false (old value kept) when the text is not a number.
    bool ReadText();
    // Whether text is allowed for the kind: one leading "-" (none for words), one decimal separator
    // (floating point only), digits, and for the integer kinds a value within their range.
    bool Acceptable(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowFormatted();
    void Edited(const QString& text);

    double mValue = 0;
    std::string mDisplayFormat;
    TNumberEditType mKind = floatingpointvalue;
    QString mAccepted; // the last text that passed Acceptable
};
