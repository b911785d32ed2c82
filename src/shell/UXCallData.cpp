/*
 * Keeps the call data's records as owned TXDataList objects with a cursor. The cursor may sit one
 * past the last record, which is Eof; Read and Write act on the current record and raise
 * EXCallData at Eof.
 */
#include "shell/UXCallData.h"

#include "foundation/UCp1252.h"

void TXCallData::Append() {
    mRecords.push_back(std::make_unique<TXDataList>());
    mPosition = Count() - 1;
}

void TXCallData::SetPosition(int index) {
    // index == Count is allowed and means Eof.
    if (index < 0 || index > Count())
        throw EXCallData("TXCallData.Position out of range");
    mPosition = index;
}

TXVariant TXCallData::Read(std::string_view name) const {
    if (Eof())
        throw EXCallData("TXCallData reading from EOF");
    const TXDataListValue* v = mRecords[mPosition]->Find(name);
    if (!v)
        throw EXCallData(Utf8ToCp1252("TXCallData field \"") + std::string(name) +
                         Utf8ToCp1252("\"don´t exists in Sel"));
    return v->AsVariant();
}

void TXCallData::Write(std::string_view name, const TXVariant& value) {
    if (Eof())
        throw EXCallData("TXCallData saving to EOF");
    mRecords[mPosition]->ValueOf(name).SetVariant(value);
}

void TXCallData::ClearRecords() {
    mRecords.clear();
    // With no records, position 0 is Eof.
    mPosition = 0;
}
