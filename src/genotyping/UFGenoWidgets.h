#pragma once
// Small pieces the genotyping screens share: upper-case text entry and a labelled row of a form.

#include <QLineEdit>

// Text typed into edit is upper-cased as it is typed (the cursor stays where it was); maxLength > 0
// limits the length.
inline void UpperCaseEntry(QLineEdit* edit, int maxLength = 0) {
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

#include "shell/UFXMain.h"
#include "shell/UXShellUser.h"

// The logged-in user's id (0 without a main window or a user).
inline int32_t LoggedUserId() {
    TFXMain* main = MainWindow();
    return main && main->User() ? main->User()->Id() : 0;
}
