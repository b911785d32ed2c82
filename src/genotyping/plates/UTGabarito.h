#pragma once
// The plate template of a project in memory, as the plate generation reads it: its plates in the order
// read, each with its wells in collection order, and the numbering of the project's plates. Texts are
// Windows-1252. The field-file work has plates and wells of its own, hence the namespace.

#include <cstdint>
#include <string>
#include <vector>

class TXSQL;

namespace gabarito {

// One well of a template plate.
struct TPoco {
    int Coluna = 0;
    int Linha = 0;
    std::string Amostra; // "T" treatment, "C" control
    int SeqColeta = 0;
    std::string Poco; // the well's name ("A01")
    std::string InfoControle;

    bool Tratamento() const;
};

// One plate of the template: its wells keyed by collection order.
class TPlaca {
public:
    int Placa = 0;
    std::string Key; // Placa as six digits

    // False (and nothing kept) for a second well with a collection order already held.
    bool Add(const TPoco& poco);
    const std::vector<TPoco>& Pocos() const { return mPocos; }
    int Tratamentos() const;

private:
    std::vector<TPoco> mPocos; // by collection order
};

// The first plate number, how many plates the project must have and how many exist so far.
struct TInfo_Placa {
    int64_t Inicial = 0;
    int64_t Requeridas = 0;
    int64_t Geradas = 0;
    int64_t Proxima() const { return Inicial + Geradas; }
};

class TGabarito {
public:
    int64_t IdGenotipagem = 0;
    std::string ProjetoCodigo;
    int DigitoPlaca = 0;
    int64_t Offset = 0; // the plate number of the template's first plate being written

    void Clear();
    // The rows of "cfg.gabarito" (project with its template's wells, by plate and collection order).
    void Load(const TXSQL& rows);
    const std::vector<TPlaca>& Placas() const { return mPlacas; }
    TPlaca* FindPlaca(int placa);
    // Treatment wells of the whole template.
    int Tratamentos() const;
    // The project code and the plate number, zero-filled to DigitoPlaca digits (never cut).
    std::string NomePlaca(int64_t idPlaca) const;

    // Six digits, zero-filled on the left: how plates and wells are keyed.
    static std::string Key(int64_t n);

private:
    std::vector<TPlaca> mPlacas; // in the order read
};

} // namespace gabarito
