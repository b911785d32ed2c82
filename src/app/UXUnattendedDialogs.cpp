/*
 * Answers the dialog service with no window. Each message or question goes to stderr as one line,
 * a question returns the default button it was handed, and the three file-choice calls return an
 * empty string.
 */
#include "app/UXUnattendedDialogs.h"

#include "foundation/UCp1252.h"

#include <cstdio>

namespace {
void Print(TXMsgDlgType kind, const std::string& text, const char* answer) {
    // The " -> " and the answer are printed only when answer is non-empty, so a plain message ends
    // right after its text. The flush gets each line out even if the process stops right after.
    std::fprintf(stderr, "%s: %s%s%s\n", Cp1252ToUtf8(DialogTitle(kind)).c_str(), Cp1252ToUtf8(text).c_str(),
                 *answer ? " -> " : "", answer);
    std::fflush(stderr);
}
} // namespace

void TXUnattendedDialogs::Message(TXMsgDlgType kind, const std::string& text) {
    Print(kind, text, "");
}

TXMsgDlgBtn TXUnattendedDialogs::Ask(const std::string& text, TXMsgDlgType kind, TXMsgDlgButtons,
                                     TXMsgDlgBtn defaultButton) {
    Print(kind, text, Cp1252ToUtf8(ButtonCaption(defaultButton)).c_str());
    return defaultButton;
}

std::string TXUnattendedDialogs::OpenFileName(const std::string&, const std::string&, const std::string&) {
    return {};
}

std::string TXUnattendedDialogs::SaveFileName(const std::string&, const std::string&, const std::string&) {
    return {};
}

std::string TXUnattendedDialogs::ChooseFolder(const std::string&, const std::string&) {
    return {};
}
