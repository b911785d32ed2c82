#pragma once
// The state list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFUFSel : public TFRegistrySel {
public:
    explicit TFUFSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFUFSel")) {}
};
