#pragma once
// The printable plate maps of a project: the plates of "expo.gabarito" (for Manual projects the
// project's plates with their treatments, otherwise one blank map of the template numbered by
// collection order) and the HTML page that prints them with their bar codes. The PDF maps and the plate
// view read the same plates. Texts and the page are Windows-1252 bytes.

#include "printing/UCode128.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TXSQL;

namespace gabarito {

struct TPocoMapa {
    int Linha = 0;
    int Coluna = 0;
    std::string Poco;
    std::string Amostra; // "T" or "C"
    std::string InfoControle;
    int SeqColeta = 0;
    std::optional<int64_t> Nc;
    std::optional<int64_t> Rep;

    bool Controle() const;
};

struct TPlacaMapa {
    std::string Nome;             // the plate's name ("RELACIONAL" for the blank map)
    int Placa = 0;                // the template plate
    std::vector<TPocoMapa> Pocos; // by row, then column
    // NC of the first treatment well in row order that has one; NC of the treatment well with the highest
    // collection order (empty when it has none).
    std::string NcInicial() const;
    std::string NcFinal() const;
    int Linhas() const;  // the highest row
    int Colunas() const; // the highest column
};

class TPrintGabarito {
public:
    std::string Arquivo;    // the page to write (native path)
    std::string TipoColeta; // "M", "R" or "C"
    int64_t IdGenotipagem = 0;
    int64_t IdGabarito = 0;
    bool PrintRep = false;
    TXCode128Report Code128Report; // illegal characters of a plate name

    // The rows of "expo.gabarito", plate after plate.
    void Load(const TXSQL& rows);
    const std::vector<TPlacaMapa>& Placas() const { return mPlacas; }
    void SetPlacas(std::vector<TPlacaMapa> placas) { mPlacas = std::move(placas); }
    bool Manual() const { return TipoColeta == "M"; }
    // The plates as printed: the blank map of other projects is repeated until their number is even.
    std::vector<const TPlacaMapa*> Impressas() const;
    // Written by the last Html.
    int PlacasEscritas() const { return mEscritas; }

    // The whole page.
    std::string Html();
    // Writes the page to Arquivo through a temporary file renamed over it; false (and the previous file
    // untouched) on failure.
    bool Write();

    // The bar code text of a plate: Code 128 of its name for Manual projects, else empty.
    std::string BarCode(const TPlacaMapa& placa) const;

private:
    std::vector<TPlacaMapa> mPlacas;
    int mEscritas = 0;
};

// &, <, > and " as HTML entities; every other byte as it is.
std::string HtmlEscape(const std::string& text);

} // namespace gabarito
