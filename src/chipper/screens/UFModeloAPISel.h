#pragma once
// "Modelo API": the communication models, chosen from the server registration. No registration.

#include "screens/registry/UFRegistrySel.h"

class TFModeloAPISel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFModeloAPISel(QWidget* container);
};
