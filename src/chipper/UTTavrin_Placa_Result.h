#pragma once
// One micro-plate of a production result, with its sampled wells and their seed bags. Texts are
// Windows-1252; keys compare without regard to letter case.

#include "foundation/UXObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One sampled well.
struct TTavrin_Poco_Result : TXObject {
    TTavrin_Poco_Result() : TXObject("TTavrin_Poco_Result") {}
    std::string SubjectId; // the seed-bag number
    int64_t Counter = 0;   // counter_per_package
    std::string Well;      // upper case
};

// One seed bag of a plate: its counters as six-digit texts, without duplicates, in order of the wells.
struct TTavrin_Tratamento_Result : TXObject {
    TTavrin_Tratamento_Result() : TXObject("TTavrin_Tratamento_Result") {}
    std::string SubjectId;
    std::vector<std::string> Counters;
    std::string Lineage;
    std::string Genealogy;

    // Smallest and largest counter as integers (0 without counters).
    int64_t MinCounter() const;
    int64_t MaxCounter() const;
    int64_t CounterAt(size_t i) const;
};

class TTavrin_Placa_Result : public TXObject {
public:
    TTavrin_Placa_Result() : TXObject("TTavrin_Placa_Result") {}

    std::string PlateId;      // the SMT plate
    std::string MicroPlateId; // a project plate's name
    std::string Notes;        // CR LF between notes
    // 0 not looked up; the project's ID_PLACA; -1 plate or seed bag not in the project; -2 done before.
    int64_t State = 0;
    int TreatmentCursor = 0;
    int InsertedCount = 0;

    // Trimmed; an empty note is dropped.
    void AddNote(const std::string& note);

    int WellCount() const { return static_cast<int>(mWells.size()); }
    const TTavrin_Poco_Result& Well(int i) const { return *mWells[static_cast<size_t>(i)]; }
    // The well under key (any case), or nullptr.
    const TTavrin_Poco_Result* FindWell(const std::string& key) const;
    // False (nothing added) when the plate already has the well.
    bool AddWell(const std::string& subjectId, int64_t counter, const std::string& well);

    int TreatmentCount() const { return static_cast<int>(mTreatments.size()); }
    TTavrin_Tratamento_Result& Treatment(int i) { return *mTreatments[static_cast<size_t>(i)]; }
    const TTavrin_Tratamento_Result& Treatment(int i) const { return *mTreatments[static_cast<size_t>(i)]; }
    TTavrin_Tratamento_Result* FindTreatment(const std::string& subjectId);
    // Rebuilds Treatments from the wells in order: one per seed bag, its counters once each.
    void GroupByBag();
    // Counters over every treatment.
    int TotalCounters() const;

private:
    std::vector<std::unique_ptr<TTavrin_Poco_Result>> mWells;
    std::map<std::string, size_t> mWellIndex; // upper-case key
    std::vector<std::unique_ptr<TTavrin_Tratamento_Result>> mTreatments;
    std::map<std::string, size_t> mTreatmentIndex;
};
