#pragma once
// One column of an exchange table description.

#include "foundation/UXObject.h"

#include <string>

// Column type codes of the exchange descriptions.
enum TXMDBFieldType {
    mftNone = 0,
    mftAutoInc = 1,
    mftText = 2,
    mftLong = 3,
    mftFloat = 4,
    mftDateTime = 5,
    mftMemo = 6
};

class TField_Struct : public TXObject {
public:
    TField_Struct(std::string name, int type, int size, bool nullable)
        : TXObject("TField_Struct"), Name(std::move(name)), Type(type), Size(size), Nullable(nullable) {}

    std::string Name;
    int Type = mftNone;
    int Size = 0; // text only
    bool Nullable = true;
};
