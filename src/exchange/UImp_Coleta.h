#pragma once
// The collection import of a field database: the plates of the file in its order, the lot, machine and
// row count the file names, the plate being written, and the statuses the plates take.

#include "exchange/UPlacaColeta.h"
#include "exchange/UTransf.h"

#include <string>
#include <vector>

// Collected wells of a plate per origin, as the database counts them (ordered by plate, then origin).
struct TPocoColetado {
    int64_t IdPlaca = 0;
    int64_t Placa = 0;
    std::string OrigemColeta;
    int64_t Coletado = 0;
};

class TImp_Coleta {
public:
    TTransf Transf;
    int64_t IdLote = 0;
    std::string Maquina;
    int64_t Rows = 0;
    int Index = 0; // the plate being written

    void Clear();
    void Add(int64_t idPlaca, int64_t placa);
    int Count() const { return static_cast<int>(mPlacas.size()); }
    // Throws std::out_of_range "Índice da Placa inválida.".
    campo::TPlaca& Placa(int index);
    const campo::TPlaca& Placa(int index) const;
    campo::TPlaca* Find(int64_t idPlaca);
    // "id, id, id" for the database query (ids are integers read as such from the file).
    std::string IdList() const;
    // Wells written so far over all plates.
    int Written() const;

    // Each plate takes the treatment wells of its template plate number (plate number -> count).
    void SetPocoUtil(const std::vector<std::pair<int64_t, int64_t>>& util);
    // The first origin of a plate gives 2 when its wells fill the useful wells and 1 otherwise; a second
    // origin gives 99. A plate without collected wells keeps 0.
    void SetStatus(const std::vector<TPocoColetado>& rows);

private:
    std::vector<campo::TPlaca> mPlacas;
};
