#pragma once
// The orders the stand-in holds and the simulated machines: A/B fill micro-plates with the seeds of a
// production order, C puts chosen seeds into packages. Requests reaching it were checked already. Not
// thread-safe: the server serialises the calls.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct TPSOptions;

class TPSOrderStore {
public:
    using json = nlohmann::json;

    enum TPSStatus { psCreated = 1, psRunning, psPaused, psFinishedNok, psFinishedOk };
    static const char* StatusName(int status);
    static int StatusOf(const std::string& name); // 0 when unknown

    // Admin naming of an order's plates; empty parts use the default rule.
    struct Naming {
        std::vector<std::string> PlateNames;
        std::vector<std::string> SmtIds;
        std::vector<std::string> Wells; // fill order
        int Rows = 0;
        int Cols = 0;
    };

    struct Position {
        std::string MicroPlateId;
        std::string PlateId;
        std::string Well;
        std::string SubjectId;
        int Counter = 0;
        int Plate = 0; // index
    };

    explicit TPSOrderStore(const TPSOptions& options);

    json ProductionCreate(const json& request);
    json ProductionResults(int64_t sequence);
    json MergeCreate(const json& request);
    json MergeResults(int64_t sequence);

    // Admin; false with error for an unknown order or value.
    bool Advance(bool merge, int64_t sequence, std::string& error);
    bool SetStatus(bool merge, int64_t sequence, const std::string& status, bool pin, std::string& error);
    void SetNaming(int64_t sequence, Naming naming);
    bool SetMergeFailures(int64_t sequence, const json& seeds, std::string& error);
    void Reset();

    // Every position the order's plates hold once the order finishes.
    std::vector<Position> Positions(int64_t sequence) const;

    json ToJson() const;
    // Replaces the orders; false (nothing changed) when the document is not a state.
    bool FromJson(const json& state);

    // Rows and columns of a plate of n wells (96 -> 8 x 12).
    static void Geometry(int wells, int& rows, int& cols);

private:
    struct Production {
        int64_t Sequence = 0;
        std::string ProjectNumber;
        std::string ProductionType;
        int PlateType = 0;
        std::vector<std::string> Bags;
        std::vector<std::string> ControlWells;
        int Status = psCreated;
        bool Pinned = false;
    };
    struct Merge {
        int64_t Sequence = 0;
        json PackageId;
        std::string Destination;
        std::string ProjectNumber;
        std::string PrintedNumber;
        std::vector<std::pair<std::string, std::string>> Seeds; // micro-plate, well
        std::set<std::string> Failed;                           // upper-case "plate|well"
        int Status = psCreated;
        bool Pinned = false;
    };

    std::vector<Position> Layout(const Production& p) const;
    int ReportedPlates(const Production& p, int plateCount) const;
    static void Step(int& status);

    int mSeedsPerBag;
    int mPlateStart;
    int mPlateDigits;
    bool mAutoFinish;
    std::map<int64_t, Production> mProductions;
    std::map<int64_t, Merge> mMerges;
    std::map<int64_t, Naming> mNaming;
};
