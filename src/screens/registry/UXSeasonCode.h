#pragma once
// The season code rule: yyyy/yy and an optional sequence letter, the second year the same as the first
// or the next (2099/00 across a century). A valid code is rewritten to its stored form.

#include <string>

struct TXSeasonCode {
    bool Valid = false;
    std::string Message; // why it is refused (UTF-8), empty when valid
    std::string Code;    // the stored form: "2023/24 " or "2023/24B"
};

TXSeasonCode CheckSeasonCode(const std::string& text);
