#pragma once
// The password edit of the user screens: upper case as typed (as the login's), shows "#" for each
// character and the stored form's clear text, stores a form that fits the column (or none,
// remembering why), and checks it on leaving.

#include <string>

class QLineEdit;
class TFXFrame;
class TXDataEntry;
class TXVariant;

class TXPasswordInput {
public:
    // A new edit of 20 characters; columnSize is the size of usuario.senha.
    explicit TXPasswordInput(size_t columnSize);

    QLineEdit* Edit() const { return mEdit; }
    // The entry's OnEditRead and OnEditWrite for the edit: typed text to stored form and back.
    void Read(TXDataEntry& entry, TXVariant& value);
    static void Write(TXVariant& value);
    // The exit check: a form could be stored, and the password is not empty.
    bool Check(TFXFrame& frame, TXDataEntry& entry);

private:
    QLineEdit* mEdit;
    size_t mColumnSize;
    std::string mRefusal; // UTF-8
};
