/*
 * Keeps the simulated production and merge orders in memory, keyed by sequence, along with
 * optional per-order plate naming set through the admin operations. The create calls record orders
 * from request JSON. The results calls rebuild the plate layout from the stored order, the options
 * and any naming, report the part that the current status allows, and then move the status one
 * step unless it is pinned. The admin methods change status, naming and failed seeds directly.
 * ToJson and FromJson carry the three maps across restarts, and merge results read the layouts of
 * production orders with the same project number.
 */
#include "UPSOrderStore.h"

#include "UPSOptions.h"
#include "chipper/UTTavrin_JSON.h"
#include "foundation/UXText.h"

#include <algorithm>
#include <cctype>

using json = nlohmann::json;

namespace {

// A simulated order never holds more seeds than this: the layout is rebuilt on every results call.
constexpr size_t cMaxSeeds = 1000000;

// Status code n maps to entry n - 1, so the codes are 1 to 5 and 0 stands for no status.
constexpr const char* cStatusNames[] = {"CREATED", "RUNNING", "PAUSED", "FINISHED_NOK", "FINISHED_OK"};

// Each char is cast to unsigned char first, because std::toupper is undefined for negative values,
// which bytes above 127 have when char is signed.
std::string Upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Bijective base 26 on row + 1. Row 0 gives "A" and row 25 gives "Z". For row 26, the value 27
// gives 'A' with 1 left over, and that gives another 'A', so the result is "AA".
std::string RowName(int row) {
    // A..Z, then AA, AB...: large plates have more than 26 rows.
    std::string name;
    ++row;
    while (row > 0) {
        const int r = (row - 1) % 26;
        name.insert(name.begin(), char('A' + r));
        row = (row - 1) / 26;
    }
    return name;
}

json Refusal(const std::string& reason) {
    return json{{"success", false}, {"reason", reason}};
}

} // namespace

// Any other value gives "", which StatusOf maps back to 0.
const char* TPSOrderStore::StatusName(int status) {
    return status >= 1 && status <= 5 ? cStatusNames[status - 1] : "";
}

// Matching is exact and case-sensitive: "running" gives 0.
int TPSOrderStore::StatusOf(const std::string& name) {
    for (int i = 0; i < 5; ++i)
        if (name == cStatusNames[i])
            return i + 1;
    return 0;
}

// The option values are copied at construction, so later changes to the options object do not
// reach the store.
TPSOrderStore::TPSOrderStore(const TPSOptions& options)
    : mSeedsPerBag(options.SeedsPerBag), mPlateStart(options.PlateStart), mPlateDigits(options.PlateDigits),
      mAutoFinish(options.AutoFinish) {}

// Maps a well count to rows and columns for the standard plate sizes.
void TPSOrderStore::Geometry(int wells, int& rows, int& cols) {
    static const int known[][3] = {{6, 2, 3}, {12, 3, 4}, {24, 4, 6}, {48, 6, 8}, {96, 8, 12}, {384, 16, 24}};
    for (const auto& k : known)
        if (k[0] == wells) {
            rows = k[1];
            cols = k[2];
            return;
        }
    // Other sizes: rows of 12, as on a 96-well plate.
    cols = 12;
    // Rounds up, so 100 wells gives 9 rows of 12, which is 108 positions. A count of zero or less
    // still gives one row.
    rows = std::max(1, (wells + cols - 1) / cols);
}

// FINISHED_OK and FINISHED_NOK have no next step, so results calls on them leave the status as it
// is.
void TPSOrderStore::Step(int& status) {
    if (status == psCreated || status == psPaused)
        status = psRunning;
    else if (status == psRunning)
        status = psFinishedOk;
}

// Reads the members with operator[] and get, so the request is expected to have been checked
// before this call.
json TPSOrderStore::ProductionCreate(const json& r) {
    const int64_t seq = r["production_order_sequence"].get<int64_t>();
    const auto old = mProductions.find(seq);
    if (old != mProductions.end() && old->second.Status != psCreated)
        return Refusal("Ordem de Produção [" + std::to_string(seq) + "] já iniciada (status " +
                       StatusName(old->second.Status) + ").");
    // The product is checked before any bag is copied. 600000 bags at 2 seeds each makes 1200000
    // seeds, which is refused.
    const size_t seeds = r["seed_bag_number_list"].size() * size_t(mSeedsPerBag);
    if (seeds > cMaxSeeds)
        return Refusal("Ordem de Produção com " + std::to_string(seeds) + " sementes; o limite é " +
                       std::to_string(cMaxSeeds) + ".");
    Production p;
    p.Sequence = seq;
    p.ProjectNumber = r["project_number"].get<std::string>();
    p.ProductionType = r["production_type"].get<std::string>();
    // The plate type arrives as a JSON number and is truncated to int: 96.7 becomes 96.
    p.PlateType = int(r["plate_type"].get<double>());
    for (const json& b : r["seed_bag_number_list"])
        p.Bags.push_back(b.get<std::string>());
    for (const json& c : r["control_list"])
        p.ControlWells.push_back(Upper(c["well_position"].get<std::string>()));
    p.Status = mAutoFinish ? psFinishedOk : psCreated;
    // A repeated order replaces the one that has not started yet.
    mProductions[seq] = std::move(p);
    return json{{"success", true}, {"reason", ""}};
}

// Rebuilt on every call from the stored order.
std::vector<TPSOrderStore::Position> TPSOrderStore::Layout(const Production& p) const {
    Naming naming;
    if (const auto it = mNaming.find(p.Sequence); it != mNaming.end())
        naming = it->second;
    std::vector<std::string> wells = naming.Wells;
    // An explicit well list from naming replaces the geometry. Otherwise naming's rows and columns
    // are used only when both are positive.
    if (wells.empty()) {
        int rows = naming.Rows, cols = naming.Cols;
        if (rows <= 0 || cols <= 0)
            Geometry(p.PlateType, rows, cols);
        // Collection order: down each column, then the next column.
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                wells.push_back(RowName(r) + std::to_string(c + 1));
    }
    std::vector<std::string> treatmentWells;
    for (const auto& w : wells)
        if (std::find(p.ControlWells.begin(), p.ControlWells.end(), Upper(w)) == p.ControlWells.end())
            treatmentWells.push_back(w);
    // If every well is a control well there is nowhere to put a seed, and the order gets no
    // positions.
    std::vector<Position> positions;
    if (treatmentWells.empty())
        return positions;
    size_t slot = 0;
    int plate = 0;
    // Each bag gives mSeedsPerBag seeds, which fill the treatment wells in order and wrap onto a
    // new plate when a plate is full. With 96 wells, 2 controls and one seed per bag, bags 1 to 94
    // fill plate 0 and bags 95 to 100 take the first six treatment wells of plate 1.
    for (const auto& bag : p.Bags) {
        for (int counter = 1; counter <= mSeedsPerBag; ++counter) {
            if (slot == treatmentWells.size()) {
                slot = 0;
                ++plate;
            }
            Position pos;
            pos.Plate = plate;
            // A name from naming wins for its plate index. Otherwise, with project "P12", plate
            // start 1 and 3 digits, plate 0 is named "P12001".
            pos.MicroPlateId = size_t(plate) < naming.PlateNames.size()
                                   ? naming.PlateNames[size_t(plate)]
                                   : p.ProjectNumber + IntToStrZero(mPlateStart + plate, mPlateDigits);
            // With sequence 42, plate 0 gets "SMT000042001".
            pos.PlateId = size_t(plate) < naming.SmtIds.size()
                              ? naming.SmtIds[size_t(plate)]
                              : "SMT" + IntToStrZero(p.Sequence, 6) + IntToStrZero(plate + 1, 3);
            pos.Well = treatmentWells[slot++];
            pos.SubjectId = bag;
            pos.Counter = counter;
            positions.push_back(std::move(pos));
        }
    }
    return positions;
}

// Half of the plates, rounded up, for any status besides CREATED and FINISHED_OK: 5 plates report
// 3.
int TPSOrderStore::ReportedPlates(const Production& p, int plateCount) const {
    switch (p.Status) {
    case psCreated:
        return 0;
    case psFinishedOk:
        return plateCount;
    default:
        // Sampling under way, paused or ended badly: what was done before.
        return (plateCount + 1) / 2;
    }
}

std::vector<TPSOrderStore::Position> TPSOrderStore::Positions(int64_t sequence) const {
    const auto it = mProductions.find(sequence);
    return it == mProductions.end() ? std::vector<Position>() : Layout(it->second);
}

json TPSOrderStore::ProductionResults(int64_t seq) {
    const auto it = mProductions.find(seq);
    if (it == mProductions.end())
        return Refusal("Ordem de Produção [" + std::to_string(seq) + "] não encontrada.");
    Production& p = it->second;
    const std::vector<Position> all = Layout(p);
    // Plate numbers never decrease along the layout, so the last position carries the highest
    // plate, and the break below ends the reported prefix.
    const int plates = all.empty() ? 0 : all.back().Plate + 1;
    const int reported = ReportedPlates(p, plates);
    json list = json::array();
    for (const auto& pos : all) {
        if (pos.Plate >= reported)
            break;
        list.push_back(json{{"situation", 1},
                            {"micro_plate_id", pos.MicroPlateId},
                            {"plate_id", pos.PlateId},
                            {"well", pos.Well},
                            {"subject_id", pos.SubjectId},
                            {"counter_per_package", pos.Counter}});
    }
    // The reply is built before Step, so it shows the status the order had when the call arrived.
    json reply{{"success", true},
               {"reason", ""},
               {"data", json{{"production_order_status", StatusName(p.Status)},
                             {"production_plate_position", list}}}};
    if (!p.Pinned)
        Step(p.Status);
    return reply;
}

// The orders in one request are handled independently. An order whose sequence is already stored,
// including one added earlier in the same request, gets an error and is skipped, while the others
// are kept. success is false as soon as any error exists, even when some orders were stored.
json TPSOrderStore::MergeCreate(const json& r) {
    json errors = json::array();
    for (const json& o : r["merge_order"]) {
        // The sequence is read as a number and truncated to int64_t.
        const int64_t seq = int64_t(o["merge_order_sequence"].get<double>());
        if (mMerges.count(seq)) {
            errors.push_back("Ordem de Merge [" + std::to_string(seq) + "] duplicada.");
            continue;
        }
        Merge m;
        m.Sequence = seq;
        // Kept as raw JSON, so the reply returns the package id with whatever type it arrived in.
        m.PackageId = o["package_id"];
        m.Destination = o["package_position_destination"].get<std::string>();
        m.ProjectNumber = o["project_number"].get<std::string>();
        m.PrintedNumber = o["printed_package_number"].get<std::string>();
        for (const json& s : o["merge_list_data"])
            m.Seeds.emplace_back(s["micro_plate_id"].get<std::string>(), s["well"].get<std::string>());
        m.Status = mAutoFinish ? psFinishedOk : psCreated;
        mMerges[seq] = std::move(m);
    }
    const bool ok = errors.empty();
    return json{
        {"success", ok}, {"reason", ok ? "" : errors[0].get<std::string>()}, {"data", {{"error", errors}}}};
}

json TPSOrderStore::MergeResults(int64_t seq) {
    const auto it = mMerges.find(seq);
    if (it == mMerges.end())
        return Refusal("Ordem de Merge [" + std::to_string(seq) + "] não encontrada.");
    Merge& m = it->second;
    // The SMT plate of each micro-plate, from the project's production orders.
    std::map<std::string, std::string> smt;
    // mProductions runs in ascending sequence and emplace keeps the first entry, so when two
    // orders use the same micro-plate name the lowest sequence supplies its SMT plate.
    for (const auto& [s, p] : mProductions)
        if (p.ProjectNumber == m.ProjectNumber)
            for (const auto& pos : Layout(p))
                smt.emplace(Upper(pos.MicroPlateId), pos.PlateId);
    json seeds = json::array();
    // Seeds are listed only once the order has finished, well or badly. Before that the list is
    // empty.
    if (m.Status == psFinishedOk || m.Status == psFinishedNok) {
        for (const auto& [plate, well] : m.Seeds) {
            const auto found = smt.find(Upper(plate));
            // The key has the same "PLATE|WELL" upper-case form that SetMergeFailures stores.
            const bool failed = m.Failed.count(Upper(plate) + "|" + Upper(well)) > 0;
            seeds.push_back(json{{"situation", failed ? 0 : 1},
                                 {"plate_id", found == smt.end() ? std::string() : found->second},
                                 {"micro_plate_id", plate},
                                 {"well", well}});
        }
    }
    json reply{
        {"success", true},
        {"reason", ""},
        {"data",
         {{"merge_order_status", StatusName(m.Status)},
          {"merge_order",
           {{"project_number", m.ProjectNumber}, {"package_id", m.PackageId}, {"merge_list_data", seeds}}}}}};
    if (!m.Pinned)
        Step(m.Status);
    return reply;
}

// Takes one step even when the order is pinned. Pinning only stops the step that a results call
// makes.
bool TPSOrderStore::Advance(bool merge, int64_t seq, std::string& error) {
    int* status = nullptr;
    if (merge) {
        const auto it = mMerges.find(seq);
        status = it == mMerges.end() ? nullptr : &it->second.Status;
    } else {
        const auto it = mProductions.find(seq);
        status = it == mProductions.end() ? nullptr : &it->second.Status;
    }
    if (!status) {
        error = "order " + std::to_string(seq) + " not found";
        return false;
    }
    Step(*status);
    return true;
}

// The status is written directly, without going through Step. A call with pin false also unpins
// the order.
bool TPSOrderStore::SetStatus(bool merge, int64_t seq, const std::string& name, bool pin,
                              std::string& error) {
    const int status = StatusOf(name);
    if (!status) {
        error = "unknown status " + name;
        return false;
    }
    if (merge) {
        const auto it = mMerges.find(seq);
        if (it == mMerges.end()) {
            error = "merge order " + std::to_string(seq) + " not found";
            return false;
        }
        it->second.Status = status;
        it->second.Pinned = pin;
    } else {
        const auto it = mProductions.find(seq);
        if (it == mProductions.end()) {
            error = "production order " + std::to_string(seq) + " not found";
            return false;
        }
        it->second.Status = status;
        it->second.Pinned = pin;
    }
    return true;
}

// Replaces any earlier naming for the sequence. No order needs to exist yet, because naming is
// keyed on its own.
void TPSOrderStore::SetNaming(int64_t seq, Naming naming) {
    mNaming[seq] = std::move(naming);
}

bool TPSOrderStore::SetMergeFailures(int64_t seq, const json& seeds, std::string& error) {
    const auto it = mMerges.find(seq);
    if (it == mMerges.end()) {
        error = "merge order " + std::to_string(seq) + " not found";
        return false;
    }
    if (!seeds.is_array()) {
        error = "seeds must be a list";
        return false;
    }
    // The failed set is replaced as a whole, so an empty list clears every failed seed.
    std::set<std::string> failed;
    for (const json& s : seeds)
        failed.insert(Upper(TTavrin_JSON::Text(s, "micro_plate_id")) + "|" +
                      Upper(TTavrin_JSON::Text(s, "well")));
    it->second.Failed = std::move(failed);
    return true;
}

// Clears only the store's three maps.
void TPSOrderStore::Reset() {
    mProductions.clear();
    mMerges.clear();
    mNaming.clear();
}

// The maps iterate in ascending sequence, so the output order is fixed. Status is written by name,
// and the failed set becomes an array.
json TPSOrderStore::ToJson() const {
    json productions = json::array();
    for (const auto& [seq, p] : mProductions)
        productions.push_back(json{{"sequence", seq},
                                   {"project_number", p.ProjectNumber},
                                   {"production_type", p.ProductionType},
                                   {"plate_type", p.PlateType},
                                   {"seed_bags", p.Bags},
                                   {"control_wells", p.ControlWells},
                                   {"status", StatusName(p.Status)},
                                   {"pinned", p.Pinned}});
    json merges = json::array();
    for (const auto& [seq, m] : mMerges) {
        json seeds = json::array();
        for (const auto& [plate, well] : m.Seeds)
            seeds.push_back(json{{"micro_plate_id", plate}, {"well", well}});
        merges.push_back(json{{"sequence", seq},
                              {"package_id", m.PackageId},
                              {"destination", m.Destination},
                              {"project_number", m.ProjectNumber},
                              {"printed_package_number", m.PrintedNumber},
                              {"seeds", seeds},
                              {"failed", m.Failed},
                              {"status", StatusName(m.Status)},
                              {"pinned", m.Pinned}});
    }
    json naming = json::array();
    for (const auto& [seq, n] : mNaming)
        naming.push_back(json{{"sequence", seq},
                              {"plate_names", n.PlateNames},
                              {"smt_ids", n.SmtIds},
                              {"wells", n.Wells},
                              {"rows", n.Rows},
                              {"cols", n.Cols}});
    return json{{"production_orders", productions}, {"merge_orders", merges}, {"naming", naming}};
}

// Parses into local maps and assigns them only at the end. A missing member, a wrong type or an
// unknown status name returns false and leaves the current state unchanged. Entries that repeat a
// sequence overwrite the earlier one.
bool TPSOrderStore::FromJson(const json& state) {
    try {
        std::map<int64_t, Production> productions;
        std::map<int64_t, Merge> merges;
        std::map<int64_t, Naming> naming;
        for (const json& j : state.at("production_orders")) {
            Production p;
            p.Sequence = j.at("sequence").get<int64_t>();
            p.ProjectNumber = j.at("project_number").get<std::string>();
            p.ProductionType = j.at("production_type").get<std::string>();
            p.PlateType = j.at("plate_type").get<int>();
            p.Bags = j.at("seed_bags").get<std::vector<std::string>>();
            p.ControlWells = j.at("control_wells").get<std::vector<std::string>>();
            p.Status = StatusOf(j.at("status").get<std::string>());
            p.Pinned = j.at("pinned").get<bool>();
            if (!p.Status)
                return false;
            productions[p.Sequence] = std::move(p);
        }
        for (const json& j : state.at("merge_orders")) {
            Merge m;
            m.Sequence = j.at("sequence").get<int64_t>();
            m.PackageId = j.at("package_id");
            m.Destination = j.at("destination").get<std::string>();
            m.ProjectNumber = j.at("project_number").get<std::string>();
            m.PrintedNumber = j.at("printed_package_number").get<std::string>();
            for (const json& s : j.at("seeds"))
                m.Seeds.emplace_back(s.at("micro_plate_id").get<std::string>(),
                                     s.at("well").get<std::string>());
            m.Failed = j.at("failed").get<std::set<std::string>>();
            m.Status = StatusOf(j.at("status").get<std::string>());
            m.Pinned = j.at("pinned").get<bool>();
            if (!m.Status)
                return false;
            merges[m.Sequence] = std::move(m);
        }
        for (const json& j : state.at("naming")) {
            Naming n;
            n.PlateNames = j.at("plate_names").get<std::vector<std::string>>();
            n.SmtIds = j.at("smt_ids").get<std::vector<std::string>>();
            n.Wells = j.at("wells").get<std::vector<std::string>>();
            n.Rows = j.at("rows").get<int>();
            n.Cols = j.at("cols").get<int>();
            naming[j.at("sequence").get<int64_t>()] = std::move(n);
        }
        mProductions = std::move(productions);
        mMerges = std::move(merges);
        mNaming = std::move(naming);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}
