/*
 * Holds the planting rows of one import pass, owned through unique_ptr, and decides which rows are
 * written. Clear resets everything by assigning a default object.
 */
#include "exchange/UImp_Plantio.h"

#include "exchange/UXMDBValue.h"
#include "foundation/UCp1252.h"

#include <stdexcept>

void TImp_Plantio::Clear() {
    *this = TImp_Plantio();
}

void TImp_Plantio::Add(std::unique_ptr<TPlantio> row) {
    mRows.push_back(std::move(row));
}

const TPlantio& TImp_Plantio::Item(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range(Utf8ToCp1252("Índice fora do intervalo."));
    return *mRows[static_cast<size_t>(index)];
}

std::string TImp_Plantio::Key(int index) const {
    // The key is the row's NC_PLANTIO formatted by MDBNumberText.
    return MDBNumberText(Item(index).NC_PLANTIO);
}

bool TImp_Plantio::MustInsert(const TPlantio& row, const std::vector<TPlantioGravado>& found) {
    if (row.Excluido()) {
        // TPlantioExc overrides Excluido() to return true, and TPlantioExc is the type this cast
        // expects.
        const auto& exc = static_cast<const TPlantioExc&>(row);
        // The row is written only when found is empty and both optional fields are present.
        return found.empty() && exc.USER_PLANTIO_EXC && exc.DATA_PLANTIO_EXC;
    }
    // For example, if found holds NCC 10 and the row's NCC is 12, the loop finds no match and the
    // row is inserted.
    for (const TPlantioGravado& f : found)
        if (f.NCC == row.NCC)
            return false;
    // nothing, or the relation key only under other treatments: a second planting of that key
    return true;
}
