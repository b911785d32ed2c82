// Reading and checking a seed-selection file of 65 536 selected lines (header, fields, duplicates)
// against reading the same file and splitting its bytes on ";" alone:
//   ratio = time(ReadFile + CheckDuplicates) / time(read + split)
// The target is ratio <= 3.0. Both sides read the file from disk in the same run, in thread CPU time;
// split_ms is the baseline per iteration.

#include "chipper/merge/UTTavrin_Selected_Seed.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string SelectionFile() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("sv-bench-selection-" + std::to_string(getpid()) + ".csv"))
            .string();
    std::ofstream out(path, std::ios::binary);
    out << TXTavrin_Selected_Seed::Header << "\r\n";
    const char rows[] = "ABCDEFGH";
    for (int i = 0; i < TXTavrin_Selected_Seed::MaxLines; ++i) {
        const int plate = i / 96 + 1, well = i % 96;
        out << "S;" << (i / 40 + 1) << ";" << (202400000000LL + i / 4) << ";LINHAGEM " << (i / 4) << ";PRJ01"
            << (1000 + plate) << ";" << rows[well % 8] << (well / 8 + 1) << ";PRJ01\r\n";
    }
    return path;
}

double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_ReadSelection(benchmark::State& state) {
    const std::string path = SelectionFile();
    double readTime = 0, splitTime = 0;
    for (auto _ : state) {
        double t0 = Now();
        {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t sep; (sep = bytes.find(';', start)) != std::string::npos; start = sep + 1)
                fields.emplace_back(bytes, start, sep - start);
            fields.emplace_back(bytes, start);
            benchmark::DoNotOptimize(fields.data());
        }
        splitTime += Now() - t0;

        t0 = Now();
        TXTavrin_Selected_Seed reader;
        reader.ProjectCode = "PRJ01";
        reader.SetFileName(path);
        const bool ok = reader.ReadFile() && reader.CheckDuplicates() && !reader.HasErrors();
        benchmark::DoNotOptimize(reader.Lines.data());
        readTime += Now() - t0;
        if (!ok || reader.Lines.size() != size_t(TXTavrin_Selected_Seed::MaxLines))
            state.SkipWithError("the selection did not read clean");
    }
    std::filesystem::remove(path);
    state.counters["ratio"] = readTime / splitTime;
    state.counters["split_ms"] = splitTime * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ReadSelection)->Unit(benchmark::kMillisecond);

} // namespace
