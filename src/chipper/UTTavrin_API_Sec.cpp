/*
 * Draws random texts from fixed character sets with one shared, locked generator, and builds the
 * MD5 proof of prefix, token and suffix through OpenSSL's digest call. The constructor draws the
 * token from set 1. IsTokenText and IsATokenText accept exactly the shapes that RandomText and
 * MD5Hex produce.
 */
#include "chipper/UTTavrin_API_Sec.h"

#include <openssl/evp.h>

#include <mutex>
#include <random>
#include <stdexcept>

namespace {

// Indexed by set number minus one: CharacterSet maps 1..7 onto these seven entries.
constexpr std::string_view cSets[] = {
    "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
    "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "1234567890abcdefghijklmnopqrstuvwxyz",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
    "1234567890",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
};

// One generator per process, seeded once: an unseeded one would repeat the token on every run.
std::mt19937& Generator(std::unique_lock<std::mutex>& lock) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // The lock is moved out to the caller, so the mutex stays held for as long as the caller draws
    // from the generator, not just while the reference is returned.
    lock = std::unique_lock<std::mutex>(mutex);
    return generator;
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

TTavrin_API_Sec::TTavrin_API_Sec() : TXObject("TTavrin_API_Sec"), mToken(RandomText(TokenLength, 1)) {}

std::string_view TTavrin_API_Sec::CharacterSet(int set) {
    if (set < 1 || set > 7)
        return {};
    return cSets[set - 1];
}

std::string TTavrin_API_Sec::RandomText(int count, int set) {
    const std::string_view chars = CharacterSet(set);
    if (chars.empty() || count <= 0)
        return {};
    std::string text;
    text.reserve(static_cast<size_t>(count));
    std::unique_lock<std::mutex> lock;
    std::mt19937& g = Generator(lock);
    // Uniform over indices 0..size-1, so in set 1 each of its 62 characters has the same chance.
    std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
    for (int i = 0; i < count; ++i)
        text += chars[pick(g)];
    return text;
}

std::string TTavrin_API_Sec::MD5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first: the byte 0x3A becomes "3a".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string TTavrin_API_Sec::ATokenOf(std::string_view prefix, std::string_view token,
                                      std::string_view suffix) {
    std::string bytes;
    bytes.reserve(prefix.size() + token.size() + suffix.size());
    bytes.append(prefix).append(token).append(suffix);
    return MD5Hex(bytes);
}

bool TTavrin_API_Sec::IsTokenText(std::string_view text) {
    if (text.size() != TokenLength)
        return false;
    for (char c : text)
        if (!IsAlnum(c))
            return false;
    return true;
}

bool TTavrin_API_Sec::IsATokenText(std::string_view text) {
    // An MD5 digest has 16 bytes, hence 32 hex digits. Uppercase digits are refused because MD5Hex
    // only writes lowercase.
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
