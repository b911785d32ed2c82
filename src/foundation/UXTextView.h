#pragma once
// Text helpers on views, for parsers that must not allocate. Trim, TrimLeft and TrimRight of UXText
// are these with a copy.

#include <string_view>

// text without the blanks (any character up to ' ') at both ends.
constexpr std::string_view TrimView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}
