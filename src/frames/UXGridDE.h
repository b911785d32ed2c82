#pragma once
// What a data entry needs of a grid bound to it: repaint after the records changed and follow the
// current record. The grid itself comes with its own library.

class TXGridDE {
public:
    virtual ~TXGridDE() = default;
    // The records or their values changed.
    virtual void DataEntryRefresh() = 0;
    // The entry's current record is now row (also when a move was refused).
    virtual void DataEntrySetRow(int row) = 0;
};
