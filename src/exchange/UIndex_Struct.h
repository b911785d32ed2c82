#pragma once
// One index of an exchange table description.

#include "foundation/UXObject.h"

#include <string>

class TIndex_Struct : public TXObject {
public:
    // columns: the column names separated by "," (a ";" given here becomes ",").
    TIndex_Struct(std::string name, std::string columns, bool primary, bool unique)
        : TXObject("TIndex_Struct"), Name(std::move(name)), Columns(std::move(columns)), Primary(primary),
          Unique(unique) {
        for (char& c : Columns)
            if (c == ';')
                c = ',';
    }

    std::string Name;
    std::string Columns;
    bool Primary = false;
    bool Unique = false;
};
