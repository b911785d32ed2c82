// Report 4/2 ("Tratamentos Coletados") of a project of 50,000 collected wells (521 plates of 96) run by
// the reports' runner (the query through the chain, the line rules, the CSV writer's cleaning and
// checks, the temporary file and its rename) against the same query fetched through the SQL session
// and its rows written with fprintf in a plain loop, on the real data server over SQLite.
//
//   ratio = time(report) / time(fetch and plain loop), both wall time in the same run
// The target is ratio <= 1.3. plain_ms is the baseline per iteration.

#include "UBenchGenoServer.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/reports/UXGenotipagemRel.h"
#include "sql/UXSQL.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

constexpr int kWells = 50000;

struct TRelBench : TBenchGenoServer {
    TRelBench() {
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa) VALUES (1, 'P96', 8, 12, 1)");
        std::string wells;
        for (int c = 1; c <= 12; ++c)
            for (int r = 1; r <= 8; ++r)
                wells += std::string(wells.empty() ? "" : ", ") + "(1, 1, " +
                         std::to_string((c - 1) * 8 + r) + ", '" + char('A' + r - 1) + std::to_string(c) +
                         "', 'T')";
        Exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, poco, amostra) VALUES " + wells);
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, total_placa, "
             "sequencia_inicial, "
             "id_gabarito) VALUES (1, 'BEN', 'R', 5, 521, 1, 1)");
        Exec("INSERT INTO lote_plantio (id_lote, id_genotipagem, nome) VALUES (1, 1, 'LOTE A')");
        Exec("INSERT INTO slote_plantio (id_genotipagem, id_lote, id_slote, nome) VALUES (1, 1, 1, 'SL A1')");
        const std::string n = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kWells - 1) + ") ";
        Exec(n + "INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta, linhagem, genealogia) "
                 "SELECT 1, 100000 + i, 500000 + i, 1, i + 1, 'LINHAGEM ' || i, 'GENEALOGIA (A x B) ' || i "
                 "FROM n");
        Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 521) INSERT INTO "
             "genotip_placa (id_genotipagem, id_placa, status, nome) SELECT 1, i, 2, 'BEN' || (10000 + i) "
             "FROM n");
        Exec(n +
             "INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco, ncc, "
             "id_lote, id_slote, data_coleta, origem_coleta) SELECT 1, i / 96 + 1, 1, gi.poco, 1, 100000 + "
             "i, 1, 1, '05/10/2026', 'COLETORA' FROM n INNER JOIN gabarito_item gi ON ((gi.id_gabarito = 1) "
             "AND (gi.seq_coleta = i % 96 + 1))");
    }
};

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// The same query's rows written as they come, every field followed by ";".
bool FetchAndWrite(TRelBench& b, const TXRelReport& report, const std::string& path) {
    b.done.clear();
    TXSQL& sql = b.session.SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = TXGenotipagemRelTable::SQL(report, report.Queries[0], false);
    sql.ParamInteger("id_genotipagem", 1);
    sql.ParamInteger("id_genotipagem_placa", 1);
    b.session.Select("plain");
    if (!WaitFor([&] { return !b.done.empty(); }, 600000) || !b.lastError.empty())
        return false;
    TXSQL* rows = b.session.FindSQL("plain");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (const TXRelColumn& c : report.Columns)
        std::fprintf(f, "%s;", c.Header.c_str());
    std::fputs("\r\n", f);
    const TXSQLStruct& s = rows->Struct();
    for (int i = 0; i < rows->RecordCount(); ++i) {
        for (int c = 0; c < s.FieldCount(); ++c)
            std::fprintf(f, "%s;", Text(rows->FieldValueAt(i, s.Field(c).Name)).c_str());
        std::fputs("\r\n", f);
    }
    std::fclose(f);
    b.session.FreeSQL("plain");
    return true;
}

void BM_ReportCollectedWells(benchmark::State& state) {
    TXScriptedDialogs dialogs; // the end message is recorded, never shown
    TXDialogServiceScope scope{dialogs};
    TRelBench b;
    const TXRelReport& report = *TXGenotipagemRelTable::Find(4, 2);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string reported = (dir / ("BENCH_REL_" + std::to_string(::getpid()) + ".CSV")).string();
    const std::string plain = (dir / ("BENCH_REL_PLAIN_" + std::to_string(::getpid()) + ".CSV")).string();
    double reportMs = 0, plainMs = 0;
    for (auto _ : state) {
        std::filesystem::remove(reported);
        TXGenotipagemRel rel(b.session);
        std::optional<TXChainResult> ended;
        rel.OnEnd = [&](const TXChainResult& r) { ended = r; };
        QElapsedTimer t;
        t.start();
        rel.Generate(report, 1, "BEN", std::nullopt, reported);
        WaitFor([&] { return ended.has_value(); }, 600000);
        reportMs += double(t.nsecsElapsed()) / 1e6;
        if (!ended || ended->End != ceSuccess) {
            state.SkipWithError("the report was not written");
            return;
        }
        t.restart();
        if (!FetchAndWrite(b, report, plain)) {
            state.SkipWithError(b.lastError.c_str());
            return;
        }
        plainMs += double(t.nsecsElapsed()) / 1e6;
    }
    // Both files hold the header and one line per well.
    for (const std::string& path : {reported, plain}) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        int lines = 0;
        for (int c; f && (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        if (f)
            std::fclose(f);
        if (lines != kWells + 1)
            state.SkipWithError(("lines in " + path + ": " + std::to_string(lines)).c_str());
    }
    std::filesystem::remove(reported);
    std::filesystem::remove(plain);
    state.counters["ratio"] = reportMs / plainMs;
    state.counters["plain_ms"] = plainMs / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ReportCollectedWells)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
