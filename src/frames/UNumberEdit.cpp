/*
 * Provides a right-aligned line edit holding one number as a double, whose kind (integer, long,
 * word or floating point) sets both the accepted input and the display format. Each printable key
 * is tried on a copy of the text and tested with Acceptable. Pasted or dropped text is checked in
 * Edited and rolled back to the last accepted text. ReadText turns the text into the value, and
 * leaving the field reformats it.
 */
#include "frames/UNumberEdit.h"

#include "foundation/UPTFormat.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>

namespace {

QChar DecimalSeparator() {
    return QLatin1Char(PTFormat().DecimalSeparator);
}

// The text without what formatting adds: thousands separators, parentheses and blanks.
QString Bare(const QString& text) {
    QString r;
    for (QChar c : text)
        if (c != QLatin1Char(PTFormat().ThousandSeparator) && c != QLatin1Char('(') &&
            c != QLatin1Char(')') && c != QLatin1Char(' '))
            r += c;
    return r;
}

} // namespace

TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resize(121, 21);
    // Starts as floating point, which also sets the display format and shows the value 0.
    SetEntryRequired(floatingpointvalue);
    connect(this, &QLineEdit::textEdited, this, &TNumberEdit::Edited);
}

void TNumberEdit::SetValue(double value) {
    mValue = value;
    ShowFormatted();
}

void TNumberEdit::SetDisplayFormat(const std::string& format) {
    mDisplayFormat = format;
    ShowFormatted();
}

void TNumberEdit::SetEntryRequired(TNumberEditType kind) {
    mKind = kind;
    // Floating point shows two decimals with thousands separators and puts negatives in
    // parentheses; the whole kinds show plain digits with a leading minus.
    SetDisplayFormat(kind == floatingpointvalue ? ",0.00;(,0.00)" : "0;-0");
}

void TNumberEdit::ShowFormatted() {
    const QString t = QString::fromStdString(FormatFloat(mDisplayFormat, mValue));
    // The formatted text is also the last accepted text, the point that Edited rolls back to.
    mAccepted = t;
    if (t != text())
        setText(t);
}

// Checks the text with its formatting stripped. A minus is allowed only in first place and never
// for words, and one decimal separator is allowed only for floating point. Empty or minus-only
// text passes, so typing can start from nothing. For example, "40000" fails an integer field but
// passes a word field.
bool TNumberEdit::Acceptable(const QString& text) const {
    const QString bare = Bare(text);
    int minus = 0, separators = 0, digits = 0;
    for (int i = 0; i < bare.size(); ++i) {
        const QChar c = bare[i];
        if (c == QLatin1Char('-')) {
            if (i != 0 || mKind == wordvalue)
                return false;
            ++minus;
        } else if (c == DecimalSeparator()) {
            if (mKind != floatingpointvalue || ++separators > 1)
                return false;
        } else if (c.isDigit()) {
            ++digits;
        } else {
            return false;
        }
    }
    if (mKind == floatingpointvalue || digits == 0)
        return true;
    if (mKind == longintvalue && digits > 10)
        return false;
    if (digits > 10)
        return false;
    // Capping at ten digits keeps toLongLong within range before the kind's limits are compared.
    const long long v = bare.toLongLong();
    switch (mKind) {
    case integervalue:
        return v >= -32768 && v <= 32767;
    case longintvalue:
        return v >= -2147483648LL && v <= 2147483647LL;
    case wordvalue:
        return v >= 0 && v <= 65535;
    case floatingpointvalue:
        break;
    }
    return true;
}

bool TNumberEdit::ReadText() {
    const QString t = text();
    // A minus or an opening parenthesis anywhere makes the value negative, so the display form in
    // parentheses reads back as negative. Thousands separators drop out because only digits and
    // the decimal separator are kept.
    const bool negative = t.contains(QLatin1Char('-')) || t.contains(QLatin1Char('('));
    QString digits;
    for (QChar c : t)
        if (c.isDigit() || c == DecimalSeparator())
            digits += c;
    // Empty text, or text with signs only, means zero.
    if (digits.isEmpty()) {
        mValue = 0;
        return true;
    }
    double v = 0;
    // A failed or infinite parse beeps and leaves the value unchanged.
    if (!TryStrToFloat(digits.toStdString(), v) || !std::isfinite(v)) {
        QApplication::beep();
        return false;
    }
    mValue = negative ? -v : v;
    return true;
}

void TNumberEdit::Edited(const QString& text) {
    // Pasted or dropped text meets the same rules as typed keys.
    if (!Acceptable(text)) {
        QApplication::beep();
        // Restores the last accepted text and keeps the cursor where it was, limited to the length
        // of the restored text.
        const int pos = cursorPosition();
        setText(mAccepted);
        setCursorPosition(std::min(pos, static_cast<int>(mAccepted.size())));
        return;
    }
    mAccepted = text;
    ReadText();
}

void TNumberEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Only printable keys without Ctrl are filtered, while shortcuts, navigation and deletion go
    // straight to QLineEdit.
    const bool textKey =
        !typed.isEmpty() && typed[0].isPrint() && !(event->modifiers() & Qt::ControlModifier);
    if (textKey) {
        const QChar c = typed[0];
        const bool allowed =
            c.isDigit() || c == QLatin1Char('-') || (c == DecimalSeparator() && mKind == floatingpointvalue);
        QString result = text();
        if (allowed) {
            // Applies the key to a copy, replacing the selection or inserting at the cursor, and
            // rejects it if the result would fail Acceptable.
            const int start = hasSelectedText() ? selectionStart() : cursorPosition();
            const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
            result.replace(start, length, c);
        }
        if (!allowed || !Acceptable(result)) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TNumberEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // After the mouse press that focused it has placed the cursor.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a popup keeps the text as typed; any other loss of focus reads
    // the text and reformats it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    ReadText();
    ShowFormatted();
}
