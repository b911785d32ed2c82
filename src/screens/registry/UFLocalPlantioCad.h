#pragma once
// The planting place registration: its code holds no blank and belongs to one place only.

#include "screens/registry/UFRegistryCad.h"

class TFLocalPlantioCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFLocalPlantioCad(QWidget* container);

protected:
    bool CheckField(const std::string& field, QWidget* control) override;
};
