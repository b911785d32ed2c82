// Reading a production result of 20 micro-plates x 96 wells (12 seed bags of 8 seeds per plate) into a
// project through the chipper screen's chain (file mode: the reply read from a file, its log row, the
// look-ups per plate and per bag, one transaction per plate), against the same inserts and updates
// chained directly on the SQL session (each reply sends the next statement), on the real data server over
// SQLite.
//
//   ratio = time(chain) / time(direct chain of the writes)
// The target is ratio <= 1.5. direct_ms is the baseline per iteration.

#include "chipper/UTTavrin_MaterialCode.h"
#include "chipper/UXGenotipagemChipper.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"
#include "support/UWaitFor.h"

#include "../genotyping/UBenchGenoServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Seeds a project on the data server with 20 plates of 96 wells, 240 seed bags, lots and an API
// server row, and writes a matching production result file. Each benchmark round times the chipper
// chain reading that file against DirectChain, which sends the same 5,801 writes one reply at a
// time. Clear must run before either side, so both start from plates at status 0 and empty result
// tables. The counters report the median per-round ratio, the ratio of the summed times and the
// mean direct time.
constexpr int kPlates = 20;
constexpr int kBagsPerPlate = 12;
constexpr int kSeeds = 8;

// Wells are numbered column by column: w % 8 picks the row letter and w / 8 + 1 the column, so w =
// 9 gives "B2" and w = 95 gives "H12". The 8 seeds of one bag (consecutive w) therefore fill one
// column.
std::string Well(int w) {
    return std::string(1, char('A' + w % 8)) + std::to_string(w / 8 + 1);
}

struct TBench : TBenchGenoServer {
    std::string file;

    // Builds the whole fixture once per benchmark run; the people, template, plates, wells, bags
    // and lots are never touched by Clear and are shared by every round.
    TBench() {
        Exec("INSERT INTO pessoa (id, nome, usuario) VALUES (7, 'ANA', 'S')");
        Exec("INSERT INTO usuario (id, codigo) VALUES (7, 'ANA')");
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa) VALUES (1, 'P96', 8, 12, 1)");
        std::string wells;
        // The template lists all 96 wells on its single plate, with seq_coleta running 1 to 96 in
        // the same column-major order as Well.
        for (int w = 0; w < 96; ++w)
            wells += std::string(wells.empty() ? "" : ", ") + "(1, 1, " + std::to_string(w + 1) + ", '" +
                     Well(w) + "', 'T')";
        Exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, poco, amostra) VALUES " + wells);
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, status_prod, tipo_amostra, "
             "id_gabarito) VALUES (1, 'BEN', 'C', 3, 1, 1, 1)");
        std::string bags;
        nlohmann::json positions = nlohmann::json::array();
        // Per plate: its row at status 0 named BEN<p>, its 96 wells, 96 JSON positions and 12 bag
        // rows, so 1,920 positions and 240 bags in all.
        for (int p = 1; p <= kPlates; ++p) {
            Exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status, nome) VALUES (1, " +
                 std::to_string(p) + ", 0, 'BEN" + std::to_string(p) + "')");
            std::string pw;
            for (int w = 0; w < 96; ++w) {
                pw += std::string(pw.empty() ? "" : ", ") + "(1, " + std::to_string(p) + ", 1, '" + Well(w) +
                      "', 0)";
                // Integer division groups 8 wells per bag: plate 3, well 10 gives Bag(3, 1) = 1301
                // with counter_per_package 3, the same rep DirectChain uses.
                const int64_t bag = Bag(p, w / kSeeds);
                // Each position ties a well to the plate name BEN<p> seeded above, an SMT<p> plate
                // id, the bag number as a string and its 1-based seed counter.
                positions.push_back({{"situation", 1},
                                     {"micro_plate_id", "BEN" + std::to_string(p)},
                                     {"plate_id", "SMT" + std::to_string(p)},
                                     {"well", Well(w)},
                                     {"subject_id", std::to_string(bag)},
                                     {"counter_per_package", w % kSeeds + 1}});
            }
            Exec("INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco) "
                 "VALUES " +
                 pw);
            // One tratamento_chipper row per bag with ncc and nc both set to the bag number; all
            // 240 go in a single insert after the loop.
            for (int b = 0; b < kBagsPerPlate; ++b)
                bags += std::string(bags.empty() ? "" : ", ") + "(1, " + std::to_string(Bag(p, b)) + ", " +
                        std::to_string(Bag(p, b)) + ", 'LINHAGEM')";
        }
        Exec("INSERT INTO tratamento_chipper (id_genotipagem, ncc, nc, linhagem) VALUES " + bags);
        Exec("INSERT INTO api_modelo (id, nome) VALUES (1, 'TAVRIN')");
        Exec("INSERT INTO api_servers (id, nome, endereco, id_api_modelo, status) VALUES (1, 'S', "
             "'http://x', 1, 1)");
        Exec("INSERT INTO lote_plantio (id_genotipagem, id_lote, nome, rela_inicial, rela_final) VALUES (1, "
             "1, 'L', "
             "1, 9999999)");
        Exec("INSERT INTO slote_plantio (id_genotipagem, id_lote, id_slote, nome, qte_tratamento) VALUES (1, "
             "1, 1, "
             "'S', 99999)");
        // The result file has a fixed name in the temporary directory and is removed by the
        // destructor.
        file = QDir::temp().filePath(QStringLiteral("sv-bench-chipper-result.json")).toStdString();
        std::ofstream(file) << nlohmann::json{{"success", true},
                                              {"data",
                                               {{"production_order_status", "FINISHED_OK"},
                                                {"production_plate_position", positions}}}}
                                   .dump();
    }
    ~TBench() { std::remove(file.c_str()); }

    // Bag numbers are 1000 + plate * 100 + bag, distinct while bag stays below 100; Bag(20, 11) =
    // 3011.
    static int64_t Bag(int plate, int bag) { return 1000 + plate * 100 + bag; }

    // Removes everything either side writes and restores plate status 0 and project status 3 /
    // status_prod 1. DirectChain's plate update matches only status 0, so without this reset a
    // second round would update no plate rows.
    void Clear() {
        Exec("DELETE FROM genotip_placa_chipper");
        Exec("UPDATE genotip_placa_poco SET ncc = NULL, id_lote = NULL, id_slote = NULL, origem_plantio = "
             "NULL, "
             "origem_coleta = NULL, data_coleta = NULL, user_coleta = NULL");
        Exec("DELETE FROM plantio");
        Exec("DELETE FROM tratamento");
        Exec("DELETE FROM log_api_json");
        Exec("UPDATE genotip_placa SET status = 0");
        Exec("UPDATE genotipagem SET status = 3, status_prod = 1");
    }
};

// The writes of the chain, each sent from the reply to the one before.
void DirectChain(TBench& b) {
    using TParams = std::function<void(TXSQL&)>;
    struct TStep {
        int kind; // 0 start, 1 statement, 2 commit
        std::string sql;
        TParams params;
    };
    // All 5,843 steps are built before the first send. Per plate there is a start, 96 treatment
    // inserts, 96 planting inserts, 96 well updates, the SMT insert, the plate status update and a
    // commit (292 steps), then one more transaction for the project status.
    std::vector<TStep> steps;
    const auto add = [&](const std::string& sql, TParams p) { steps.push_back({1, sql, std::move(p)}); };
    for (int p = 1; p <= kPlates; ++p) {
        steps.push_back({0, {}, {}});
        for (int w = 0; w < 96; ++w) {
            // rep runs 1 to 8; TavrinMaterialCode(bag, rep) gives the ncc that the planting insert
            // and the well update below recompute the same way, so their rows agree.
            const int64_t bag = TBench::Bag(p, w / kSeeds), rep = w % kSeeds + 1;
            add("INSERT INTO TRATAMENTO ( id_genotipagem, ncc, ordem_coleta, nc, rep, linhagem, genealogia ) "
                "VALUES (:id_genotipagem, :ncc, 1, :nc, :rep, :linhagem, :genealogia)",
                [bag, rep](TXSQL& s) {
                    s.ParamInteger("id_genotipagem", 1);
                    s.ParamInteger("ncc", TavrinMaterialCode(bag, rep));
                    s.ParamInteger("nc", bag);
                    s.ParamInteger("rep", rep);
                    s.ParamString("linhagem", "LINHAGEM");
                    s.ParamString("genealogia", "");
                });
        }
        for (int w = 0; w < 96; ++w) {
            const int64_t code = TavrinMaterialCode(TBench::Bag(p, w / kSeeds), w % kSeeds + 1);
            add("INSERT INTO plantio  ( id_genotipagem, id_lote, id_slote, ncc, origem_plantio, nc_plantio, "
                "data_plantio, user_plantio ) VALUES (:id_genotipagem, 1, 1, :ncc, :origem_plantio, "
                ":nc_plantio, "
                ":data_plantio, :user_plantio)",
                [code](TXSQL& s) {
                    s.ParamInteger("id_genotipagem", 1);
                    s.ParamInteger("ncc", code);
                    s.ParamString("origem_plantio", "PLANTIO_CHIPPER_TAVRIN");
                    s.ParamInteger("nc_plantio", code);
                    s.ParamString("data_plantio", "2026-01-01 00:00:00");
                    s.ParamInteger("user_plantio", 7);
                });
        }
        for (int w = 0; w < 96; ++w) {
            const int64_t code = TavrinMaterialCode(TBench::Bag(p, w / kSeeds), w % kSeeds + 1);
            add("UPDATE genotip_placa_poco SET ncc = :ncc, data_coleta = :data_coleta, user_coleta = "
                ":user_coleta, "
                "origem_plantio = :origem_plantio, origem_coleta = :origem_coleta, id_lote = 1, id_slote = 1 "
                "WHERE "
                "(id_genotipagem = :id_genotipagem) AND (id_placa = :id_placa) AND (poco = :poco)",
                [code, p, w](TXSQL& s) {
                    s.ParamInteger("ncc", code);
                    s.ParamString("data_coleta", "2026-01-01 00:00:00");
                    s.ParamInteger("user_coleta", 7);
                    s.ParamString("origem_plantio", "PLANTIO_CHIPPER_TAVRIN");
                    s.ParamString("origem_coleta", "COLETA_CHIPPER_TAVRIN");
                    s.ParamInteger("id_genotipagem", 1);
                    s.ParamInteger("id_placa", p);
                    s.ParamString("poco", Well(w));
                });
        }
        add("INSERT INTO genotip_placa_chipper  ( id_genotipagem, id_placa, placa_smt) VALUES "
            "(:id_genotipagem, "
            ":id_placa, :placa_smt)",
            [p](TXSQL& s) {
                s.ParamInteger("id_genotipagem", 1);
                s.ParamInteger("id_placa", p);
                s.ParamString("placa_smt", "SMT" + std::to_string(p));
            });
        add("UPDATE genotip_placa    SET status = :status_upd WHERE (id_genotipagem = :id_genotipagem) AND "
            "(id_placa "
            "= :id_placa) AND (status = 0)",
            [p](TXSQL& s) {
                // Plates move to status 2 only from status 0.
                s.ParamInteger("status_upd", 2);
                s.ParamInteger("id_genotipagem", 1);
                s.ParamInteger("id_placa", p);
            });
        steps.push_back({2, {}, {}});
    }
    steps.push_back({0, {}, {}});
    // The project status change gets its own transaction after every plate has committed.
    add("UPDATE genotipagem SET status = 5, status_prod = 5 WHERE (id = :id)",
        [](TXSQL& s) { s.ParamInteger("id", 1); });
    steps.push_back({2, {}, {}});
    // next and finished are shared by send and the OnCommand handler below.
    size_t next = 0;
    bool finished = false;
    // Start steps wait for no reply, so the loop goes on to the next step. Statements and commits
    // return and wait for OnCommand; once next passes the last step, finished is set.
    std::function<void()> send = [&] {
        while (next < steps.size()) {
            const TStep& s = steps[next++];
            if (s.kind == 0) {
                b.session.StartTransaction();
                continue;
            }
            if (s.kind == 2) {
                // next has already been incremented, so commit ids "c<n>" and statement ids "d<n>"
                // are unique per step.
                b.session.Commit("c" + std::to_string(next));
                return;
            }
            TXSQL& sql = b.session.SQL();
            sql.ClearSQL();
            sql.ClearParams();
            sql.SQLText = s.sql;
            s.params(sql);
            b.session.Command("d" + std::to_string(next));
            return;
        }
        finished = true;
    };
    // Every reply, whether to a statement or a commit, frees that id and sends the next step, so
    // only one request is ever in flight.
    b.session.OnCommand = [&](TXSQLSessionGUI&, const std::string& id) {
        b.session.FreeSQL(id);
        send();
    };
    send();
    // Stops early if the fixture recorded an error in lastError.
    WaitFor([&] { return finished || !b.lastError.empty(); }, 600000);
    // Puts back a handler that only records the reply id in b.done, so later fixture calls are not
    // routed into this chain.
    b.session.OnCommand = [&b](TXSQLSessionGUI&, const std::string& id) { b.done = id; };
    if (!finished)
        throw std::runtime_error("direct chain: " + b.lastError);
}

void BM_ProductionResult(benchmark::State& state) {
    TXScriptedDialogs dialogs; // the summary is recorded, never shown
    TXDialogServiceScope scope{dialogs};
    // The fixture is built once, outside the timed loop.
    TBench b;
    double chainMs = 0, directMs = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        // Each round runs both sides back to back, alternating which goes first, so a burst of load
        // on the machine weighs on both.
        double roundChain = 0, roundDirect = 0;
        // A fresh chain runs each round. Its Record mirrors the seeded project (id 1, status 3,
        // status_prod 1) and API server 1, and user 7 is the seeded user. Time runs from Run until
        // OnEnd fires.
        auto runChain = [&]() -> bool {
            b.Clear();
            TXGenotipagemChipper work(b.session);
            work.Record.Id = 1;
            work.Record.Status = 3;
            work.Record.StatusProd = 1;
            work.Record.Operacao = 1;
            work.Record.IdApiServers = 1;
            work.Record.StatusApiServer = 1;
            work.Record.DBFile = b.file;
            work.FileMode = true;
            work.UserId = 7;
            std::optional<TXChainResult> ended;
            work.OnEnd = [&](const TXChainResult& r) { ended = r; };
            QElapsedTimer t;
            t.start();
            work.Run();
            WaitFor([&] { return ended.has_value(); }, 600000);
            roundChain = double(t.nsecsElapsed()) / 1e6;
            // Success needs ceSuccess and all 20 plates committed; otherwise the benchmark is
            // skipped with the chain's message and the function returns.
            if (!ended || ended->End != ceSuccess || work.CommittedPlates != kPlates) {
                state.SkipWithError(
                    ("the chain did not read the result: " + (ended ? ended->Message : "")).c_str());
                return false;
            }
            return true;
        };
        auto runDirect = [&] {
            b.Clear();
            QElapsedTimer t;
            t.start();
            DirectChain(b);
            roundDirect = double(t.nsecsElapsed()) / 1e6;
        };
        // Even rounds run the chain first and odd rounds run the direct writes first; over 7
        // iterations the chain leads 4 times.
        if (ratios.size() % 2 == 0) {
            if (!runChain())
                return;
            runDirect();
        } else {
            runDirect();
            if (!runChain())
                return;
        }
        chainMs += roundChain;
        directMs += roundDirect;
        ratios.push_back(roundChain / roundDirect);
    }
    // With 7 rounds the median is element 3 of the sorted ratios.
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2]; // the median round
    // Unlike the median, the ratio of sums gives the longer rounds more weight.
    state.counters["ratio_of_sums"] = chainMs / directMs;
    state.counters["direct_ms"] = directMs / static_cast<double>(state.iterations());
}

// A fixed odd count of 7 rounds gives a single middle ratio.
BENCHMARK(BM_ProductionResult)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    // Created before any benchmark runs, so the session's Qt sockets and timers have an
    // application instance.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
