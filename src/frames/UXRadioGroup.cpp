/*
 * A titled group box of radio buttons rebuilt by SetItems, each button's group id being its item
 * position, so checkedId and button(index) speak in item indexes and Clicked reports the clicked
 * item's index.
 */
#include "frames/UXRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TXRadioGroup::TXRadioGroup(QWidget* parent)
    : QGroupBox(parent), mGroup(new QButtonGroup(this)), mLayout(new QVBoxLayout(this)) {
    connect(mGroup, &QButtonGroup::idClicked, this, &TXRadioGroup::Clicked);
}

void TXRadioGroup::SetItems(const QStringList& items) {
    // Old buttons are taken out of the group before deletion.
    for (QAbstractButton* b : mGroup->buttons()) {
        mGroup->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        mLayout->addWidget(b);
        // The button's id is its index in items.
        mGroup->addButton(b, i);
    }
}

int TXRadioGroup::Count() const {
    return static_cast<int>(mGroup->buttons().size());
}

int TXRadioGroup::ItemIndex() const {
    // -1 when no button is checked.
    return mGroup->checkedId();
}

void TXRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = mGroup->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    if (QAbstractButton* checked = mGroup->checkedButton()) {
        // Exclusivity is lifted for a moment to allow unchecking; any index without a button, such
        // as -1, leaves none chosen.
        mGroup->setExclusive(false);
        checked->setChecked(false);
        mGroup->setExclusive(true);
    }
}
