#pragma once
// What the file screen for exchange files decides, without a window: which dialog to open, the name rule,
// the refusals and the accepted name. Texts are Windows-1252; names are native paths.

#include <string>

class TXMDBFileChoice {
public:
    // operacao: "SAVE" or "EXPO" choose a new file, "LOAD" an existing one (compared without regard to
    // case). caption: the screen's title, also the save dialog's title.
    void Setup(const std::string& operacao, const std::string& caption);

    bool ForNewFile() const { return mNew; }
    const std::string& Caption() const { return mCaption; }
    static const char* Filter() { return "Arquivo MS Access (*.mdb)|*.mdb"; }

    // Opens the dialog through the dialog service and checks the name; false when cancelled or refused
    // (the refusal is shown). A refused name is kept as FileName() but not accepted.
    bool Choose();
    // Checks a name as if chosen in the dialog.
    bool Accept(const std::string& chosen);

    // Checks the accepted name again (the file may have appeared or gone); shows the refusal.
    bool Recheck() { return Accept(mFileName); }

    const std::string& FileName() const { return mFileName; }
    bool Accepted() const { return mAccepted; }

private:
    bool mNew = true;
    std::string mCaption;
    std::string mFileName;
    std::string mFolder; // where the last dialog ended
    bool mAccepted = false;
};
