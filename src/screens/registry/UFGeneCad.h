#pragma once
// The gene registration: its laboratory code is unique within the crop.

#include "screens/registry/UFRegistryCad.h"

class TFGeneCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFGeneCad(QWidget* container);

protected:
    bool CheckField(const std::string& field, QWidget* control) override;
};
