/*
 * Gives captions Alt+letter accelerators by inserting "&" before one letter. TXAccelerators keeps
 * the set of lowercased letters in use: Reserve records a caption's own marked letter, and Mark
 * picks the first free ASCII letter and records it. All Reserve calls must come before any Mark,
 * so that explicit letters win. AssignAccelerators walks a widget tree with one set: it reserves
 * the menu bar's letters and the buttons' own letters, then marks push buttons before the other
 * buttons.
 */
#include "shell/UXAccelerators.h"

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace {

// The position of the letter marked by a single "&", or -1.
qsizetype MarkedAt(const QString& caption) {
    // The loop stops one short of the end so that caption[i + 1] exists; a trailing lone "&" marks
    // nothing. Example: in "A && &Quit" the "&&" is skipped and the index of "Q" is returned.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return i + 1;
        ++i; // "&&" is a literal ampersand
    }
    return -1;
}

bool IsAsciiLetter(QChar c) {
    // Lower-casing first lets 'A'..'Z' pass; accented letters fail because their code is above
    // 'z'.
    const char16_t u = c.toLower().unicode();
    return u >= 'a' && u <= 'z';
}

} // namespace

void TXAccelerators::Reserve(const QString& caption) {
    const qsizetype at = MarkedAt(caption);
    // Stored lowercased, so "&Save" and "&save" claim the same letter.
    if (at >= 0)
        mUsed.insert(caption[at].toLower());
}

QString TXAccelerators::Mark(const QString& caption) {
    if (MarkedAt(caption) >= 0)
        return caption;
    // Candidates are word starts first, then every letter again; a letter already in the set is
    // skipped. Example: with 'o' taken, "Open file" tries O, f, … and becomes "Open &file".
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (IsAsciiLetter(caption[i]) && (i == 0 || !caption[i - 1].isLetterOrNumber()))
            order.push_back(i);
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (IsAsciiLetter(caption[i]))
            order.push_back(i);
    for (const qsizetype i : order) {
        const QChar letter = caption[i].toLower();
        if (mUsed.contains(letter))
            continue;
        mUsed.insert(letter);
        QString out = caption;
        out.insert(i, QLatin1Char('&'));
        return out;
    }
    // Unchanged when every candidate letter is taken or the caption has no ASCII letter.
    return caption;
}

void AssignAccelerators(QWidget* root) {
    if (!root)
        return;
    // findChildren searches recursively, so nested buttons share one letter set.
    const QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    TXAccelerators letters;
    // Alt+letter of the window's menu bar opens its menu: a button never takes it.
    if (auto* window = qobject_cast<QMainWindow*>(root->window()))
        if (auto* bar = qobject_cast<QMenuBar*>(window->menuWidget()))
            for (const QAction* a : bar->actions())
                letters.Reserve(a->text());
    for (const QAbstractButton* b : buttons)
        letters.Reserve(b->text());
    // Push buttons choose first: they act, the boxes only move the focus and toggle.
    for (const bool push : {true, false})
        for (QAbstractButton* b : buttons) {
            // The first pass handles only QPushButtons, the second pass every other button.
            if ((qobject_cast<QPushButton*>(b) != nullptr) != push)
                continue;
            const QString marked = letters.Mark(b->text());
            if (marked != b->text())
                b->setText(marked);
        }
}
