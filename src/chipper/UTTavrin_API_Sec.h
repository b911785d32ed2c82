#pragma once
// The production server's access token: a random token of the client and its MD5 proof with the
// server's prefix and suffix. Qt-free: the production-server stand-in checks tokens with the same code.

#include "foundation/UXObject.h"

#include <string>
#include <string_view>

class TTavrin_API_Sec : public TXObject {
public:
    static constexpr int TokenLength = 64;

    // Draws Token at once; it never changes afterwards.
    TTavrin_API_Sec();

    std::string Prefix;
    std::string Suffix;

    const std::string& Token() const { return mToken; }
    // MD5 of the bytes Prefix + Token + Suffix, 32 lowercase hex digits; computed on each read.
    std::string AToken() const { return ATokenOf(Prefix, mToken, Suffix); }

    // count characters from one of the sets 1..7 (1: digits and both letter cases, the token's set);
    // an unknown set gives "".
    static std::string RandomText(int count, int set);
    static std::string_view CharacterSet(int set);

    static std::string ATokenOf(std::string_view prefix, std::string_view token, std::string_view suffix);
    // MD5 of bytes as 32 lowercase hex digits.
    static std::string MD5Hex(std::string_view bytes);
    // TokenLength characters, all from set 1.
    static bool IsTokenText(std::string_view text);
    // 32 lowercase hex digits.
    static bool IsATokenText(std::string_view text);

private:
    std::string mToken;
};
