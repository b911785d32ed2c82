#pragma once
// The records passed between a calling and a called screen: the chosen rows, each a list of named
// values, with a current position.

#include "foundation/UXDataList.h"
#include "foundation/UXVariant.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Misuse of a call data (reading or writing past the last record, an unknown column); the text is
// Windows-1252.
class EXCallData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TXCallData {
public:
    std::string Id;           // the call id
    bool AutoInsert = false;  // the caller applies the returned records to its data entry
    bool MultiSelect = false; // the called selection screen allows several rows

    // Adds an empty record at the end and makes it current.
    void Append();
    int Count() const { return static_cast<int>(mRecords.size()); }
    bool Eof() const { return mPosition >= Count(); }
    void First() { mPosition = 0; }
    void Next() {
        if (mPosition < Count())
            ++mPosition;
    }
    int Position() const { return mPosition; }
    // 0..Count; raises "TXCallData.Position out of range" otherwise.
    void SetPosition(int index);
    // The value of the current record; raises at Eof and for a name the record lacks.
    TXVariant Read(std::string_view name) const;
    // Sets a value of the current record; raises at Eof.
    void Write(std::string_view name, const TXVariant& value);
    // The current record (nullptr at Eof) and record i.
    const TXDataList* Current() const { return Eof() ? nullptr : mRecords[mPosition].get(); }
    const TXDataList& Record(int i) const { return *mRecords.at(static_cast<size_t>(i)); }
    // Drops every record (a selection whose close was refused must not return them later).
    void ClearRecords();

private:
    std::vector<std::unique_ptr<TXDataList>> mRecords;
    int mPosition = 0;
};
