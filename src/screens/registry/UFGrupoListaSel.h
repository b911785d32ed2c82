#pragma once
// The list group list, as its registry pair tells it.

#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryPairs.h"

class TFGrupoListaSel : public TFRegistrySel {
public:
    explicit TFGrupoListaSel(QWidget* container)
        : TFRegistrySel(container, RegistryPair("TFGrupoListaSel")) {}
};
