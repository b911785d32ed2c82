#pragma once
// A project's collection type: the letter stored in `tipo_coleta` and the caption shown for it.

#include <string>
#include <string_view>

struct TXTipoColeta {
    char Letter;
    const char* Caption;
};
// In the order of the edit screens' lists (items 0, 1, 2).
inline constexpr TXTipoColeta kTiposColeta[] = {{'M', "Manual"}, {'R', "Relacional"}, {'C', "Chipper"}};

// The caption of a stored letter; any other text (empty included) reads "Erro Tipo Coleta".
std::string TipoColetaCaption(std::string_view letter);
// The list item of a stored letter, -1 for any other text.
int TipoColetaIndex(std::string_view letter);
// The same caption computed by the database for column: "CASE column WHEN 'M' THEN 'Manual' ... END".
std::string TipoColetaCaseSQL(const std::string& column);
