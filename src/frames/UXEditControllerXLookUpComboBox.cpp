/*
 * Lookup combo box controller that holds a written id in mPending until the box's list is loaded.
 * WriteValue stores the id when ListReceived is false, ReadValue returns it while the box still
 * gives nothing, ListLoaded applies it, and a user change or Clear drops it.
 */
#include "frames/UXEditControllerXLookUpComboBox.h"

#include "frames/UXLookUpComboBox.h"

#include <QLineEdit>

namespace {

TXLookUpComboBox* Box(const TXEditController& c) {
    return static_cast<TXLookUpComboBox*>(c.Control());
}

} // namespace

void TXEditControllerXLookUpComboBox::Register() {
    // The static flag makes repeated calls register the kind only once.
    static const bool once = [] {
        RegisterEditController<TXLookUpComboBox, TXEditControllerXLookUpComboBox>(
            "TXEditControllerXLookUpComboBox");
        return true;
    }();
    (void)once;
}

void TXEditControllerXLookUpComboBox::Clear() {
    // Dropped so that a list arriving later cannot bring back the cleared id.
    mPending = TXVariant();
    TXLookUpComboBox* box = Box(*this);
    if (!box)
        return;
    box->setCurrentIndex(-1);
    if (box->isEditable())
        box->lineEdit()->clear();
}

void TXEditControllerXLookUpComboBox::ReadValue(TXVariant& value) const {
    TXLookUpComboBox* box = Box(*this);
    value = box ? box->GetValue() : TXVariant::Null();
    if (value.IsEmptyOrNull() && !mPending.IsEmptyOrNull())
        value = mPending;
}

void TXEditControllerXLookUpComboBox::WriteValue(const TXVariant& value) {
    TXLookUpComboBox* box = Box(*this);
    mPending = TXVariant();
    if (!box)
        return;
    box->SetValue(value);
    if (!box->ListReceived() && !value.IsEmptyOrNull())
        mPending = value;
}

void TXEditControllerXLookUpComboBox::Hook() {
    TXLookUpComboBox* box = Box(*this);
    if (!box)
        return;
    connect(box, &TXLookUpComboBox::Changed, this, [this] {
        // A user's choice replaces any held id, so a later list load cannot undo it.
        mPending = TXVariant();
        Changed();
    });
    connect(box, &TXLookUpComboBox::ListLoaded, this, [this] {
        if (mPending.IsEmptyOrNull())
            return;
        // Copied first: if SetValue emits Changed, that handler resets mPending while it would
        // still be in use.
        const TXVariant value = mPending;
        Box(*this)->SetValue(value);
    });
}
