#pragma once
// The country registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFPaisCad : public TFRegistryCad {
public:
    explicit TFPaisCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFPaisCad")) {}
};
