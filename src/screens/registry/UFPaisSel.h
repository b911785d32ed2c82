#pragma once
// The country list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFPaisSel : public TFRegistrySel {
public:
    explicit TFPaisSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFPaisSel")) {}
};
