#pragma once
// The crop registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFCulturaCad : public TFRegistryCad {
public:
    explicit TFCulturaCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFCulturaCad")) {}
};
