#pragma once
// The agreement list; a caller that names a crop ("id_cultura") sees the agreements of that crop only.

#include "screens/registry/UFRegistrySel.h"

class TFConvenioSel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFConvenioSel(QWidget* container);

protected:
    bool AddConditions(TXSQL& sql) override;
};
