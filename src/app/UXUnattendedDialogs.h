#pragma once
// Dialogs for runs nobody watches (SARVOLENTIS_UNATTENDED set): every text goes to stderr, every
// question takes its default button, file choices are cancelled; programs still start.

#include "foundation/UXDialogs.h"

class TXUnattendedDialogs : public TXQtDialogs {
public:
    void Message(TXMsgDlgType kind, const std::string& text) override;
    TXMsgDlgBtn Ask(const std::string& text, TXMsgDlgType kind, TXMsgDlgButtons buttons,
                    TXMsgDlgBtn defaultButton) override;
    std::string OpenFileName(const std::string& title, const std::string& filter,
                             const std::string& initialPath) override;
    std::string SaveFileName(const std::string& title, const std::string& filter,
                             const std::string& initialPath) override;
    std::string ChooseFolder(const std::string& title, const std::string& initialPath) override;
};
