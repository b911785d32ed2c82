#pragma once
// The framework's number edit: the plain one under its framework name.

#include "frames/UNumberEdit.h"

class TXNumEdit : public TNumberEdit {
public:
    explicit TXNumEdit(QWidget* parent = nullptr) : TNumberEdit(parent) {}
};
