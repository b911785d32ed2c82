#pragma once
// The state registration: its code may belong to one state only.

#include "screens/registry/UFRegistryCad.h"

class TFUFCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFUFCad(QWidget* container);

protected:
    bool CheckField(const std::string& field, QWidget* control) override;
};
