#pragma once
// One column of a list grid, read from a line of the column script, and the display text of a value.
// Texts are Windows-1252.

#include "foundation/UXVariant.h"

#include <string>
#include <string_view>
#include <vector>

struct TXGridCol {
    std::string Field;
    std::string Title;
    int Width = 60;
    int Margin = 0;    // right margin of alignment P
    char Align = 'L';  // L, R, C or P
    char Format = 'S'; // N: numeric with thousands separators
    int Decimals = 0;

    // "field;title;width[.margin];align;format[.decimals]", fields trimmed, letters upper-cased.
    static TXGridCol FromLine(std::string_view line);
};

// One column per non-empty line of script.
std::vector<TXGridCol> ParseGridScript(std::string_view script);

// The shown text: null (or no value) gives nullText; numbers with N are grouped; Booleans "Sim"/"Não";
// a kind without a display gives "(erro)".
std::string FormatGridValue(const TXGridCol& col, const TXVariant& value, const std::string& nullText);

// Whether the text of value is split at the decimal separator for alignment P.
bool GridValueHasDecimals(const TXGridCol& col, const TXVariant& value);
