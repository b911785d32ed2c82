/*
 * Binds a password QLineEdit to the stored column. Read turns typed text into a storable cipher
 * form through TXUserPassword::ToStore and keeps the reason in mRefusal when none fits. Write
 * turns a stored form back into clear text. Check reports that refusal, so it relies on the last
 * Read having run.
 */
#include "screens/registry/UXPasswordInput.h"

#include "foundation/UCp1252.h"
#include "foundation/UXUpperCaseEdit.h"
#include "foundation/UXVariant.h"
#include "frames/UXDataEntry.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UFXFrame.h"

#include <QLineEdit>

TXPasswordInput::TXPasswordInput(size_t columnSize) : mEdit(new QLineEdit), mColumnSize(columnSize) {
    mEdit->setMaxLength(20);
    // As the login takes it: a password typed in lower case here still lets its user in.
    UpperCaseEdit(mEdit);
    mEdit->setEchoMode(QLineEdit::Password);
    mEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
}

void TXPasswordInput::Read(TXDataEntry& entry, TXVariant& value) {
    // Cleared first so that a refusal from an earlier read does not outlive a password that now
    // fits; the entry's "senha" value is passed as the current form, so an unchanged password
    // keeps its stored bytes.
    mRefusal.clear();
    const auto stored =
        TXUserPassword::ToStore(value.AsString(), entry.GetValue("senha").AsString(), mColumnSize, &mRefusal);
    // With no storable form the value becomes empty, and Check then fails on the refusal.
    value = TXVariant::FromString(stored ? *stored : std::string());
}

void TXPasswordInput::Write(TXVariant& value) {
    value = TXVariant::FromString(TXUserPassword::Shown(value.AsString()));
}

bool TXPasswordInput::Check(TFXFrame& frame, TXDataEntry& entry) {
    // The refusal is UTF-8 and goes to the frame as Windows-1252; because of &&, the required
    // check runs only once a form could be stored.
    return frame.CheckValue(mEdit, mRefusal.empty(), Utf8ToCp1252(mRefusal)) &&
           frame.RequireValue(mEdit, entry.GetValue("senha"), "Senha");
}
