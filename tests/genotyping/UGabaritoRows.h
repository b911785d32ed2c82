#pragma once
// The VALUES rows of a template's wells for tests: wells named "A1", "B1", ... collected column after
// column on plate 1; control gives a well's control text, or nothing for a treatment well.

#include <functional>
#include <optional>
#include <string>

inline std::string GabaritoItemRows(
    int gabarito, int rows, int columns,
    const std::function<std::optional<std::string>(const std::string& poco, int row, int column)>& control) {
    std::string out;
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= rows; ++r) {
            const std::string poco = std::string(1, char('A' + r - 1)) + std::to_string(c);
            const std::optional<std::string> info = control(poco, r, c);
            out += std::string(out.empty() ? "" : ", ") + "(" + std::to_string(gabarito) + ", 1, " +
                   std::to_string((c - 1) * rows + r) + ", " + std::to_string(r) + ", " + std::to_string(c) +
                   ", '" + poco + "', '" + (info ? "C" : "T") + "', " + (info ? "'" + *info + "'" : "NULL") +
                   ")";
        }
    return out;
}
