#pragma once
// Alt+letter accelerators for captions that have none: each caption gets the first free ASCII letter,
// preferring word starts, so that the letters are unique among the entries of one menu or screen.

#include <QSet>
#include <QString>

class QWidget;

class TXAccelerators {
public:
    // Letters already taken by captions that carry their own "&".
    void Reserve(const QString& caption);
    // The caption with "&" before its letter; unchanged when it has one already or no letter is free.
    QString Mark(const QString& caption);

private:
    QSet<QChar> mUsed;
};

// The letters of every button (push, check and radio) under root, its own "&" letters kept and
// the letters of its window's menu bar left free.
void AssignAccelerators(QWidget* root);
