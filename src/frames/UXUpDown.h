#pragma once
// A 16-bit position with arrow buttons.

#include <QSpinBox>

class TXUpDown : public QSpinBox {
public:
    explicit TXUpDown(QWidget* parent = nullptr) : QSpinBox(parent) { setRange(-32768, 32767); }
};
