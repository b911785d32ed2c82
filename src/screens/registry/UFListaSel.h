#pragma once
// The result list list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFListaSel : public TFRegistrySel {
public:
    explicit TFListaSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFListaSel")) {}
};
