/*
 * Builds one table description. Columns are checked and appended in call order, and indexes are
 * appended without checks. Both are looked up by name without regard to case, with a linear scan
 * that returns the first match.
 */
#include "exchange/UTab_Struct.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

TTab_Struct::TTab_Struct(std::string name) : TXObject("TTab_Struct"), Name(std::move(name)) {}

bool TTab_Struct::AddField(const std::string& name, int type, bool nullable, int size) {
    // The trimmed name is what gets stored, so " id " and "id" make the same column. A duplicate
    // is not refused, and FieldByName then returns the earlier one.
    const std::string trimmed = Trim(name);
    if (trimmed.empty()) {
        ShowError(Utf8ToCp1252("Nome do Campo deve ser informado."));
        return false;
    }
    // only text has a size; other kinds compare by type alone
    mFields.push_back(std::make_unique<TField_Struct>(trimmed, type, type == mftText ? size : 0, nullable));
    return true;
}

void TTab_Struct::AddIndex(const std::string& columns, const std::string& name, bool unique, bool primary) {
    mIndexes.push_back(std::make_unique<TIndex_Struct>(name, columns, primary, unique));
}

TField_Struct* TTab_Struct::FieldByName(const std::string& name) const {
    for (const auto& f : mFields)
        if (SameText(f->Name, name))
            return f.get();
    return nullptr;
}

TIndex_Struct* TTab_Struct::IndexByName(const std::string& name) const {
    for (const auto& i : mIndexes)
        if (SameText(i->Name, name))
            return i.get();
    return nullptr;
}
