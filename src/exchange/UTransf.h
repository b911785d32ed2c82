#pragma once
// The counters of one transfer operation (treatments, lots, planting, collection), shown to the user
// while it runs and at its end. They restart at each confirm.

#include <cstdint>
#include <string>

class TTransf {
public:
    int64_t Inserted = 0;
    int64_t Updated = 0;
    int64_t Discarded = 0;
    int64_t Passes = 0; // read passes over the file, the final empty one included
    int64_t Rows = 0;   // rows of the file

    void Clear() { *this = TTransf(); }
    // "Ins: 25 / Atu.: 0 / Descart.: 0 / Lido: 4 / MDB.: 25"
    std::string Text() const;
};
