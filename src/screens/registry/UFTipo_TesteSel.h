#pragma once
// The test type list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFTipo_TesteSel : public TFRegistrySel {
public:
    explicit TFTipo_TesteSel(QWidget* container)
        : TFRegistrySel(container, RegistryPair("TFTipo_TesteSel")) {}
};
