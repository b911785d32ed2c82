#pragma once
// The test type registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFTipo_TesteCad : public TFRegistryCad {
public:
    explicit TFTipo_TesteCad(QWidget* container)
        : TFRegistryCad(container, RegistryPair("TFTipo_TesteCad")) {}
};
