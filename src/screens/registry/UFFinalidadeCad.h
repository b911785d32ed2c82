#pragma once
// The genotyping purpose registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFFinalidadeCad : public TFRegistryCad {
public:
    explicit TFFinalidadeCad(QWidget* container)
        : TFRegistryCad(container, RegistryPair("TFFinalidadeCad")) {}
};
