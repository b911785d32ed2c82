#pragma once
// A combo box whose list keeps an empty item as a single blank (an empty text could not be told from
// "no item").

#include <QComboBox>

#include <string>
#include <vector>

class TXComboBox : public QComboBox {
public:
    explicit TXComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

    // Texts are Windows-1252; "erro ao inserir linha" when the list refuses the item.
    void AddItem(const std::string& text);
    void SetItems(const std::vector<std::string>& texts);
    std::string ItemText(int index) const;
};
