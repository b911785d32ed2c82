#pragma once
// Importing the breeders' seed selection into a Chipper project ("Importar lista de Seleção -
// Sementes"): the file is read and checked, then, holding the project, every plate and envelope is
// checked against the database and each new envelope is recorded with its wells in its own
// transaction. Any error line stops the import before anything is written and opens the error window.
// The chipper screen owns it (with its session and chain) and calls Run on confirm.

#include "chipper/merge/UTTavrin_Selected_Seed.h"
#include "chipper/merge/UXChainSequence.h"
#include "chipper/merge/UXChipperMergeContext.h"

#include <functional>
#include <string>

class TXProjectChain;
class TXSQLSessionGUI;
class TXWaitLines;

class TXSelectionImport {
public:
    TXSelectionImport(TXSQLSessionGUI& session, TXProjectChain& chain);

    TXTavrin_Selected_Seed Reader;
    TXWaitLines* Wait = nullptr; // not owned; lines 1 (stage) and 2 (progress)
    // Opens "Chipper - Log" for the project with text and the caption line's count.
    std::function<void(const std::string& text, int count)> OnErrorWindow;

    // Checks and reads the file, then starts the chain; false when it ended before the chain (its
    // message shown) or the chain was busy.
    bool Run(const TXChipperMergeContext& context);

    // The error window's text: the message and ";" CR LF (when there is a message), the title line and
    // the error list; and its count: the text's lines less the title.
    static std::string ErrorWindowText(const std::string& message, const std::string& errorList);
    static int ErrorWindowCount(const std::string& text);

    static constexpr const char* InUseMessage =
        "Outra sess\xe3o acessando este Projeto da Genotipagem.\r\nAguarde alguns segundos e execute a "
        "opera\xe7\xe3o novamente.";

private:
    void Line(int line, const std::string& text);
    void ErrorWindow(const std::string& message);
    void AddEnvelopeChecks();
    void AddWrites();

    TXSQLSessionGUI& mSession;
    TXProjectChain& mChain;
    TXChainSequence mSequence;
    TXChipperMergeContext mContext;
};
