#pragma once
// The value registration: its laboratory and converted results form a pair no other value has; the
// lists that hold the value are shown, never written.

#include "screens/registry/UFRegistryCad.h"

class TXDataEntry;
class TXGridDE;

class TFItemCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFItemCad(QWidget* container);

    TXDataEntry* DEL; // the lists holding the value
    TXGridDE* GridListas;

protected:
    void LoadRecords() override;
    bool CheckField(const std::string& field, QWidget* control) override;
};
