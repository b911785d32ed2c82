#pragma once
// The production-order request for the sampling machines A and B: built from the project's seed bags
// and control wells, posted to the production server or written to a file.

#include "chipper/UTTavrin_Comm.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class TXSQLRecordList;
class TXWaitLines;

class TXTavrin_Production_Create : public TXObject {
public:
    TXTavrin_Production_Create();

    nlohmann::json Message;
    std::string FileName; // native path
    TTavrin_Comm Comm;
    bool Success = false;
    std::string LastMessage;

    // Sequence and plate type -1, empty texts, lists and token.
    void Reset();
    void SetSequence(int64_t sequence);
    void SetProjectNumber(const std::string& projectNumber);
    void SetProductionType(const std::string& productionType);
    void SetPlateType(int64_t plateType);
    void SetBaseURL(const std::string& url) { Comm.BaseURL = url; }
    void SetWait(TXWaitLines* wait) { Comm.Wait = wait; }
    // Sets the token parts and writes token and atoken into Message.
    void SetTokenParts(const std::string& prefix, const std::string& suffix);

    // "PACKAGE" for sample type 1 (envelope), else "PAN".
    static std::string ProductionTypeOf(int64_t tipoAmostra) { return tipoAmostra == 1 ? "PACKAGE" : "PAN"; }

    // Rows with columns poco and info_controle: one control_list element each.
    void LoadControls(const TXSQLRecordList& rows);
    // Rows with column ncc: the seed bags, in row order.
    void LoadSeedBags(const TXSQLRecordList& rows);

    // Message in the text form of files and posts.
    std::string MessageText() const;
    // Posts Message; false with err when there is no address or the post failed.
    bool Send(std::string& err);
    // Writes Message to FileName (complete or not at all); shows the refusals itself.
    bool SaveToFile();
    // Reads Comm.ReplyText: Success and LastMessage; false with err on a refusal.
    bool CheckReply(std::string& err);
    void ShowOutcome(bool fileMode);

private:
    void SetProgress(const std::string& text);
};
