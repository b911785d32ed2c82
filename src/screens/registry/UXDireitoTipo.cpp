/*
 * Holds the seven right types in one fixed table, in the order of the type choice, and answers
 * lookups by index or by letter. Any index outside 0 to 6 yields an empty caption or code, or a
 * null letter.
 */
#include "screens/registry/UXDireitoTipo.h"

#include <array>

namespace {

struct Tipo {
    char letter;
    std::string_view caption;
    std::string_view code;
};

// The array size is kCount, so adding a type means raising kCount along with the table.
constexpr std::array<Tipo, TXDireitoTipo::kCount> kTipos{{
    {'P', "Procura", "PRO"},
    {'M', "Menu", "MEN"},
    {'I', "Inclusão", "INC"},
    {'A', "Alteração", "ALT"},
    {'C', "Consulta", "CON"},
    {'E', "Exclusão", "EXC"},
    {'L', "Lógico", ""},
}};

bool Valid(int i) {
    return i >= 0 && i < TXDireitoTipo::kCount;
}

} // namespace

std::string_view TXDireitoTipo::Caption(int index) {
    return Valid(index) ? kTipos[static_cast<size_t>(index)].caption : std::string_view();
}

char TXDireitoTipo::Letter(int index) {
    return Valid(index) ? kTipos[static_cast<size_t>(index)].letter : '\0';
}

// Only a one-character string can match, and the comparison is exact. "P" gives 0 and "L" gives 6;
// "PR" or "" gives -1.
int TXDireitoTipo::IndexOf(std::string_view letter) {
    if (letter.size() != 1)
        return -1;
    for (int i = 0; i < kCount; ++i)
        if (kTipos[static_cast<size_t>(i)].letter == letter.front())
            return i;
    return -1;
}

// Shown("C") gives "Consulta", while Shown("X") returns "X" as it came.
std::string TXDireitoTipo::Shown(std::string_view letter) {
    const int i = IndexOf(letter);
    return i < 0 ? std::string(letter) : std::string(Caption(i));
}

std::string_view TXDireitoTipo::Code(int index) {
    return Valid(index) ? kTipos[static_cast<size_t>(index)].code : std::string_view();
}
