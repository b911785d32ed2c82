#pragma once
// A multi-line editor for source text (scripts); plain text, tabs kept.

#include <QPlainTextEdit>

class TXSourceEdit : public QPlainTextEdit {
public:
    explicit TXSourceEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
    }
};
