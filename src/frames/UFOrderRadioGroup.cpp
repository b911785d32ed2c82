/*
 * Shows a group box of radio buttons, each tied to an order string in mOrders, where a button's id
 * equals its index. SetItems rebuilds the buttons and orders, LayOut places them in a grid of
 * mColumns columns row by row, and a newly checked button emits changed. BuildOrder hands the
 * checked item's order to the SQL ORDER BY.
 */
#include "frames/UFOrderRadioGroup.h"

#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "sql/UXSQL.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

TFOrderRadioGroup::TFOrderRadioGroup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ORG"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RG = new QGroupBox(ToQString(Utf8ToCp1252(" Ordenação ")), this);
    layout->addWidget(RG);
    mGrid = new QGridLayout(RG);
    mButtons = new QButtonGroup(this);
    // idToggled fires for the button that is unchecked as well as for the one that is checked;
    // keeping only on emits changed once per switch.
    connect(mButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            emit changed();
    });
    // The default items select index 1, the "nome" order.
    SetItems({{"Id", "id"}, {"Nome", "nome"}}, 1);
}

void TFOrderRadioGroup::SetItems(const std::vector<std::pair<std::string, std::string>>& items,
                                 int selected) {
    // Old buttons are deleted, and ids restart at 0 below, so each id stays equal to its mOrders
    // index.
    for (QAbstractButton* b : mButtons->buttons()) {
        mButtons->removeButton(b);
        delete b;
    }
    mOrders.clear();
    int id = 0;
    for (const auto& [caption, order] : items) {
        auto* b = new QRadioButton(ToQString(caption), RG);
        mButtons->addButton(b, id++);
        mOrders.push_back(order);
    }
    LayOut();
    // A selected index outside the new items leaves no button checked (see SetItemIndex).
    SetItemIndex(selected);
}

void TFOrderRadioGroup::SetColumns(int columns) {
    // At least one column, which keeps the division in LayOut from being by zero.
    mColumns = std::max(1, columns);
    LayOut();
}

void TFOrderRadioGroup::LayOut() {
    const auto buttons = mButtons->buttons();
    for (QAbstractButton* b : buttons)
        mGrid->removeWidget(b);
    for (int i = 0; i < buttons.size(); ++i)
        mGrid->addWidget(buttons[i], i / mColumns, i % mColumns);
}

int TFOrderRadioGroup::ItemIndex() const {
    // -1 when no button is checked.
    return mButtons->checkedId();
}

void TFOrderRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = mButtons->button(index)) {
        b->setChecked(true);
        return;
    }
    // A group allows no unchecking of its last button on its own.
    if (QAbstractButton* checked = mButtons->checkedButton()) {
        // An exclusive group keeps its checked button checked, so exclusivity is turned off for
        // the moment it is unchecked.
        mButtons->setExclusive(false);
        checked->setChecked(false);
        mButtons->setExclusive(true);
    }
}

bool TFOrderRadioGroup::BuildOrder(TXSQL& sql) {
    const int index = ItemIndex();
    // A missing selection or an empty order string adds nothing to sql.
    if (index < 0 || index >= ItemCount() || mOrders[static_cast<size_t>(index)].empty())
        return false;
    sql.AddOrderBy(mOrders[static_cast<size_t>(index)]);
    return true;
}
