/*
 * Keeps a masked line edit holding a day, month and year, checks it when the focus leaves, and
 * turns it into a day number. ReadDate parses the three fixed places of the mask; IsValidOrEmpty
 * and CheckExit build on it, and focusOutEvent calls CheckExit. The width follows the font and
 * style through EditWidthFor.
 */
#include "frames/UXDateEdit.h"

#include "foundation/UCp1252.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "frames/UXEditWidth.h"

#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>

namespace {

// A number of the masked text, -1 when it is not one (a blank place included).
int Part(const QString& text, int from, int length) {
    // A place still showing the mask's blank gives -1 even if the digits typed so far would
    // convert, so a half-typed part is never read as a number.
    bool ok = false;
    const int v = text.mid(from, length).toInt(&ok);
    return ok && !text.mid(from, length).contains(QLatin1Char('_')) ? v : -1;
}

} // namespace

TXDateEdit::TXDateEdit(QWidget* parent) : QLineEdit(parent) {
    // Qt's "0" is an optional digit, "_" the blank shown.
    setInputMask(QStringLiteral("00/00/0000;_"));
    FitWidth();
}

// As wide as a whole date in the edit's own font: a fixed pixel width cut it at larger fonts.
void TXDateEdit::FitWidth() {
    setFixedWidth(EditWidthFor(*this, QStringLiteral("00/00/0000")));
}

void TXDateEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitWidth();
}

bool TXDateEdit::IsEmptyMask() const {
    const QString t = displayText();
    for (QChar c : t)
        if (c.isDigit())
            return false;
    return true;
}

bool TXDateEdit::ReadDate(double& dayNumber) const {
    const QString t = displayText();
    // Fixed places of "dd/mm/yyyy": day at 0, month at 3, year at 6. "31/02/2024" has all three
    // parts, but QDate rejects it, so the result is false.
    const int day = Part(t, 0, 2), month = Part(t, 3, 2), year = Part(t, 6, 4);
    if (day < 1 || month < 1 || year < 1 || !QDate(year, month, day).isValid())
        return false;
    // The date is written back as text and passed to TryStrToDate, so the day number comes from
    // that conversion rather than from QDate.
    const std::string text = QDate(year, month, day).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    return TryStrToDate(text, dayNumber);
}

bool TXDateEdit::IsValidOrEmpty() const {
    double d = 0;
    return IsEmptyMask() || ReadDate(d);
}

bool TXDateEdit::CheckExit() {
    if (IsEmptyMask())
        return true;
    double d = 0;
    if (!ReadDate(d)) {
        ShowError(Utf8ToCp1252("Data inválida"));
        // The focus is set back from a posted call, not inside the focus-out itself; the QPointer
        // drops the call if the edit has been destroyed by then.
        QPointer<TXDateEdit> self(this);
        Post(
            0,
            [self] {
                if (self)
                    self->setFocus(Qt::OtherFocusReason);
            },
            this);
        return false;
    }
    const QString text = QString::fromStdString(DateToStr(d));
    // A valid date is shown in DateToStr's form; setText runs only when the text differs, so an
    // already standard date is left untouched.
    if (text != displayText())
        setText(text);
    return true;
}

void TXDateEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Losing the focus to another window or a popup runs no check, so switching windows or opening
    // a menu leaves an unfinished date alone.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        CheckExit();
}
