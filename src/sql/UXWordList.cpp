/*
 * Splits trimmed source lines into words, each tagged with its 1-based line number and a kind:
 * identifier, integer, decimal number, quoted string, one-character symbol or invalid. Tokenize
 * resets the list and the cursor, then TokenizeLine scans each line left to right. Blanks are
 * skipped, and the first word of each line that has any is marked.
 */
#include "sql/UXWordList.h"

#include "foundation/UXTextView.h"

namespace {

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsPrintable(unsigned char c) {
    return c > ' ' && c < 0x7F;
}
// Control and non-ASCII characters: never part of a valid token outside quotes.
bool IsForeign(unsigned char c) {
    return !IsBlank(c) && !IsPrintable(c);
}

} // namespace

void TXWordList::Tokenize(const std::vector<std::string>& lines) {
    mWords.clear();
    mPos = 0;
    int32_t lineNo = 0;
    for (const std::string& line : lines) {
        ++lineNo;
        TokenizeLine(TrimView(line), lineNo);
    }
}

void TXWordList::TokenizeLine(std::string_view line, int32_t lineNo) {
    const size_t firstOfLine = mWords.size();
    size_t i = 0;
    const size_t n = line.size();
    // Reads past the end as 0, so lookaheads such as at(i + 1) need no bounds check.
    auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(line[k]) : 0; };
    // Letters, digits, "_" and foreign characters glued to a token make it one (invalid) token.
    auto swallowGlued = [&](size_t k) {
        while (k < n && (IsLetter(at(k)) || IsDigit(at(k)) || IsForeign(at(k))))
            ++k;
        return k;
    };
    while (i < n) {
        const unsigned char c = at(i);
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        TXWord w;
        w.Line = lineNo;
        const size_t start = i;
        if (IsLetter(c)) {
            bool foreign = false;
            while (i < n && (IsLetter(at(i)) || IsDigit(at(i)) || IsForeign(at(i)))) {
                foreign = foreign || IsForeign(at(i));
                ++i;
            }
            w.Kind = foreign ? wkInvalid : wkIdentifier;
            w.Text = std::string(line.substr(start, i - start));
        } else if (IsDigit(c)) {
            w.Kind = wkInteger;
            while (IsDigit(at(i)))
                ++i;
            if (at(i) == '.' && IsDigit(at(i + 1))) {
                w.Kind = wkNumber;
                ++i;
                while (IsDigit(at(i)))
                    ++i;
            }
            if (i < n && (IsLetter(at(i)) || IsForeign(at(i)))) {
                w.Kind = wkInvalid;
                i = swallowGlued(i);
            }
            w.Text = std::string(line.substr(start, i - start));
        } else if (c == '"' || c == '\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                const unsigned char d = at(i);
                // A doubled single quote is kept as one quote in either quoting style, so 'it''s'
                // yields it's. A quote of the other kind is plain text.
                if (d == '\'' && at(i + 1) == '\'') {
                    w.Text += '\'';
                    i += 2;
                    continue;
                }
                if (d == c) {
                    ++i;
                    closed = true;
                    break;
                }
                w.Text += static_cast<char>(d);
                ++i;
            }
            w.Kind = closed ? wkString : wkInvalid;
            // An unclosed string takes the rest of the line, opening quote included, as its text.
            if (!closed)
                w.Text = std::string(line.substr(start));
        } else if (IsPrintable(c)) {
            w.Kind = wkSymbol;
            w.Text = std::string(1, static_cast<char>(c));
            ++i;
        } else {
            w.Kind = wkInvalid;
            i = swallowGlued(i);
            w.Text = std::string(line.substr(start, i - start));
        }
        mWords.push_back(std::move(w));
    }
    if (mWords.size() > firstOfLine)
        mWords[firstOfLine].FirstInLine = true;
}
