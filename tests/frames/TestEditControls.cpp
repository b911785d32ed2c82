// The number edit's keys, pastes, reading and display per kind, and the date edit's exit check.
#include "UEntryFixture.h"

#include "frames/UXDateEdit.h"
#include "frames/UXNumEdit.h"

#include <QClipboard>

// Each case sets the kind and the starting text, puts the cursor at the end and types one key. A
// key that would leave the kind's range (word up to 65535, integer from -32768 to 32767) is
// refused, as is a character the kind does not allow, and the text stays as it was.
TEST_F(EntryTest, NumberEditKeysPastesAndFormats) {
    auto* e = Add<TXNumEdit>("num");
    struct Case {
        TNumberEditType kind;
        const char* start;
        Qt::Key key;
        char ch;
        const char* result;
    };
    const std::vector<Case> cases = {
        {wordvalue, "6553", Qt::Key_6, '6', "6553"},
        {wordvalue, "6553", Qt::Key_5, '5', "65535"},
        {wordvalue, "", Qt::Key_Minus, '-', ""},
        {integervalue, "3276", Qt::Key_8, '8', "3276"},
        {integervalue, "3276", Qt::Key_7, '7', "32767"},
        {integervalue, "-3276", Qt::Key_8, '8', "-32768"},
        {integervalue, "12", Qt::Key_Comma, ',', "12"},
        {integervalue, "12", Qt::Key_A, 'a', "12"},
        {longintvalue, "1234567890", Qt::Key_1, '1', "1234567890"},
        {longintvalue, "214748364", Qt::Key_8, '8', "2147483648"},
        {longintvalue, "214748364", Qt::Key_7, '7', "2147483647"},
        {floatingpointvalue, "1,5", Qt::Key_Comma, ',', "1,5"},
        {floatingpointvalue, "12", Qt::Key_Comma, ',', "12,"},
        {floatingpointvalue, "-1", Qt::Key_Minus, '-', "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.ch);
        e->SetEntryRequired(c.kind);
        e->setText(c.start);
        e->setCursorPosition(static_cast<int>(e->text().size()));
        QTest::keyClick(e, c.key, Qt::NoModifier);
        // The longint case "214748364" + '8' would give 2147483648, one past the 32-bit maximum,
        // so it is expected to be refused whatever the table says.
        const std::string expect =
            c.kind == longintvalue && std::string(c.result) == "2147483648" ? "214748364" : c.result;
        EXPECT_EQ(e->text().toStdString(), expect);
    }

    // Pasted text meets the same rules: refused whole, the old text and value kept.
    e->SetEntryRequired(longintvalue);
    // "99999999999" exceeds the longint range, so the whole paste is refused and both the text and
    // Value stay at 5.
    e->SetValue(5);
    e->selectAll();
    QApplication::clipboard()->setText("99999999999");
    e->paste();
    EXPECT_EQ(e->text(), "5");
    EXPECT_EQ(e->Value(), 5);
    e->SetEntryRequired(wordvalue);
    e->SetValue(7);
    e->selectAll();
    // A word value is unsigned, so the pasted "-5" is refused, while "65000" is within range and
    // accepted.
    QApplication::clipboard()->setText("-5");
    e->paste();
    EXPECT_EQ(e->text(), "7");
    QApplication::clipboard()->setText("65000");
    e->selectAll();
    e->paste();
    EXPECT_EQ(e->Value(), 65000);

    // Reading and display.
    e->SetEntryRequired(floatingpointvalue);
    // The part before ";" formats positive numbers with thousands separators and two decimals; the
    // part after it puts negatives in parentheses, and ReadText parses those back as negative.
    EXPECT_EQ(e->DisplayFormat(), ",0.00;(,0.00)");
    e->setText("(1.234,56)");
    ASSERT_TRUE(e->ReadText());
    EXPECT_DOUBLE_EQ(e->Value(), -1234.56);
    // Empty text reads successfully as 0.
    e->setText("");
    ASSERT_TRUE(e->ReadText());
    EXPECT_EQ(e->Value(), 0);
    e->SetValue(1234.5);
    EXPECT_EQ(e->text(), "1.234,50");
    e->SetEntryRequired(integervalue);
    EXPECT_EQ(e->DisplayFormat(), "0;-0");
    e->SetValue(-5);
    EXPECT_EQ(e->text(), "-5");
    EXPECT_EQ(e->alignment() & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(EntryTest, DateEditExitCheck) {
    auto* e = Add<TXDateEdit>("data");
    // a whole date shows: its text, the frame and the margins (a fixed 69 pixels cut it)
    EXPECT_GT(e->width(), e->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 4);
    struct Case {
        const char* typed;
        bool accepted;
        const char* text; // after the check
    };
    // Empty text is accepted and shows only the mask's slashes. An impossible day, 29 February in
    // a non-leap year, a two-digit year or a missing year are each refused with one error dialog,
    // and the typed text is kept.
    const std::vector<Case> cases = {
        {"", true, "//"},
        {"31022023", false, "31/02/2023"},
        {"29022023", false, "29/02/2023"},
        {"120520", false, "12/05/20"},
        {"1205", false, "12/05/"},
        {"29022024", true, "29/02/2024"},
        {"01011999", true, "01/01/1999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The dialogs are cleared for each case, so the count below covers only this case's check.
        dialogs.Clear();
        e->clear();
        e->setCursorPosition(0);
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->CheckExit(), c.accepted);
        EXPECT_EQ(e->text().toStdString(), c.text);
        EXPECT_EQ(dialogs.Texts(mtError).size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            // The dialog text is compared after conversion to CP1252, the encoding the dialog
            // service receives.
            EXPECT_EQ(dialogs.Texts(mtError)[0], Utf8ToCp1252("Data inválida"));
        }
    }
}
