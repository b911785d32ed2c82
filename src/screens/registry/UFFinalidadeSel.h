#pragma once
// The genotyping purpose list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFFinalidadeSel : public TFRegistrySel {
public:
    explicit TFFinalidadeSel(QWidget* container)
        : TFRegistrySel(container, RegistryPair("TFFinalidadeSel")) {}
};
