#pragma once
// The seed-selection and merge-order texts are written here in UTF-8 and handed out in Windows-1252,
// the form every message of the client travels in.

#include "foundation/UCp1252.h"

#include <string>
#include <string_view>

inline std::string Cp(std::string_view utf8) {
    return Utf8ToCp1252(utf8);
}
