#pragma once
// "Modelo de Gabarito": the template models of one crop of the user's, searched by well count or name;
// also the picker of a project's template (it opens on the project's crop).

#include "frames/UFXSel.h"

class TFCulturaCombo;

class TFModGabaritoSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFModGabaritoSel(QWidget* container);

    TFCulturaCombo* Combo() const { return mCombo; }

protected:
    void BSearchClick() override;

private:
    TFCulturaCombo* mCombo;
};
