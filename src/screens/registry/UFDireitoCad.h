#pragma once
// One right code: its type fills the code on an inclusion; type and code are fixed afterwards.

#include "frames/UFXCad.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class TFDireitoCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFDireitoCad(QWidget* container);

    QComboBox* ETipo = nullptr;
    QLineEdit* ECodigo = nullptr;
    QLineEdit* ENome = nullptr;
    QPlainTextEdit* EObs = nullptr;

protected:
    void LoadRecords() override;
};
