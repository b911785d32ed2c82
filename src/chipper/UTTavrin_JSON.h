#pragma once
// The JSON text form of the production-server messages and tolerant reading of their members.
// Qt-free: the stand-in writes and reads the same form. Texts handed in and out are Windows-1252;
// the JSON values are UTF-8 (the library needs it), converted here at the boundary.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

class TTavrin_JSON {
public:
    using json = nlohmann::json;

    // Indented by 2, non-ASCII as \uXXXX and every "/" as "\/": the form of files and request bodies.
    static std::string Text(const json& value);
    // Every backslash-slash pair becomes a slash: the form that is posted and logged.
    static std::string Unescape(std::string_view text);
    // Parsed and written back in the text form, then unescaped; "" when the text does not parse.
    static std::string Indented(std::string_view text);
    // Parses without throwing; false (and value discarded) when text is not JSON.
    static bool Parse(std::string_view text, json& value);

    // Windows-1252 text as a JSON string value, and back.
    static json String(std::string_view cp1252);

    // Members read without throwing: a missing member, or one of another type, reads as false, "", 0 or
    // an empty object/array. obj itself may be anything.
    static bool Bool(const json& obj, const char* name);
    static std::string Text(const json& obj, const char* name); // Windows-1252
    // A JSON number with a whole value that fits; anything else 0.
    static int64_t Int(const json& obj, const char* name);
    static bool IsInt(const json& value);
    static const json& Object(const json& obj, const char* name);
    static const json& Array(const json& obj, const char* name);
    // obj has the member with the right kind.
    static bool HasObject(const json& obj, const char* name);
    static bool HasString(const json& obj, const char* name);
    static const json& EmptyObject();
};
