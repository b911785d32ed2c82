#pragma once
// The gene list of a crop, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFGeneSel : public TFRegistrySel {
public:
    explicit TFGeneSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFGeneSel")) {}
};
