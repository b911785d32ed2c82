#pragma once
// The control sample registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFControleCad : public TFRegistryCad {
public:
    explicit TFControleCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFControleCad")) {}
};
