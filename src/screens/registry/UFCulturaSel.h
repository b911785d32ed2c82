#pragma once
// The crop list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFCulturaSel : public TFRegistrySel {
public:
    explicit TFCulturaSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFCulturaSel")) {}
};
