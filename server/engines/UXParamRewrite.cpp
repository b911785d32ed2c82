/*
 * Rewrites SQL that names its parameters as :name into text numbered $1, $2 and so on, and lists
 * the names in the order of their numbers. Quoted literals and identifiers, line and block
 * comments, and the :: cast are copied unchanged, so a colon inside them never becomes a
 * parameter. Names match without regard to case, and the first spelling is the one kept: "a = :Id
 * or b = :id and c = :x" becomes "a = $1 or b = $1 and c = $2" with names Id and x.
 */
#include "server/engines/UXParamRewrite.h"

#include "server/engines/UXEngineValues.h"

#include <unordered_map>

namespace {

// A digit or $ cannot start a name, so a colon followed by one, as in ":1", is copied as plain
// text.
bool NameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool NamePart(char c) {
    return NameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

} // namespace

TXParamRewrite RewriteNamedParams(std::string_view sql) {
    TXParamRewrite r;
    r.text.reserve(sql.size() + 8);
    std::unordered_map<std::string, size_t> positions; // upper-cased name -> n of $n
    size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        // An unterminated quote copies everything up to the end of the text unchanged.
        if (c == '\'' || c == '"') {
            // Literal or quoted name; a doubled quote is an escaped one and keeps us inside.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            r.text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // The comment is copied up to its newline but not including it; the next pass copies
            // the newline as ordinary text.
            size_t j = sql.find('\n', i);
            j = j == std::string_view::npos ? n : j;
            r.text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            // An unclosed block comment takes the rest of the text.
            j = j == std::string_view::npos ? n : j + 2;
            r.text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            r.text.append("::");
            i += 2;
        } else if (c == ':' && i + 1 < n && NameStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && NamePart(sql[j]))
                ++j;
            std::string_view name = sql.substr(i + 1, j - i - 1);
            // The number is names.size()+1 only when the upper-cased name is new; a repeated name
            // finds the number it was given first.
            const auto [at, added] = positions.emplace(UpperAscii(name), r.names.size() + 1);
            if (added)
                r.names.emplace_back(name);
            r.text += '$';
            r.text += std::to_string(at->second);
            i = j;
        } else {
            r.text += c;
            ++i;
        }
    }
    return r;
}
