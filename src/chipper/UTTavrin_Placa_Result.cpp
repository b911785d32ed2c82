/*
 * Collects a plate's wells keyed by upper-cased well name, then groups them by subject into
 * treatments whose counters are kept as formatted text. Both collections keep unique_ptr entries
 * in insertion order, with a map from the upper-cased key to the vector index, so lookups ignore
 * letter case. Treatments reflect the wells only as they stood at the last GroupByBag call.
 */
#include "chipper/UTTavrin_Placa_Result.h"

#include "foundation/UXText.h"

#include <algorithm>
#include <charconv>

namespace {

int64_t CounterValue(const std::string& text) {
    int64_t v = 0;
    // from_chars leaves v at 0 when the text does not start with a number, so such a counter reads
    // as 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

int64_t TTavrin_Tratamento_Result::MinCounter() const {
    if (Counters.empty())
        return 0;
    // Starting from the first counter rather than a fixed sentinel keeps the result right for any
    // range of values.
    int64_t v = CounterValue(Counters[0]);
    for (const auto& c : Counters)
        v = std::min(v, CounterValue(c));
    return v;
}

int64_t TTavrin_Tratamento_Result::MaxCounter() const {
    if (Counters.empty())
        return 0;
    int64_t v = CounterValue(Counters[0]);
    for (const auto& c : Counters)
        v = std::max(v, CounterValue(c));
    return v;
}

int64_t TTavrin_Tratamento_Result::CounterAt(size_t i) const {
    return i < Counters.size() ? CounterValue(Counters[i]) : 0;
}

void TTavrin_Placa_Result::AddNote(const std::string& note) {
    const std::string text = Trim(note);
    if (text.empty())
        return;
    if (!Notes.empty())
        Notes += "\r\n";
    Notes += text;
}

const TTavrin_Poco_Result* TTavrin_Placa_Result::FindWell(const std::string& key) const {
    const auto it = mWellIndex.find(AnsiUpperCase(key));
    return it == mWellIndex.end() ? nullptr : mWells[it->second].get();
}

bool TTavrin_Placa_Result::AddWell(const std::string& subjectId, int64_t counter, const std::string& well) {
    const std::string key = AnsiUpperCase(well);
    // A well name already present, in any letter case, is refused and the first entry is kept.
    if (mWellIndex.count(key))
        return false;
    auto w = std::make_unique<TTavrin_Poco_Result>();
    w->SubjectId = subjectId;
    w->Counter = counter;
    w->Well = key;
    mWellIndex.emplace(key, mWells.size());
    mWells.push_back(std::move(w));
    return true;
}

TTavrin_Tratamento_Result* TTavrin_Placa_Result::FindTreatment(const std::string& subjectId) {
    const auto it = mTreatmentIndex.find(AnsiUpperCase(subjectId));
    return it == mTreatmentIndex.end() ? nullptr : mTreatments[it->second].get();
}

void TTavrin_Placa_Result::GroupByBag() {
    mTreatments.clear();
    mTreatmentIndex.clear();
    for (const auto& w : mWells) {
        TTavrin_Tratamento_Result* t = FindTreatment(w->SubjectId);
        if (!t) {
            auto created = std::make_unique<TTavrin_Tratamento_Result>();
            created->SubjectId = w->SubjectId;
            t = created.get();
            mTreatmentIndex.emplace(AnsiUpperCase(w->SubjectId), mTreatments.size());
            mTreatments.push_back(std::move(created));
        }
        // Counters are deduplicated by their formatted text, so a counter carried by several wells
        // of one subject is listed once.
        const std::string counter = IntToStrZero(w->Counter, 6);
        if (std::find(t->Counters.begin(), t->Counters.end(), counter) == t->Counters.end())
            t->Counters.push_back(counter);
    }
}

int TTavrin_Placa_Result::TotalCounters() const {
    int total = 0;
    for (const auto& t : mTreatments)
        total += static_cast<int>(t->Counters.size());
    return total;
}
