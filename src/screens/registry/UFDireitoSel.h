#pragma once
// The catalogue of right codes; the rights the program created itself can be consulted only.

#include "frames/UFXSel.h"

class TFDireitoSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFDireitoSel(QWidget* container);

protected:
    void BSearchClick() override;
    void SessionReady() override;

private:
    void RowChanged(int row);
};
