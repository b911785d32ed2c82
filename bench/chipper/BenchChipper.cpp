// Building the plates of a production result of 96 micro-plates x 96 wells against parsing the same reply
// with the JSON library alone.
//
//   ratio = time(BuildPlates on the parsed reply) / time(parse of the reply text)
// The target is ratio <= 3.0. Both sides are timed in thread CPU time in the same run; parse_ms is the
// baseline per iteration, for reading the figure.

#include "chipper/UTTavrin_JSON.h"
#include "chipper/UTTavrin_Production_Result.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <ctime>
#include <string>

namespace {

using json = nlohmann::json;

std::string ReplyText() {
    json positions = json::array();
    const char rows[] = "ABCDEFGH";
    for (int plate = 0; plate < 96; ++plate)
        for (int well = 0; well < 96; ++well) {
            const int seed = plate * 96 + well;
            positions.push_back(json{{"situation", 1},
                                     {"micro_plate_id", "PRJ2024" + std::to_string(1000 + plate)},
                                     {"plate_id", "SMT" + std::to_string(500000 + plate)},
                                     {"well", std::string(1, rows[well % 8]) + std::to_string(well / 8 + 1)},
                                     {"subject_id", std::to_string(202400000000LL + seed / 4)},
                                     {"counter_per_package", seed % 4 + 1}});
        }
    const json reply{
        {"success", true},
        {"reason", ""},
        {"data", {{"production_order_status", "FINISHED_OK"}, {"production_plate_position", positions}}}};
    return TTavrin_JSON::Unescape(TTavrin_JSON::Text(reply));
}

double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_BuildPlates(benchmark::State& state) {
    const std::string text = ReplyText();
    TXTavrin_Production_Result result;
    double buildTime = 0, parseTime = 0;
    for (auto _ : state) {
        double t0 = Now();
        json parsed;
        TTavrin_JSON::Parse(text, parsed);
        benchmark::DoNotOptimize(parsed.size());
        parseTime += Now() - t0;

        result.Reply = std::move(parsed);
        t0 = Now();
        result.BuildPlates();
        benchmark::DoNotOptimize(result.PlateCount());
        buildTime += Now() - t0;
        if (result.PlateCount() != 96 || result.Plate(95).WellCount() != 96 || !result.Plate(0).Notes.empty())
            state.SkipWithError("unexpected plates");
    }
    state.counters["ratio"] = buildTime / parseTime;
    state.counters["parse_ms"] = parseTime * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_BuildPlates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
