// Column script lines and the text a value shows in a grid.
#include "foundation/UXData.h"
#include "frames/UXGridCol.h"

#include <gtest/gtest.h>

// Script lines are separated by newlines and their parts by semicolons: parts are trimmed, the
// blank line yields no column, and lower-case align and format letters come back upper case.
TEST(GridCol, ScriptLinesWithDefaultsAndUpperCaseLetters) {
    const auto cols = ParseGridScript(" id ; ID ; 50 ; r ; n.3 \n\nnome;Nome;150.12;p;u\nx;X;wide\n");
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].Field, "id");
    EXPECT_EQ(cols[0].Title, "ID");
    EXPECT_EQ(cols[0].Width, 50);
    EXPECT_EQ(cols[0].Align, 'R');
    EXPECT_EQ(cols[0].Format, 'N');
    EXPECT_EQ(cols[0].Decimals, 3);
    EXPECT_EQ(cols[1].Width, 150);
    // A width written as "150.12" splits into a width of 150 and a margin of 12.
    EXPECT_EQ(cols[1].Margin, 12);
    EXPECT_EQ(cols[1].Align, 'P');
    EXPECT_EQ(cols[1].Format, 'U');
    EXPECT_EQ(cols[2].Width, 60); // unreadable width
    // Where the width cannot be read, align and format still take their defaults, L and S.
    EXPECT_EQ(cols[2].Align, 'L');
    EXPECT_EQ(cols[2].Format, 'S');
}

TEST(GridCol, DisplayTextOfEveryKind) {
    struct Case {
        TXVariant value;
        std::string format;
        std::string text;
    };
    // N adds dot thousands separators and a comma decimal point, with ".n" giving n decimals.
    // Without decimals it rounds, so 1234.5 shows as 1.235. S leaves numbers ungrouped, and N has
    // no effect on strings.
    const Case cases[] = {
        {TXVariant::FromInt(1234567), "N", "1.234.567"},
        {TXVariant::FromInt64(-1234567), "N", "-1.234.567"},
        {TXVariant::FromInt(1234567), "S", "1234567"},
        {TXVariant::FromDouble(1234.5), "N.2", "1.234,50"},
        {TXVariant::FromDouble(1234.5), "N", "1.235"},
        {TXVariant::FromCurrency(2.25), "N.3", "2,250"},
        {TXVariant::FromDouble(1234.5), "S", "1234,5"},
        {TXVariant::Null(), "N", "(nulo)"},
        {TXVariant(), "S", "(nulo)"},
        {TXVariant::FromBool(true), "S", "Sim"},
        {TXVariant::FromBool(false), "S", "N\xe3o"},
        {TXVariant::FromDate(EncodeDateTime(2023, 12, 31)), "S", "31/12/2023"},
        {TXVariant::FromString("abc"), "N", "abc"},
        {TXVariant::WithCode(0x2011), "S", "(erro)"},
    };
    for (const Case& c : cases) {
        const TXGridCol col = TXGridCol::FromLine("f;F;60;L;" + c.format);
        // The third argument is the text shown for a null or empty value.
        EXPECT_EQ(FormatGridValue(col, c.value, "(nulo)"), c.text) << c.text;
    }
}
