#pragma once
// The result list registration: its group looked up by id and its values (items) picked from the
// value list; two items with the same laboratory and converted result refuse the confirmation.

#include "screens/registry/UFRegistryCad.h"

class QPushButton;
class TXDataEntry;
class TXGridDE;

class TFListaCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFListaCad(QWidget* container);

    TXDataEntry* DEI; // the items of the list
    TXGridDE* GridItens;
    QPushButton* BSelecionarItens;
    QPushButton* BExcluirItem;

    // The first item whose result pair an earlier item has already, or -1.
    int RepeatedItem() const;

    void Confirm() override;

    void SequenceAssigned(TXDataEntry& dataEntry, int index, int64_t value, const std::string& column,
                          const std::string& table, const std::string& entryField) override;

protected:
    void LoadRecords() override;
};
