#pragma once
// The municipality list: searched by id, name or state code, ordered by name or state first.

#include "screens/registry/UFRegistrySel.h"

class TFMunicipioSel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFMunicipioSel(QWidget* container);
};
