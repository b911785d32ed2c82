#pragma once
// The sample type list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFTipo_AmostraSel : public TFRegistrySel {
public:
    explicit TFTipo_AmostraSel(QWidget* container)
        : TFRegistrySel(container, RegistryPair("TFTipo_AmostraSel")) {}
};
