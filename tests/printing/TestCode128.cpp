// Code 128 set B: the font string, the illegal characters and the bar widths.

#include "printing/UCode128.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes)
        s.push_back(static_cast<char>(c));
    return s;
}

std::string Framed(const std::string& data, int check) {
    return Bytes({154}) + data + Bytes({check}) + Bytes({156});
}

const std::string kIllegal = "Erro: Caracter ilegal na string.\r\nPosi\xE7\xE3o: ";

struct TXCase {
    std::string Input;
    std::string Expected;
    std::vector<std::string> Reports;
};

TEST(Code128B, EncodesTheFontStringAndReportsIllegalCharacters) {
    const std::vector<TXCase> cases = {
        {"", Framed("", '!'), {}},                     // 104 mod 103 = 1
        {"ABC", Framed("ABC", '!'), {}},               // 310 mod 103 = 1
        {"P031", Framed("P031", 128), {}},             // check value 0
        {"P110", Framed("P110", 145), {}},             // check value 95
        {"P003", Framed("P003", 152), {}},             // check value 102
        {"P038", Framed("P038", '<'), {}},             // check value 28
        {Bytes({128}), Framed(Bytes({128}), '!'), {}}, // value 0: 104
        {Bytes({145}), Framed(Bytes({145}), 146), {}}, // value 95: 199 mod 103 = 96
        // A space is illegal: reported once with its position, encoded as the space symbol (value 0).
        {"AB C", Framed("AB" + Bytes({128}) + "C", 'D'), {kIllegal + "3"}}, // 104+33+68+0+140 = 345 -> 36
        {"A\tB\x01", Framed("A" + Bytes({128}) + "B" + Bytes({128}), 'A'), {kIllegal + "2", kIllegal + "4"}},
        // Bytes whose value would have another character (or be a start/stop code) are illegal too.
        {Bytes({127}), Framed(Bytes({128}), '!'), {kIllegal + "1"}},
        {Bytes({'P', 0x81}), Framed("P" + Bytes({128}), 'Q'), {kIllegal + "2"}}, // 104+48 = 152 -> 49
        {Bytes({'P', 0x9C}), Framed("P" + Bytes({128}), 'Q'), {kIllegal + "2"}}, // Stop's character
        {"\xC7"
         "A",
         Framed(Bytes({128}) + "A", 'c'),
         {kIllegal + "1"}}, // 104+66 = 170 -> 67
    };
    for (const TXCase& c : cases) {
        std::vector<std::string> reports;
        EXPECT_EQ(Code128B(c.Input, [&](const std::string& m) { reports.push_back(m); }), c.Expected)
            << "input of " << c.Input.size() << " bytes: " << c.Input;
        EXPECT_EQ(reports, c.Reports) << c.Input;
    }
}

// Decodes font strings with the character table written out on its own, and checks the frame and
// the check character of random texts.
TEST(Code128B, RandomTextsDecodeWithTheirCheckValue) {
    std::map<int, int> valueOf; // font character -> symbol value
    valueOf[128] = 0;
    for (int v = 1; v <= 94; ++v)
        valueOf[v + 32] = v;
    for (int v = 95; v <= 102; ++v)
        valueOf[v + 50] = v;
    std::vector<unsigned char> alphabet;
    for (int c = 33; c <= 126; ++c)
        alphabet.push_back(static_cast<unsigned char>(c));
    alphabet.push_back(128);
    for (int c = 145; c <= 152; ++c)
        alphabet.push_back(static_cast<unsigned char>(c));

    std::mt19937 random(20261212);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text.push_back(static_cast<char>(alphabet[random() % alphabet.size()]));
        int reports = 0;
        const std::string out = Code128B(text, [&](const std::string&) { ++reports; });
        ASSERT_EQ(reports, 0);
        ASSERT_EQ(out.size(), text.size() + 3);
        ASSERT_EQ(static_cast<unsigned char>(out.front()), 154);
        ASSERT_EQ(static_cast<unsigned char>(out.back()), 156);
        int sum = 104;
        for (size_t i = 0; i < text.size(); ++i) {
            ASSERT_EQ(out[i + 1], text[i]);
            sum += static_cast<int>(i + 1) * valueOf.at(static_cast<unsigned char>(text[i]));
        }
        ASSERT_EQ(valueOf.at(static_cast<unsigned char>(out[out.size() - 2])), sum % 103) << text;
    }
}

// Every symbol is 11 modules (the Stop 13) with an even number of bar modules, the symbology's own
// parity rule; and no two symbols share a pattern.
TEST(Code128B, BarPatternsFollowTheSymbology) {
    std::map<std::vector<int>, int> seen;
    for (int v = 0; v <= 106; ++v) {
        const std::vector<int> m = Code128Modules({v});
        ASSERT_EQ(m.size(), v == 106 ? 7u : 6u) << v;
        int total = 0, bars = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            total += m[i];
            if (i % 2 == 0)
                bars += m[i];
        }
        EXPECT_EQ(total, v == 106 ? 13 : 11) << v;
        EXPECT_EQ(bars % 2, 0) << v;
        EXPECT_TRUE(seen.emplace(m, v).second) << v << " repeats " << seen[m];
    }
    const std::vector<int> values = Code128BValues("AB");
    EXPECT_EQ(values, (std::vector<int>{104, 33, 34, (104 + 33 + 68) % 103, 106}));
}

} // namespace
