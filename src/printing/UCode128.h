#pragma once
// Code 128 in code set B: the character string a Code 128 font draws as the whole symbol, and the bar
// widths for drawing the symbol ourselves. No Qt: the HTML writers and the print engine share it.
// Texts are Windows-1252 bytes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Receives the message of one illegal input character ("Erro: Caracter ilegal na string.\r\nPosição: p").
using TXCode128Report = std::function<void(const std::string& message)>;

// Start B + data + check + Stop, one font character per symbol value. Input bytes without a code set B
// value (0-32, 127, 129-144, 153-255) are reported one by one and encoded as value 0 (the space symbol).
std::string Code128B(std::string_view text, const TXCode128Report& report = {});

// The symbol values of the same symbol: 104 (Start B), data values, check value, 106 (Stop).
std::vector<int> Code128BValues(std::string_view text, const TXCode128Report& report = {});

// Module widths of the symbol, bar first, alternating bar and space (the Stop ends with its 2-module
// bar). No quiet zone: leave 10 modules clear on both sides.
std::vector<int> Code128Modules(const std::vector<int>& values);

// The symbol value of one input byte, or -1 when it has none.
int Code128BValue(unsigned char c);
