#include "screens/registry/UXUserPassword.h"

#include "foundation/UXCipher.h"
#include "sql/UXDBDataBaseStructure.h"

#include <exception>

namespace {

// A text that can fit does so on a good share of its draws (measured: never below one in a hundred),
// so running out of draws means it cannot.
constexpr int kMaxDraws = 3000;

// A form must also travel as Windows-1252 text: PostgreSQL refuses the five bytes the code page
// leaves undefined. Which bytes come out depends on the characters and their places, so for some
// passwords every form holds one.
bool Defined(std::string_view form) {
    for (const char c : form)
        switch (static_cast<unsigned char>(c)) {
        case 0x81:
        case 0x8D:
        case 0x8F:
        case 0x90:
        case 0x9D:
            return false;
        default:
            break;
        }
    return true;
}

} // namespace

std::string TXUserPassword::Shown(std::string_view stored) {
    if (stored.empty())
        return {};
    try {
        return DecryptText(stored, kUserPasswordKey);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::string> TXUserPassword::ToStore(std::string_view typed, std::string_view current,
                                                   size_t columnSize, std::string* refusal) {
    if (typed.empty())
        return std::string();
    if (!current.empty() && current.size() <= columnSize && Defined(current) && Shown(current) == typed)
        return std::string(current);
    bool someFit = false;
    for (int i = 0; i < kMaxDraws; ++i) {
        std::string form = EncryptText(typed, kUserPasswordKey);
        if (form.size() > columnSize)
            continue;
        if (Defined(form))
            return form;
        someFit = true;
    }
    if (refusal)
        *refusal = someFit ? kNotStorable : kTooLong;
    return std::nullopt;
}

size_t TXUserPassword::ColumnSize(const TXDBDataBaseStructure* db) {
    if (db)
        if (const TXDBTable* t = db->TableByName("usuario"))
            if (const TXDBField* f = t->FieldByName("senha"))
                return static_cast<size_t>(f->Size);
    return 34;
}
