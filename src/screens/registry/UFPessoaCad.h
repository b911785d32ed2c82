#pragma once
// A person known to the laboratory; whether the person is a user is set on the user registration.

#include "screens/registry/UFRegistryCad.h"

class TFPessoaCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFPessoaCad(QWidget* container);

    QLineEdit* ENome = nullptr;

protected:
    void LoadRecords() override;
};
