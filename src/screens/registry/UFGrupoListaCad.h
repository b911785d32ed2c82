#pragma once
// The list group registration, as its registry pair tells it.

#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXRegistryPairs.h"

class TFGrupoListaCad : public TFRegistryCad {
public:
    explicit TFGrupoListaCad(QWidget* container)
        : TFRegistryCad(container, RegistryPair("TFGrupoListaCad")) {}
};
