// Importing 5,000 treatments from a list file through the transfer's chain (the file's checks, the
// stored range read once, passes of ten, under the project semaphore) against the least the same work
// needs: the file read with SQLite and the same inserts sent as one chained batch through the SQL
// session, each answer sending the next, in one transaction. ratio: the chain against that baseline,
// the median of rounds that run both.
#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXTransfFile.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXGenotipagemTransf.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include "UBenchExchangePeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRows = 5000;
const char* const kInsert =
    "INSERT INTO tratamento       (id_genotipagem, ncc, ordem_coleta, nc, rep, linhagem, "
    "genealogia)        VALUES        (:id ,:ncc,:ordem_coleta,:nc,:rep,:linhagem,:genealogia) ";

struct TBench : TBenchExchangePeer {
    std::string file;

    TBench() {
        Exec("CREATE TABLE genotipagem (id INTEGER NOT NULL PRIMARY KEY, status INTEGER, tipo_coleta "
             "VARCHAR(1))");
        Exec("CREATE TABLE tratamento (id_genotipagem INTEGER NOT NULL, ncc NUMERIC(18) NOT NULL, nc "
             "NUMERIC(12) NOT "
             "NULL, rep NUMERIC(5), ordem_coleta NUMERIC(6), linhagem VARCHAR(50), genealogia VARCHAR(200), "
             "PRIMARY "
             "KEY (id_genotipagem, ncc))");
        Exec("INSERT INTO genotipagem (id, status, tipo_coleta) VALUES (1, 1, 'R')");
        file = (dir.path() + "/TRATAMENTOS.MDB").toStdString();
        if (!TXTransfFile::CreateModel(mdkTratamento, file))
            throw std::runtime_error("model file");
        TXMDBConnection conn;
        conn.Open("Data Source=" + file);
        conn.BeginTrans();
        for (int i = 0; i < kRows; ++i)
            conn.Execute(
                "INSERT INTO Tratamento (ncc, nc, rep, ordem_coleta, linhagem, genealogia) VALUES (" +
                std::to_string(1000000000000LL + i) + ", " + std::to_string(i) + ", 1, " + std::to_string(i) +
                ", 'LINHAGEM " + std::to_string(i) + "', 'GENEALOGIA')");
        conn.CommitTrans();
    }
    // The import as the screen runs it.
    double Chain() {
        Exec("DELETE FROM tratamento");
        TXGenotipagemTransf t(session);
        t.Project.Id = 1;
        t.Project.TipoColeta = "R";
        t.Project.Status = 1;
        bool ended = false;
        bool ok = false;
        t.OnEnd = [&](const TXChainResult& r) {
            ended = true;
            ok = r.End == ceSuccess;
        };
        QElapsedTimer clock;
        clock.start();
        if (!t.Run(toImportar, file) || !WaitFor([&] { return ended; }, 600000) || !ok)
            throw std::runtime_error("the import did not succeed");
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // The file read with SQLite, the inserts chained through the session in one transaction.
    double Baseline() {
        Exec("DELETE FROM tratamento");
        QElapsedTimer clock;
        clock.start();
        struct TRow {
            int64_t ncc, nc, rep, ordem;
            std::string linhagem, genealogia;
        };
        std::vector<TRow> rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT ncc, nc, rep, ordem_coleta, linhagem, genealogia FROM Tratamento ORDER BY ncc", -1,
            &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                            sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 4)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 5))});
        sqlite3_finalize(st);
        sqlite3_close(db);
        size_t next = 0;
        failed.clear();
        auto send = [&] {
            const TRow& r = rows[next];
            TXSQL& s = session.SQL();
            s.ClearSQL();
            s.ClearParams();
            s.SQLText = kInsert;
            s.ParamInteger("id", 1);
            s.ParamInteger("ncc", r.ncc);
            s.ParamInteger("ordem_coleta", r.ordem);
            s.ParamInteger("nc", r.nc);
            s.ParamInteger("rep", r.rep);
            s.ParamString("linhagem", r.linhagem);
            s.ParamString("genealogia", r.genealogia);
            session.Command("i" + std::to_string(next));
        };
        bool committed = false;
        session.OnCommand = [&](TXSQLSessionGUI&, const std::string& id) {
            if (id == "commit") {
                committed = true;
                return;
            }
            session.FreeSQL(id);
            if (++next < rows.size())
                send();
            else
                session.Commit("commit");
        };
        session.StartTransaction();
        send();
        if (!WaitFor([&] { return committed || !failed.empty(); }, 600000) || !failed.empty())
            throw std::runtime_error("baseline: " + failed);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        session.OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { done = id; };
        return ms;
    }
    // What reading the stored range once per pass of ten would cost (the import reads it once).
    double RangeReads() {
        QElapsedTimer clock;
        clock.start();
        int next = 0;
        bool finished = false;
        failed.clear();
        auto send = [&] {
            TXSQL& s = session.SQL();
            s.ClearSQL();
            s.ClearParams();
            s.SQLText = "SELECT ncc, ordem_coleta, nc, rep, linhagem, genealogia FROM tratamento WHERE "
                        "(id_genotipagem=:id) AND (ncc BETWEEN :ncci AND :nccf) ORDER BY ncc, ordem_coleta";
            s.ParamInteger("id", 1);
            s.ParamInteger("ncci", 1000000000000LL + next * 10);
            s.ParamInteger("nccf", 1000000000000LL + next * 10 + 9);
            session.Select("r" + std::to_string(next));
        };
        session.OnSelect = [&](TXSQLSessionGUI&, const std::string& id, TXSQL&) {
            session.FreeSQL(id);
            if (++next < kRows / 10)
                send();
            else
                finished = true;
        };
        send();
        if (!WaitFor([&] { return finished || !failed.empty(); }, 600000) || !failed.empty())
            throw std::runtime_error("range reads: " + failed);
        session.OnSelect = nullptr;
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

void TreatmentImport(benchmark::State& state) {
    TBench bench;
    double chainMs = 0;
    double baseMs = 0;
    // Each round runs both sides back to back, in turn first, and gives its own ratio: a burst of load
    // from other programs on the machine spoils one round, not the figure.
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool chainFirst = ratios.size() % 2 == 0;
        const double first = chainFirst ? bench.Chain() : bench.Baseline();
        const double second = chainFirst ? bench.Baseline() : bench.Chain();
        const double c = chainFirst ? first : second;
        const double b = chainFirst ? second : first;
        chainMs += c;
        baseMs += b;
        ratios.push_back(c / b);
        state.SetIterationTime((c + b) / 1000.0);
    }
    std::sort(ratios.begin(), ratios.end());
    {
        // the file's share: the passes read alone
        QElapsedTimer clock;
        clock.start();
        TXTransfFile f(mdkTratamento);
        f.OpenForImport(bench.file);
        std::optional<double> last;
        for (auto pass = f.ReadTratamentos(last, 10); !pass.empty(); pass = f.ReadTratamentos(last, 10))
            last = pass.back().NCC;
        state.counters["file_ms"] = double(clock.nsecsElapsed()) / 1e6;
    }
    // what a read of the stored range in every pass would add
    state.counters["range_reads_ms"] = bench.RangeReads();
    state.counters["ratio"] = ratios[ratios.size() / 2]; // the median round
    state.counters["ratio_of_sums"] = chainMs / baseMs;
    state.counters["chain_ms"] = chainMs / double(state.iterations());
    state.counters["baseline_ms"] = baseMs / double(state.iterations());
}
BENCHMARK(TreatmentImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
