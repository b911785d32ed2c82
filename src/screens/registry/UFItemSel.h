#pragma once
// The value list. Its rights are those of its menu action; rows once stored under "LITEM" still count.

#include "screens/registry/UFRegistrySel.h"

class TFItemSel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFItemSel(QWidget* container);

protected:
    bool HasScreenRight(const char* code) const override;
};
