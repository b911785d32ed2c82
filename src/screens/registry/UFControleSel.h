#pragma once
// The control sample list of a crop, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFControleSel : public TFRegistrySel {
public:
    explicit TFControleSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFControleSel")) {}
};
