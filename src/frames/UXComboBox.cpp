/*
 * Wraps QComboBox for std::string texts, converted through ToQString and FromQString; AddItem
 * stores an empty text as one blank and checks the list grew by exactly one.
 */
#include "frames/UXComboBox.h"

#include "foundation/UXQtText.h"

#include <stdexcept>

void TXComboBox::AddItem(const std::string& text) {
    const int before = count();
    addItem(text.empty() ? QStringLiteral(" ") : ToQString(text));
    if (count() != before + 1)
        throw std::runtime_error("erro ao inserir linha");
}

void TXComboBox::SetItems(const std::vector<std::string>& texts) {
    clear();
    for (const auto& t : texts)
        AddItem(t);
}

std::string TXComboBox::ItemText(int index) const {
    return FromQString(itemText(index));
}
