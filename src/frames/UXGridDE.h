#pragma once
// List grid bound to a data entry (the detail lists of registration screens): row i shows the entry's
// record i, the current row is the entry's current record and the marks are the records' marks. The
// entry refreshes the grids registered with it.

#include "frames/UXCustomGrid.h"

#include <QPointer>

#include <functional>

class TXDataEntry;

class TXGridDE : public TXCustomGrid {
    Q_OBJECT
public:
    explicit TXGridDE(QWidget* parent = nullptr);
    ~TXGridDE() override;

    TXDataEntry* DataEntry() const { return mDataEntry; }
    void SetDataEntry(TXDataEntry* entry); // registers the grid with it
    QWidget* FirstControl() const { return mFirstControl; }
    void SetFirstControl(QWidget* control) { mFirstControl = control; }

    // Follows the entry's records: the row count, a current row, the current row repainted.
    void Refresh();
    // The "-" button: deletes the entry's current record (and its details).
    void DeleteRow();
    // The "+" button (index -1: after the last row); true when the record was inserted.
    bool InsertRow(int index);
    // Makes the current row the entry's record and focuses FirstControl.
    void GoToFirstControl();

    bool IsMarked(int y) override;
    void SetMarked(int y, bool state) override;

    // ---- called by the data entry
    // The records or their values changed.
    virtual void DataEntryRefresh();
    // The entry's current record is now row (also when a move was refused).
    virtual void DataEntrySetRow(int row);

protected:
    void ChangedRow(int oldRow, int newRow) override;
    void CheckAvailable(int y, bool& available) override;
    void ReadData(int x, int y, TXVariant& data) override;
    void DoubleClicked() override;

private:
    bool Bound() const; // an entry with its record set
    int MarkedRecords() const;

    QPointer<TXDataEntry> mDataEntry;
    QPointer<QWidget> mFirstControl;
};
