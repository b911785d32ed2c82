#pragma once
// The description of one exchange table: its columns and indexes in order, found by name without regard
// to case.

#include "exchange/UField_Struct.h"
#include "exchange/UIndex_Struct.h"
#include "foundation/UXObject.h"

#include <memory>
#include <string>
#include <vector>

class TTab_Struct : public TXObject {
public:
    explicit TTab_Struct(std::string name = {});

    std::string Name;

    // A blank name is refused with the user's message; false then.
    bool AddField(const std::string& name, int type, bool nullable, int size = 0);
    // columns separated by "," or ";".
    void AddIndex(const std::string& columns, const std::string& name, bool unique, bool primary);

    int FieldCount() const { return static_cast<int>(mFields.size()); }
    TField_Struct& Field(int i) const { return *mFields.at(static_cast<size_t>(i)); }
    TField_Struct* FieldByName(const std::string& name) const;
    int IndexCount() const { return static_cast<int>(mIndexes.size()); }
    TIndex_Struct& Index(int i) const { return *mIndexes.at(static_cast<size_t>(i)); }
    TIndex_Struct* IndexByName(const std::string& name) const;

private:
    std::vector<std::unique_ptr<TField_Struct>> mFields;
    std::vector<std::unique_ptr<TIndex_Struct>> mIndexes;
};
