#pragma once
// The production result of the sampling machines A and B: requested from the production server or read
// from a file, checked, and grouped into micro-plates for the import.

#include "chipper/UTTavrin_Comm.h"
#include "chipper/UTTavrin_Placa_Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TXWaitLines;

class TXTavrin_Production_Result : public TXObject {
public:
    TXTavrin_Production_Result();

    static constexpr const char* StatusNames[5] = {"CREATED", "RUNNING", "PAUSED", "FINISHED_NOK",
                                                   "FINISHED_OK"};

    std::string FileName; // native path
    nlohmann::json Reply;
    bool Loaded = false;
    bool Ok = false;
    std::string LastMessage;
    TTavrin_Comm Comm;
    int Cursor = 0;

    void SetBaseURL(const std::string& url) { Comm.BaseURL = url; }
    void SetWait(TXWaitLines* wait) { Comm.Wait = wait; }
    void SetTokenParts(const std::string& prefix, const std::string& suffix) {
        Comm.SetTokenParts(prefix, suffix);
    }

    bool Request(int64_t sequence, std::string& err);
    bool LoadFromFile(std::string& err);
    bool CheckReply(std::string& err);
    // 1..5 for the status words compared exactly; 0 for any other.
    int StatusIndex() const;
    std::string Status() const;

    // Groups the taken positions into plates, then checks the values the import will store; every finding
    // is a note of its plate.
    void BuildPlates();
    int PlateCount() const { return static_cast<int>(mPlates.size()); }
    // Raises the Portuguese range error past the list.
    TTavrin_Placa_Result& Plate(int i);
    TTavrin_Placa_Result* FindPlate(const std::string& microPlateId);

    int PositionCount() const;
    // The position, or an empty object past the array.
    const nlohmann::json& Position(int i) const;

    int ImportedCount() const;
    int NotFoundCount() const;
    int PreviouslyImportedCount() const;
    std::string SummaryText() const;
    void ShowSummary();

    // Limits of the columns the import writes.
    static constexpr size_t MaxSubjectIdDigits = 12; // NC NUMBER(12)
    static constexpr int64_t MaxCounter = 99999;     // REP NUMBER(5)
    static constexpr size_t MaxPlateIdLength = 30;   // PLACA_SMT

private:
    void CheckStorable();

    std::vector<std::unique_ptr<TTavrin_Placa_Result>> mPlates;
    std::map<std::string, size_t> mPlateIndex; // upper-case micro-plate id
};
