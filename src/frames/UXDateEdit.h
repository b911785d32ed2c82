#pragma once
// A date typed as dd/mm/yyyy into a mask. Leaving it with an impossible date says "Data inválida" and
// brings the focus back; a valid one is rewritten in the standard form.

#include <QLineEdit>

class TXDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TXDateEdit(QWidget* parent = nullptr);

    // All eight digit places blank.
    bool IsEmptyMask() const;
    // Empty, or a complete and valid date (dayNumber set then).
    bool IsValidOrEmpty() const;
    // A complete and valid date: its day number.
    bool ReadDate(double& dayNumber) const;
    // The exit check: false (message shown, focus scheduled back) for an invalid date.
    bool CheckExit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitWidth();
};
