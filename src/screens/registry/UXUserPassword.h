#pragma once
// How a user password is shown and stored. The cipher draws a new random form on every call and the
// form's length varies, while USUARIO.senha (and the field application's copy) is 34 characters: a
// form that does not fit is drawn again, and a password whose every form is too long is refused.
// Whether a text can fit depends on its characters: up to six always do, from eleven none does.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TXDBDataBaseStructure;

class TXUserPassword {
public:
    // The messages of the field check (UTF-8) when no form can be stored.
    static constexpr std::string_view kTooLong = "Senha muito longa";
    static constexpr std::string_view kNotStorable = "Senha não permitida; escolha outra";

    // The clear text of a stored form; empty for an empty or damaged one.
    static std::string Shown(std::string_view stored);
    // What to store for the typed text: "" for an empty one; the current form when it already holds
    // that text and can be stored (so an unchanged password leaves the record unchanged); else a new
    // form that fits in columnSize characters and holds only bytes Windows-1252 defines. Empty
    // optional when none can, with the message in refusal.
    static std::optional<std::string> ToStore(std::string_view typed, std::string_view current,
                                              size_t columnSize, std::string* refusal = nullptr);
    // The size of usuario.senha in the schema (34 without one).
    static size_t ColumnSize(const TXDBDataBaseStructure* db = nullptr);
};
