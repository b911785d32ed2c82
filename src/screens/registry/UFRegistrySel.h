#pragma once
// A selection screen built from its registry pair: caption, rights option, registration class, list
// columns, the fixed or built search and whether the list opens filled. A crop-bound list carries a
// crop chooser: it searches the chosen crop's records once the crop list is in (the caller's crop,
// fixed, when its parameters name one), empties on a crop change, and hands the crop to the
// registration it opens.

#include "frames/UFXSel.h"

class TFCulturaCombo;
struct TXRegistryPair;

class TFRegistrySel : public TFXSel {
    Q_OBJECT
public:
    TFRegistrySel(QWidget* container, const TXRegistryPair& pair);

    const TXRegistryPair& Pair() const { return mPair; }
    // The crop chooser of a crop-bound list; nullptr otherwise.
    TFCulturaCombo* CropChooser() const { return mCrop; }
    bool CanOpenCad(int op) override;
    void CadCreated(TFXFrame* cad, int op) override;

protected:
    void BSearchClick() override;
    void SessionReady() override;
    // A built search's own conditions and parameters, added before the pages' condition; false stops
    // the search (the reason shown).
    virtual bool AddConditions(TXSQL& sql);
    // Conditions added after the search page's one (and before the order).
    virtual bool AddPageFollowers(TXSQL& sql) {
        (void)sql;
        return true;
    }

private:
    void CropListArrived();

    const TXRegistryPair& mPair;
    TFCulturaCombo* mCrop = nullptr;
    bool mFirstCropListPending = false;
    bool mSearchWaitsForCrop = false; // the first search found no crop chosen
};
