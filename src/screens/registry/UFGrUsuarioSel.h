#pragma once
// The list of user groups (also the lookup of the user registration's groups).

#include "frames/UFXSel.h"

class TFGrUsuarioSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFGrUsuarioSel(QWidget* container);

protected:
    void BSearchClick() override;
};
