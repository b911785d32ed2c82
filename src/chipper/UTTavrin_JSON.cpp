/*
 * Converts between JSON values and the text form used in requests and files, and reads members
 * leniently. Text and Unescape undo each other's slash escaping. Indented chains Parse, Text and
 * Unescape, so any valid input comes back in one layout. The member readers go through Member,
 * which gives null for a non-object or a missing name, so each reader only has to check the kind.
 */
#include "chipper/UTTavrin_JSON.h"

#include "foundation/UCp1252.h"

#include <nlohmann/json.hpp>

#include <cmath>

using json = nlohmann::json;

std::string TTavrin_JSON::Text(const json& value) {
    const std::string dumped = value.dump(2, ' ', true, json::error_handler_t::replace);
    // "/" only occurs inside strings in the dumped text, so every one of them can be escaped.
    std::string text;
    // The extra sixteenth is room for the inserted backslashes.
    text.reserve(dumped.size() + dumped.size() / 16);
    for (char c : dumped) {
        if (c == '/')
            text += '\\';
        text += c;
    }
    return text;
}

std::string TTavrin_JSON::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash directly followed by a slash is collapsed; a lone trailing backslash is
        // copied unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') {
            out += '/';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool TTavrin_JSON::Parse(std::string_view text, json& value) {
    // Passing false for exceptions makes a parse error return a discarded value instead of
    // throwing.
    value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        value = json();
        return false;
    }
    return true;
}

std::string TTavrin_JSON::Indented(std::string_view text) {
    json value;
    if (!Parse(text, value))
        return {};
    return Unescape(Text(value));
}

json TTavrin_JSON::String(std::string_view cp1252) {
    return json(Cp1252ToUtf8(cp1252));
}

const json& TTavrin_JSON::EmptyObject() {
    static const json empty = json::object();
    return empty;
}

namespace {

const json* Member(const json& obj, const char* name) {
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

} // namespace

bool TTavrin_JSON::Bool(const json& obj, const char* name) {
    const json* m = Member(obj, name);
    return m && m->is_boolean() && m->get<bool>();
}

std::string TTavrin_JSON::Text(const json& obj, const char* name) {
    const json* m = Member(obj, name);
    if (!m || !m->is_string())
        return {};
    return Utf8ToCp1252(m->get_ref<const std::string&>());
}

bool TTavrin_JSON::IsInt(const json& value) {
    if (value.is_number_integer())
        return true;
    if (!value.is_number_float())
        return false;
    const double d = value.get<double>();
    // A whole float counts only below 9e15 in magnitude, where doubles hold integers exactly: 3.0
    // passes, while 3.5 and 1e16 do not.
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
}

int64_t TTavrin_JSON::Int(const json& obj, const char* name) {
    const json* m = Member(obj, name);
    if (!m || !IsInt(*m))
        return 0;
    if (m->is_number_unsigned()) {
        const uint64_t u = m->get<uint64_t>();
        // Unsigned values above INT64_MAX read as 0, like any other value that does not fit.
        return u > uint64_t(INT64_MAX) ? 0 : int64_t(u);
    }
    if (m->is_number_integer())
        return m->get<int64_t>();
    return static_cast<int64_t>(m->get<double>());
}

const json& TTavrin_JSON::Object(const json& obj, const char* name) {
    const json* m = Member(obj, name);
    return m && m->is_object() ? *m : EmptyObject();
}

const json& TTavrin_JSON::Array(const json& obj, const char* name) {
    static const json empty = json::array();
    const json* m = Member(obj, name);
    return m && m->is_array() ? *m : empty;
}

bool TTavrin_JSON::HasObject(const json& obj, const char* name) {
    const json* m = Member(obj, name);
    return m && m->is_object();
}

bool TTavrin_JSON::HasString(const json& obj, const char* name) {
    const json* m = Member(obj, name);
    return m && m->is_string();
}
