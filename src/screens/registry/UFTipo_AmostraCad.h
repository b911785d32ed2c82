#pragma once
// The sample type registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFTipo_AmostraCad : public TFRegistryCad {
public:
    explicit TFTipo_AmostraCad(QWidget* container)
        : TFRegistryCad(container, RegistryPair("TFTipo_AmostraCad")) {}
};
