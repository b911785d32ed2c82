#pragma once
// The planting import of a field database: the rows of the current pass in reading order, the counters,
// the lot and machine named by the file, and where the next pass starts. Passes are paged by the file's
// key (relation key, then treatment), so that rows sharing a relation key are never skipped at a pass
// boundary.

#include "exchange/UPlantio.h"
#include "exchange/UTransf.h"

#include <memory>
#include <string>
#include <vector>

// A stored planting of the project found for a row of the file.
struct TPlantioGravado {
    double NCC = 0;
    double NC_PLANTIO = 0;
};

class TImp_Plantio {
public:
    static constexpr int kPassSize = 50;

    TTransf Transf;
    int64_t IdLote = 0;
    std::string Maquina;
    // The last relation key taken (0 at the start, -1 once the file is exhausted) and its treatment.
    double LastKey = 0;
    double LastNcc = 0;
    bool Started = false; // a pass was read

    void Clear();
    void ClearPass() { mRows.clear(); }
    void Add(std::unique_ptr<TPlantio> row);
    int Count() const { return static_cast<int>(mRows.size()); }
    // Throws std::out_of_range "Índice fora do intervalo.".
    const TPlantio& Item(int index) const;
    // The relation key of a row as text, its key in the pass.
    std::string Key(int index) const;
    bool Exhausted() const { return LastKey == -1; }

    // Whether a row of the file is written: a planting when no stored planting of the lot carries its
    // treatment under its relation key or under the table's key (found holds both); an undone planting
    // when nothing with the table's key was recorded and the row carries who undid it and when.
    static bool MustInsert(const TPlantio& row, const std::vector<TPlantioGravado>& found);

private:
    std::vector<std::unique_ptr<TPlantio>> mRows;
};
