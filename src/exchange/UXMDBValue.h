#pragma once
// Values read from an exchange file, converted by the type the format expects. SQLite keeps whatever a
// writer put into a column, so a reader never trusts the declared type: a value that does not convert
// throws EXMDBError with the text for the user (field name, where, what was found).

#include "foundation/UXVariant.h"

#include <cstdint>
#include <optional>
#include <string>

// A number as the files' float columns hold it, parsed with "." whatever the locale.
std::optional<double> MDBParseNumber(const std::string& text);
// The shortest text that reads back as the same double.
std::string MDBNumberText(double v);

// Integral ones must be whole and exact in a double.
double MDBNumber(const TXVariant& v, const std::string& field, const std::string& where, bool integral);
int64_t MDBInteger(const TXVariant& v, const std::string& field, const std::string& where);
std::optional<int64_t> MDBOptInteger(const TXVariant& v, const std::string& field, const std::string& where);
std::optional<double> MDBOptNumber(const TXVariant& v, const std::string& field, const std::string& where,
                                   bool integral);
// At most size characters.
std::optional<std::string> MDBOptText(const TXVariant& v, const std::string& field, const std::string& where,
                                      size_t size);
std::string MDBText(const TXVariant& v, const std::string& field, const std::string& where, size_t size);
