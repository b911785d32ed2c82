#pragma once
// Binds a lookup combo box to a data-entry field by id: reading gives the chosen id, writing chooses by
// id. A value written before the box's list has arrived is held and chosen when the list arrives, so
// the record's id is never overwritten by the still-empty box.

#include "frames/UXEditController.h"

class TXEditControllerXLookUpComboBox : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;

    // Registers the kind for TXLookUpComboBox (once; the box does it when the first one is made).
    static void Register();

private:
    TXVariant mPending; // written while the list had not arrived
};
