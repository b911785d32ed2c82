#pragma once
// The treatments of a Manual project and the wells they are placed in: the i-th treatment in collection
// order goes to the i-th treatment well of the project's plates (plate after plate, in the template's
// collection order). All of them form the one planting lot "COLETA MANUAL".

#include <cstdint>
#include <string>
#include <vector>

class TXSQL;

namespace gabarito {

struct TTratamento {
    int64_t Ncc = 0;
    int64_t OrdemColeta = 0;
    // Once placed:
    bool Colocado = false;
    int64_t IdPlaca = 0;
    int Placa = 0;
    std::string Poco;
};

class TTrat_Manual {
public:
    static constexpr int64_t kIdLote = 1;
    static constexpr int64_t kIdSlote = 1;
    static constexpr const char* kNomeLote = "COLETA MANUAL";
    static constexpr const char* kOrigem = "COLETA_MANUAL";

    // The rows of "info.tratm" (ncc, ordem_coleta in collection order).
    void Load(const TXSQL& rows);
    // The rows of "info.colm" (id_placa, placa, poco of the treatment wells in order); the number of
    // treatments placed.
    int Relate(const TXSQL& rows);

    const std::vector<TTratamento>& Tratamentos() const { return mTratamentos; }
    int64_t NccMin() const { return mNccMin; }
    int64_t NccMax() const { return mNccMax; }

private:
    std::vector<TTratamento> mTratamentos;
    int64_t mNccMin = 0;
    int64_t mNccMax = 0;
};

} // namespace gabarito
