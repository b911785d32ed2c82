// Field databases coming back from the crews. CollectionImport: 50 plates x 96 wells imported through
// the planting/collection chain (file checks, per plate its stored wells and repetition, the wells, the
// plate statuses, under the project semaphore) against the least the same work needs: the file read
// with SQLite and the same well updates sent as one chained batch through the SQL session in one
// transaction; ratio: the chain against that baseline. PlantingImportMemory: the client's peak resident
// memory growth while 100,000 plantings are imported (SV_BENCH_PLANTIO_ROWS to change the count), as a
// counter in MiB.
#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "exchange/UXCampoFile.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXVariant.h"
#include "genotyping/UXGenotipagemPlantioColeta.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include "UBenchExchangePeer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

// Builds a small project schema on the exchange peer with 50 plates of 96 wells at status 0,
// writes field files through TXCampoFile, and times imports through TXGenotipagemPlantioColeta.
// CollectionImport runs the chain and Baseline on the same collection file, calling ResetWells
// before each so both find every well at status 0. PlantingImportMemory imports a planting-only
// file once and reads the process's resident-memory counters around it. Baseline swaps the
// session's OnCommand handler for its own chain and restores the handler that records done.
constexpr int kPlates = 50;
constexpr int kWells = 96;

// Wells are numbered row by row: w / 12 picks the letter and w % 12 + 1 the column, so w = 13
// gives "B2" and w = 95 gives "H12".
std::string WellName(int w) {
    return std::string(1, static_cast<char>('A' + w / 12)) + std::to_string(w % 12 + 1);
}

// kB of a line of /proc/self/status.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // rfind(key, 0) == 0 is a prefix test; stol skips the spaces and stops at " kB", so "VmHWM:
    // 20480 kB" gives 20480. 0 is returned when the key is absent.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

struct TCampoBench : TBenchExchangePeer {
    TCampoBench() {
        Exec("CREATE TABLE genotipagem (id INTEGER NOT NULL PRIMARY KEY, status INTEGER, id_gabarito "
             "INTEGER)");
        Exec("CREATE TABLE gabarito_item (id_gabarito INTEGER NOT NULL, placa INTEGER NOT NULL, poco "
             "VARCHAR(10) "
             "NOT NULL, amostra CHAR(1), PRIMARY KEY (id_gabarito, placa, poco))");
        Exec("CREATE TABLE genotip_placa (id_genotipagem INTEGER NOT NULL, id_placa INTEGER NOT NULL, status "
             "INTEGER, PRIMARY KEY (id_genotipagem, id_placa))");
        Exec(
            "CREATE TABLE genotip_placa_poco (id_genotipagem INTEGER NOT NULL, id_placa INTEGER NOT NULL, "
            "placa "
            "INTEGER NOT NULL, poco VARCHAR(5) NOT NULL, data_coleta VARCHAR(20), ncc NUMERIC(18), id_lote "
            "INTEGER, origem_coleta VARCHAR(40), status_poco INTEGER NOT NULL, user_coleta INTEGER, id_slote "
            "INTEGER, origem_plantio VARCHAR(40), PRIMARY KEY (id_genotipagem, id_placa, placa, poco, "
            "status_poco))");
        Exec(
            "CREATE TABLE plantio (id_genotipagem INTEGER NOT NULL, ncc NUMERIC(18) NOT NULL, nc_plantio "
            "NUMERIC(18), data_plantio VARCHAR(20), user_plantio INTEGER, id_lote INTEGER NOT NULL, id_slote "
            "INTEGER NOT NULL, origem_plantio VARCHAR(40) NOT NULL, PRIMARY KEY (id_genotipagem, id_lote, "
            "id_slote, ncc, origem_plantio))");
        Exec(
            "CREATE TABLE plantio_exc (id_genotipagem INTEGER NOT NULL, id_lote INTEGER NOT NULL, id_slote "
            "INTEGER NOT NULL, ncc NUMERIC(18) NOT NULL, origem_plantio_exc VARCHAR(40) NOT NULL, nc_plantio "
            "NUMERIC(18), data_plantio VARCHAR(20) NOT NULL, data_plantio_exc VARCHAR(20) NOT NULL, "
            "user_plantio INTEGER, user_plantio_exc INTEGER NOT NULL, PRIMARY KEY (id_genotipagem, "
            "data_plantio, origem_plantio_exc))");
        // Project 1 has status 4 and template 1, the values Chain sets on pc.Project.
        Exec("INSERT INTO genotipagem (id, status, id_gabarito) VALUES (1, 4, 1)");
        // The template rows and the 4,800 wells go in one transaction, closed by Commit, which
        // waits for the reply.
        session.StartTransaction();
        for (int w = 0; w < kWells; ++w)
            Post("INSERT INTO gabarito_item (id_gabarito, placa, poco, amostra) VALUES (1, 1, '" +
                 WellName(w) + "', 'T')");
        // Plates are numbered 501 to 550 with placa 1, the id_placa values the collection file
        // uses.
        for (int p = 0; p < kPlates; ++p) {
            Post("INSERT INTO genotip_placa (id_genotipagem, id_placa, status) VALUES (1, " +
                 std::to_string(501 + p) + ", 0)");
            for (int w = 0; w < kWells; ++w)
                Post("INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco) "
                     "VALUES (1, " +
                     std::to_string(501 + p) + ", 1, '" + WellName(w) + "', 0)");
        }
        Commit();
    }
    void Post(const std::string& sql) { Exec(sql); }
    // done is cleared first so an earlier reply cannot satisfy the wait; a timeout or a recorded
    // failure throws.
    void Commit() {
        done.clear();
        session.Commit("commit");
        if (!WaitFor([&] { return done == "commit" || !failed.empty(); }, 60000) || !failed.empty())
            throw std::runtime_error("bench commit: " + failed);
    }

    // A collection file of every well of every plate, collected by computer M1.
    std::string ColetaFile() {
        const std::string file = (dir.path() + "/COLETA.MDB").toStdString();
        TXCampoFile f;
        if (!f.BeginExport(file))
            throw std::runtime_error("collection file");
        using V = TXVariant;
        f.Write(
            "INSERT INTO Configuracao (id, maquina, rela_inicial, rela_final, id_lote, descricao_lote, "
            "info_db, "
            "id_genotipagem, version_mdb, cb_ncc, cb_nc_plantio) VALUES (1, 'M1', 1, 999999, 1, 'L', 1, 1, "
            "'01.000', 0, 0)",
            {});
        for (int p = 0; p < kPlates; ++p)
            for (int w = 0; w < kWells; ++w) {
                // n runs 1 to 4,800 without repeats (plate index 2, well 5 gives 198). The well's
                // nc_plantio and the planting's nc are both n, with ncc 100000 + n, so Baseline's
                // join pairs each well with exactly one planting.
                const int n = p * kWells + w + 1;
                f.Write(
                    "INSERT INTO Placa_Poco (id_placa, placa, poco, linha, coluna, seq_coleta, amostra, "
                    "status_poco, nc_plantio, user_coleta, data_coleta) VALUES (:id_placa, 1, :poco, 1, 1, "
                    ":seq, 'T', 0, :nc, 1, '2025-04-01 10:00:00')",
                    {{"id_placa", V::FromInt64(501 + p)},
                     {"poco", V::FromString(WellName(w))},
                     {"seq", V::FromInt64(w + 1)},
                     {"nc", V::FromDouble(n)}});
                f.Write(
                    "INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio, origem_plantio) "
                    "VALUES (1, :nc, :ncc, 1, '2025-03-01 08:00:00', 'M0')",
                    {{"nc", V::FromDouble(n)}, {"ncc", V::FromDouble(100000 + n)}});
            }
        if (!f.Finish())
            throw std::runtime_error("collection file");
        return file;
    }
    // Returns every well to status 0 with empty fields and every plate to status 0, so each
    // import, and Baseline's status_atual = 0 filter, matches all wells again.
    void ResetWells() {
        Exec("UPDATE genotip_placa_poco SET ncc = NULL, id_lote = NULL, id_slote = NULL, origem_plantio = "
             "NULL, "
             "data_coleta = NULL, user_coleta = NULL, origem_coleta = NULL, status_poco = 0");
        Exec("UPDATE genotip_placa SET status = 0");
    }

    // The import as the screen runs it, from the confirm to its end.
    double Chain(const std::string& file, int info) {
        // A new chain per call, for project 1 at status 4 and lot 1.
        TXGenotipagemPlantioColeta pc(session);
        pc.Project.Id = 1;
        pc.Project.Status = 4;
        pc.IdLote = 1;
        pc.Info = info;
        bool ended = false;
        bool ok = false;
        pc.OnEnd = [&](const TXChainResult& r) {
            ended = true;
            ok = r.End == ceSuccess;
        };
        QElapsedTimer clock;
        clock.start();
        // Throws if Run refuses to start, OnEnd does not arrive within the wait, or the end is not
        // ceSuccess.
        if (!pc.Run(coImportar, file) || !WaitFor([&] { return ended; }, 3600000) || !ok)
            throw std::runtime_error("the import did not succeed");
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // The file's wells read with SQLite, the same updates chained through the session in one transaction.
    double Baseline(const std::string& file) {
        // The clock covers the SQLite read as well as every update.
        QElapsedTimer clock;
        clock.start();
        struct TRow {
            int64_t idPlaca, ncc, slote, user;
            std::string poco, origem, data;
        };
        std::vector<TRow> rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT pc.id_placa, pc.poco, pl.ncc, pl.origem_plantio, pc.data_coleta, pc.user_coleta, "
            "pl.id_slote FROM Placa_Poco pc JOIN Plantio pl ON pc.nc_plantio = pl.nc_plantio ORDER BY "
            "pc.id_placa, pc.poco",
            -1, &st, nullptr);
        // Column order maps onto TRow's member order: 0 plate, 2 ncc, 6 sub-lot, 5 user, then 1
        // well, 3 origin and 4 collection time as text.
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 2),
                            sqlite3_column_int64(st, 6), sqlite3_column_int64(st, 5),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 3)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 4))});
        sqlite3_finalize(st);
        sqlite3_close(db);
        size_t next = 0;
        failed.clear();
        // Sends the update for rows[next] and is only called while next < rows.size(). It moves
        // the well from status 0 to 1 and stamps origem_coleta "M1".
        auto send = [&] {
            const TRow& r = rows[next];
            TXSQL& s = session.SQL();
            s.ClearSQL();
            s.ClearParams();
            s.SQLText =
                "UPDATE genotip_placa_poco SET id_lote = :id_lote, id_slote = :id_slote, ncc = :ncc, "
                "origem_plantio = :origem_plantio, data_coleta = :data_coleta, user_coleta = :user_coleta, "
                "origem_coleta = :origem_coleta, status_poco = :status_poco WHERE (id_genotipagem = "
                ":id_genotipagem) AND (id_placa = :id_placa) AND (placa = :placa) AND (poco = :poco) AND "
                "(status_poco = :status_atual)";
            s.ParamInteger("id_lote", 1);
            s.ParamInteger("id_slote", r.slote);
            s.ParamInteger("ncc", r.ncc);
            s.ParamString("origem_plantio", r.origem);
            s.ParamString("data_coleta", r.data);
            s.ParamInteger("user_coleta", r.user);
            s.ParamString("origem_coleta", "M1");
            s.ParamInteger("status_poco", 1);
            s.ParamInteger("id_genotipagem", 1);
            s.ParamInteger("id_placa", r.idPlaca);
            s.ParamInteger("placa", 1);
            s.ParamString("poco", r.poco);
            s.ParamInteger("status_atual", 0);
            session.Command("u" + std::to_string(next));
        };
        bool committed = false;
        // The commit reply ends the wait. Any other reply frees its statement, then sends the next
        // row or, after the last row, the commit: 4,800 updates, one at a time, then one commit.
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
        // Puts back the fixture's handler that records the reply id in done, which Commit relies
        // on.
        session.OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { done = id; };
        return ms;
    }
};

void CollectionImport(benchmark::State& state) {
    TCampoBench bench;
    // The collection file is written once, outside the timed loop.
    const std::string file = bench.ColetaFile();
    double chainMs = 0;
    double baseMs = 0;
    for (auto _ : state) {
        bench.ResetWells();
        const double c = bench.Chain(file, ciColeta);
        bench.ResetWells();
        const double b = bench.Baseline(file);
        chainMs += c;
        baseMs += b;
        // The iteration time is both sides together; the ratio counter comes from the separate
        // sums.
        state.SetIterationTime((c + b) / 1000.0);
    }
    state.counters["ratio"] = chainMs / baseMs;
    state.counters["chain_ms"] = chainMs / double(state.iterations());
    state.counters["baseline_ms"] = baseMs / double(state.iterations());
}
BENCHMARK(CollectionImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void PlantingImportMemory(benchmark::State& state) {
    const char* env = std::getenv("SV_BENCH_PLANTIO_ROWS");
    // SV_BENCH_PLANTIO_ROWS overrides the 100,000 default through atoi.
    const int rows = env ? std::atoi(env) : 100000;
    TCampoBench bench;
    const std::string file = (bench.dir.path() + "/PLANTIO.MDB").toStdString();
    {
        TXCampoFile f;
        if (!f.BeginExport(file))
            throw std::runtime_error("planting file");
        f.Write(
            "INSERT INTO Configuracao (id, maquina, rela_inicial, rela_final, id_lote, descricao_lote, "
            "info_db, "
            "id_genotipagem, version_mdb, cb_ncc, cb_nc_plantio) VALUES (1, 'M1', 1, 9999999, 1, 'L', 0, 1, "
            "'01.000', 0, 0)",
            {});
        // Planting i gets nc i and ncc 1000000 + i.
        for (int i = 1; i <= rows; ++i)
            f.Write("INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio) VALUES (1, :nc, "
                    ":ncc, "
                    "1, '2025-03-01 08:00:00')",
                    {{"nc", TXVariant::FromDouble(i)}, {"ncc", TXVariant::FromDouble(1000000 + i)}});
        if (!f.Finish())
            throw std::runtime_error("planting file");
    }
    double ms = 0;
    double growth = 0;
    for (auto _ : state) {
        // Emptying plantio lets the import insert every planting into an empty table.
        bench.Exec("DELETE FROM plantio");
        // the peak is measured from here: clear_refs resets the high-water mark
        std::ofstream("/proc/self/clear_refs") << "5";
        // growth is the peak after the import minus the resident size here, converted from kB to
        // MiB: 524,288 kB gives 512.
        const long before = StatusKb("VmRSS:");
        ms = bench.Chain(file, ciPlantio);
        growth = double(StatusKb("VmHWM:") - before) / 1024.0;
        state.SetIterationTime(ms / 1000.0);
    }
    // The counters hold the last iteration, which with Iterations(1) is the only one.
    state.counters["rows"] = rows;
    state.counters["import_ms"] = ms;
    state.counters["peak_growth_mib"] = growth;
}
BENCHMARK(PlantingImportMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
