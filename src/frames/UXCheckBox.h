#pragma once
// A check box whose value is one character: CheckedChar when checked, else UncheckedChar.

#include <QCheckBox>

class TXCheckBox : public QCheckBox {
public:
    explicit TXCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
    char CheckedChar = 'S';
    char UncheckedChar = 'N';
};
