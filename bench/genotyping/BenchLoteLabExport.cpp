// The "Listagem das Placas x Poços" file of a batch of 100 plates of 96 wells (9,600 lines) written by
// the batch export (the line rules, the CSV writer's value cleaning and checks, the temporary file and
// its rename) against a plain loop that writes the same rows' values joined by ";" with fprintf.
//
// The counter `ratio` is time(export) / time(plain loop), both in thread CPU time in the same run and on
// the same rows; the target is ratio <= 1.3.

#include "genotyping/UXLoteLabExport.h"
#include "sql/UXSQL.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The rows of e.plpc as the server sends them: plate, well, treatment id as text, sample kind, text.
void Fill(TXSQL& sql) {
    sql.Struct().AddField("nome_placa", sftString);
    sql.Struct().AddField("poco", sftString);
    sql.Struct().AddField("ncc", sftString);
    sql.Struct().AddField("amostra", sftString);
    sql.Struct().AddField("info_controle", sftString);
    const char rows[] = "ABCDEFGH";
    int i = 0;
    for (int plate = 1; plate <= 100; ++plate)
        for (int well = 0; well < 96; ++well, ++i) {
            const bool control = well >= 94;
            sql.InsertRecord(-1, rsLoaded);
            sql.SetFieldValueAt(i, "nome_placa",
                                TXVariant::FromString("PRJ" + std::to_string(10000 + plate)));
            sql.SetFieldValueAt(i, "poco",
                                TXVariant::FromString(rows[well / 12] + std::to_string(well % 12 + 1)));
            sql.SetFieldValueAt(i, "ncc",
                                control ? TXVariant::Null()
                                        : TXVariant::FromString(std::to_string(123456789012000000LL + i)));
            sql.SetFieldValueAt(i, "amostra", TXVariant::FromString(control ? "C" : "T"));
            sql.SetFieldValueAt(i, "info_controle",
                                control && well == 94 ? TXVariant::FromString("NEG") : TXVariant::Null());
        }
}

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

void PlainLoop(const TXSQL& sql, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("PLACA;POCO;NCC;AMOSTRA;INFO_CONTROLE\r\n", f);
    for (int i = 0; i < sql.RecordCount(); ++i)
        std::fprintf(f, "%s;%s;%s;%s;%s\r\n", Text(sql.FieldValueAt(i, "nome_placa")).c_str(),
                     Text(sql.FieldValueAt(i, "poco")).c_str(), Text(sql.FieldValueAt(i, "ncc")).c_str(),
                     Text(sql.FieldValueAt(i, "amostra")) == "C" ? "CONTROLE" : "COLETA",
                     Text(sql.FieldValueAt(i, "info_controle")).c_str());
    std::fclose(f);
}

void BM_PlacasPocos(benchmark::State& state) {
    TXSQL sql;
    Fill(sql);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string exported = (dir / "BENCH_LOTE.CSV").string();
    const std::string plain = (dir / "BENCH_PLAIN.CSV").string();
    double exportTime = 0, plainTime = 0;
    for (auto _ : state) {
        double t0 = Now();
        std::string error;
        if (!TXLoteLabExport::WriteCSV(ekPlacasPocos, sql, exported, {}, error))
            state.SkipWithError(error.c_str());
        exportTime += Now() - t0;
        t0 = Now();
        PlainLoop(sql, plain);
        plainTime += Now() - t0;
    }
    std::filesystem::remove(exported);
    std::filesystem::remove(plain);
    state.counters["ratio"] = exportTime / plainTime;
    state.counters["plain_ms"] = plainTime * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PlacasPocos)->Unit(benchmark::kMillisecond);

} // namespace
