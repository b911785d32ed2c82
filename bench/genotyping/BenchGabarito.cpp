// Generating a project's collection plates (20 plates of 96 wells, each plate committed by itself)
// through the plate screen's chain, against the same inserts chained directly on the SQL session (each
// reply sends the next statement), on the real data server over SQLite.
//
//   ratio = time(chain) / time(direct chain of the same statements)
// The target is ratio <= 1.3. direct_ms is the baseline per iteration.

#include "UBenchGenoServer.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/plates/UXGenotipagemGabarito.h"
#include "sql/UXSQL.h"
#include "support/UWaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Used for the project's total_placa, for the chain's TotalPlaca and for the direct loop, so both
// sides write the same 20 plates.
constexpr int kPlates = 20;

// Seeds template 1 with a single plate of 8 rows by 12 columns, and project 1 pointing to it with
// the same plate count.
struct TBench : TBenchGenoServer {
    TBench() {
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa) VALUES (1, 'P96', 8, 12, 1)");
        std::string wells;
        // Wells are numbered column by column: seq_coleta = (c-1)*8 + r, so row 3 of column 2
        // gives 11 and poco 'C2'. All 96 rows are sent as one multi-row INSERT.
        for (int c = 1; c <= 12; ++c)
            for (int r = 1; r <= 8; ++r)
                wells += std::string(wells.empty() ? "" : ", ") + "(1, 1, " +
                         std::to_string((c - 1) * 8 + r) + ", " + std::to_string(r) + ", " +
                         std::to_string(c) + ", '" + char('A' + r - 1) + std::to_string(c) + "', 'T')";
        Exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra) "
             "VALUES " +
             wells);
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, total_placa, "
             "sequencia_inicial, "
             "digito_placa, id_gabarito) VALUES (1, 'BEN', 'R', 2, " +
             std::to_string(kPlates) + ", 1, 3, 1)");
    }

    // Empties the wells first, then the plates, so each side of an iteration starts from empty
    // plate tables; the template and project rows stay.
    void Clear() {
        Exec("DELETE FROM genotip_placa_poco");
        Exec("DELETE FROM genotip_placa");
    }
};

// The same statements, each sent from the reply to the one before.
void DirectChain(TBench& b) {
    // One step per statement; plate and well are only read by the insert kinds.
    struct TStep {
        int kind; // 0 start, 1 insert plate, 2 insert well, 3 commit
        int plate;
        int well;
    };
    std::vector<TStep> steps;
    // Each plate takes 99 steps (start, plate insert, 96 well inserts, commit), so 20 plates give
    // 1,980 steps.
    for (int p = 1; p <= kPlates; ++p) {
        steps.push_back({0, p, 0});
        steps.push_back({1, p, 0});
        for (int w = 0; w < 96; ++w)
            steps.push_back({2, p, w});
        steps.push_back({3, p, 0});
    }
    size_t next = 0;
    bool finished = false;
    // Skips a start step without a reply, since it sends no statement to wait on. An insert or
    // commit returns, and the reply's OnCommand calls send again. When the steps run out, finished
    // is set.
    std::function<void()> send = [&] {
        while (next < steps.size()) {
            const TStep s = steps[next++];
            if (s.kind == 0) {
                b.session.StartTransaction();
                continue;
            }
            if (s.kind == 3) {
                b.session.Commit("c");
                return;
            }
            TXSQL& sql = b.session.SQL();
            sql.ClearSQL();
            sql.ClearParams();
            if (s.kind == 1) {
                sql.SQLText =
                    "INSERT INTO genotip_placa   ( id_genotipagem, id_placa, nome, status)   VALUES   "
                    "(:id_genotipagem,:id_placa,:nome,:status) ";
                sql.ParamInteger("id_genotipagem", 1);
                sql.ParamInteger("id_placa", s.plate);
                sql.ParamString("nome", "BEN" + std::to_string(s.plate));
                sql.ParamInteger("status", 0);
            } else {
                sql.SQLText =
                    "INSERT INTO genotip_placa_poco   ( id_genotipagem, id_placa, placa, poco, "
                    "status_poco)   VALUES   (:id_genotipagem,:id_placa,:placa,:poco,:status_poco) ";
                sql.ParamInteger("id_genotipagem", 1);
                sql.ParamInteger("id_placa", s.plate);
                sql.ParamInteger("placa", 1);
                // The row letter is well % 8 and the column is well / 8 + 1. Well 10 gives 'C2',
                // the same order the template uses.
                sql.ParamString("poco",
                                std::string(1, char('A' + s.well % 8)) + std::to_string(s.well / 8 + 1));
                sql.ParamInteger("status_poco", 0);
            }
            // next was already advanced, so each id is unique and the reply can free its own
            // statement.
            b.session.Command("d" + std::to_string(next));
            return;
        }
        finished = true;
    };
    b.session.OnCommand = [&](TXSQLSessionGUI&, const std::string& id) {
        b.session.FreeSQL(id);
        send();
    };
    send();
    // Stops early on a recorded error. A timeout is not thrown here; it surfaces through the
    // finished check below.
    WaitFor([&] { return finished || !b.lastError.empty(); }, 600000);
    // Puts back a handler that records the finished id, which Exec in Clear waits on.
    b.session.OnCommand = [&b](TXSQLSessionGUI&, const std::string& id) { b.done = id; };
    if (!finished)
        throw std::runtime_error("direct chain: " + b.lastError);
}

void BM_GeneratePlates(benchmark::State& state) {
    TXScriptedDialogs dialogs; // the end message is recorded, never shown
    TXDialogServiceScope scope{dialogs};
    TBench b;
    gabarito::TXGenotipagemGabarito work;
    work.Projeto.Id = 1;
    work.Projeto.ProjetoCodigo = "BEN";
    work.Projeto.SequenciaInicial = 1;
    work.Projeto.TipoColeta = "R";
    work.Projeto.Status = 2;
    work.Projeto.TotalPlaca = kPlates;
    work.Projeto.IdGabarito = 1;
    double chainMs = 0, directMs = 0;
    for (auto _ : state) {
        b.Clear();
        // A fresh chain each iteration, whose OnEnd stores the result that the wait polls.
        TXProjectChain chain(b.session);
        std::optional<TXChainResult> ended;
        chain.OnEnd = [&](const TXChainResult& r) { ended = r; };
        QElapsedTimer t;
        t.start();
        work.Gerar(chain);
        WaitFor([&] { return ended.has_value(); }, 600000);
        chainMs += double(t.nsecsElapsed()) / 1e6;
        // A missing or failed result ends the benchmark with an error; the direct side is not run
        // for that round.
        if (!ended || ended->End != ceSuccess) {
            state.SkipWithError("the chain did not generate the plates");
            return;
        }

        b.Clear();
        t.restart();
        DirectChain(b);
        directMs += double(t.nsecsElapsed()) / 1e6;
    }
    // This is a ratio of sums over all iterations, not a per-round median. direct_ms is the
    // per-iteration average.
    state.counters["ratio"] = chainMs / directMs;
    state.counters["direct_ms"] = directMs / static_cast<double>(state.iterations());
}

BENCHMARK(BM_GeneratePlates)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The application object exists before any benchmark runs, so the Qt objects the benchmarks create
// have one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
