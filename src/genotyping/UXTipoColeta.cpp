/*
 * Maps a stored collection-type letter to its list position and caption, and builds an SQL CASE
 * that gives the database the same captions from the same table. Any text that is not exactly one
 * known letter gives -1, or the error caption.
 */
#include "genotyping/UXTipoColeta.h"

namespace {
constexpr const char* kUnknown = "Erro Tipo Coleta";
}

std::string TipoColetaCaption(std::string_view letter) {
    const int i = TipoColetaIndex(letter);
    return i < 0 ? kUnknown : kTiposColeta[i].Caption;
}

int TipoColetaIndex(std::string_view letter) {
    for (size_t i = 0; i < std::size(kTiposColeta); ++i)
        if (letter.size() == 1 && letter[0] == kTiposColeta[i].Letter)
            return static_cast<int>(i);
    return -1;
}

std::string TipoColetaCaseSQL(const std::string& column) {
    // The letters and captions come from kTiposColeta and are pasted into the SQL text, so column
    // must be an SQL expression written by the program.
    std::string sql = "CASE " + column;
    for (const TXTipoColeta& t : kTiposColeta)
        sql += std::string(" WHEN '") + t.Letter + "' THEN '" + t.Caption + "'";
    return sql + " ELSE '" + kUnknown + "' END";
}
