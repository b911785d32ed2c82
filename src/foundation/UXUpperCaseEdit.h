#pragma once
// Edits whose letters become upper case as they are typed (user codes, passwords, names).

class QLineEdit;

// Typed or pasted letters of edit become upper case; the caret stays where it was.
void UpperCaseEdit(QLineEdit* edit);
