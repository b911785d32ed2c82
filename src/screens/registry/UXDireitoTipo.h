#pragma once
// The type of a right code: its letter, its caption in the catalogue and the code a type implies.

#include <string>
#include <string_view>

class TXDireitoTipo {
public:
    static constexpr int kCount = 7;
    // Items of the type choice, in order: "Procura", "Menu", "Inclusão", "Alteração", "Consulta",
    // "Exclusão", "Lógico" (UTF-8).
    static std::string_view Caption(int index);
    static char Letter(int index);
    // -1 for a letter that is not a type (and for a null).
    static int IndexOf(std::string_view letter);
    // The catalogue's column: the caption of a known letter, anything else unchanged (UTF-8).
    static std::string Shown(std::string_view letter);
    // The code a newly chosen type fills in; empty for "Lógico" (the user types it).
    static std::string_view Code(int index);
};
