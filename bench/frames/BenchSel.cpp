// A selection screen's search of 30,000 rows x 8 columns on the real data server.
//
// SelList: ratio = wall time from "Procurar" until the select completed with the last row in the
// screen's list / wall time of the same statement fetched into a bare statement through a session;
// target at most 1.3 (the screen adds little to the fetch). The two sides alternate in every iteration.
//
// SelListMemory: heap bytes the screen holds for its filled list (statement, records, grid) against the
// bytes of its values: mem_ratio against the values as held in memory (one variant each plus the heap
// text of long strings), payload_ratio against their plain size (8 bytes per number or date, the
// length of each text). Target for the memory held: at most 2x the bytes of its values.

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "frames/UFXSel.h"
#include "frames/UXSQLGrid.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include "../UBenchLogin.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRows = 30000;
const std::string kCfg = "SARVOLENTIS";
const std::string kList = "SELECT id, nome, codigo, valor, taxa, data, status, obs FROM lista ORDER BY id";

// The screen of the benchmark: the fixed search over the 8 columns; select completions quit a loop.
class TBenchSel : public TFXSel {
public:
    TBenchSel(QWidget* container, TXDataClient* dc) : TFXSel(container) {
        Session().DC = dc;
        Session().CFG = kCfg;
        SG->SetScript("id;ID;50;R;N\nnome;Nome;150\ncodigo;Código;60\nvalor;Valor;80;P;N.2\n"
                      "taxa;Taxa;80;R;N.4\ndata;Data;80\nstatus;ST;30;R;N\nobs;Obs;150");
        resize(900, 600);
    }
    void BSearchClick() override {
        TFXSel::BSearchClick();
        Session().SQL().SQLText = kList;
        RunSearch();
    }
    QEventLoop* Loop = nullptr;

protected:
    void SessionSelect(const std::string& id, TXSQL& sql) override {
        TFXSel::SessionSelect(id, sql);
        if (Loop && id == kGridId)
            Loop->quit();
    }
};

struct TBench {
    std::unique_ptr<DataServerProcess> server;
    TXTCPClientPack pack;
    TXDataClient client;
    TXScriptedDialogs dialogs;
    QWidget window;
    TBenchSel* sel = nullptr;
    std::unique_ptr<TXSQLSessionGUI> bare;

    TBench() {
        setenv("SV_DATASERVER_BIN", SV_DATASERVER_BIN_DEFAULT, 0);
        mPrevious = SetDialogService(&dialogs);
        server = std::make_unique<DataServerProcess>();
        BenchLogin(pack, client, server->Port(), kCfg);
        bare = std::make_unique<TXSQLSessionGUI>();
        bare->DC = &client;
        bare->CFG = kCfg;
        bare->OP = "geral";
        bare->Loaded();
        if (!WaitFor([&] { return bare->Ready(); }, 20000))
            throw std::runtime_error("the session did not open");
        Run("CREATE TABLE lista (id INTEGER PRIMARY KEY, nome VARCHAR(40), codigo VARCHAR(10), valor "
            "NUMERIC(12,2), "
            "taxa DOUBLE PRECISION, data DATE, status INTEGER, obs VARCHAR(60))");
        Run("INSERT INTO lista (id, nome, codigo, valor, taxa, data, status, obs) WITH RECURSIVE c(x) AS "
            "(SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < " +
            std::to_string(kRows) +
            ") SELECT x, 'TRATAMENTO ' || x, 'C' || (x % 997), x * 1.25, x / 7.0, '2024-01-01', x % 6, "
            "'OBSERVACAO DO TRATAMENTO ' || x FROM c");

        auto* layout = new QVBoxLayout(&window);
        auto* panel = new QWidget(&window); // a top-level container would be a window the frame frees
        layout->addWidget(panel);
        window.resize(900, 600);
        window.show();
        sel = new TBenchSel(panel, &client);
        sel->show();
        if (!WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000))
            throw std::runtime_error("the screen's session did not open");
    }
    ~TBench() {
        sel->Close(0, true);
        TXMainExec::Instance().Drain();
        bare.reset();
        SetDialogService(mPrevious);
    }
    TXDialogService* mPrevious = nullptr;

    void Run(const std::string& sql) {
        bool done = false;
        std::string error;
        bare->OnCommand = [&](TXSQLSessionGUI&, const std::string&) { done = true; };
        bare->OnSQLError = [&](TXSQLSessionGUI&, const std::string&, const std::string& e) {
            error = e;
            done = true;
        };
        bare->SQL().SQLText = sql;
        bare->Command("cmd");
        WaitFor([&] { return done; }, 60000);
        bare->OnCommand = nullptr;
        bare->OnSQLError = nullptr;
        if (!error.empty())
            throw std::runtime_error(error);
    }

    // Seconds from "Procurar" until the list is complete in the screen.
    double Screen() {
        QEventLoop loop;
        sel->Loop = &loop;
        dialogs.PushAnswer(mbYes); // "... 30.000 registros. Continua?"
        QElapsedTimer t;
        t.start();
        sel->BSearch->click();
        loop.exec();
        const double s = static_cast<double>(t.nsecsElapsed()) * 1e-9;
        sel->Loop = nullptr;
        if (sel->SG->RowCount() != kRows || sel->SG->CellText(7, kRows - 1).empty())
            throw std::runtime_error("the list is not complete");
        return s;
    }

    // Seconds for the same statement fetched into a bare statement through the session.
    double Bare() {
        QEventLoop loop;
        bare->FreeSQL("bare");
        bare->OnSelect = [&](TXSQLSessionGUI&, const std::string&, TXSQL&) { loop.quit(); };
        QElapsedTimer t;
        t.start();
        bare->SQL().SQLText = kList;
        bare->Select("bare");
        loop.exec();
        const double s = static_cast<double>(t.nsecsElapsed()) * 1e-9;
        bare->OnSelect = nullptr;
        if (!bare->FindSQL("bare") || bare->FindSQL("bare")->RecordCount() != kRows)
            throw std::runtime_error("the bare fetch is not complete");
        bare->FreeSQL("bare");
        return s;
    }
};

void BM_SelList(benchmark::State& state) {
    TBench b;
    b.Screen();
    b.Bare();
    double screen = 0, bare = 0;
    for (auto _ : state) {
        screen += b.Screen();
        bare += b.Bare();
    }
    state.counters["ratio"] = screen / bare;
    state.counters["screen_ms"] = screen * 1000 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
}

// Bytes of the values of the screen's list: as held (a variant each plus heap text beyond the
// variant's own room) and as plain data.
void ValueBytes(const TXSQL& sql, double& held, double& plain) {
    held = plain = 0;
    for (int r = 0; r < sql.RecordCount(); ++r)
        for (int f = 0; f < sql.Struct().FieldCount(); ++f) {
            const TXVariant& v = sql.FieldValueAt(r, sql.Struct().Field(f).Name);
            held += sizeof(TXVariant);
            if (v.IsString()) {
                const size_t n = v.AsString().size();
                plain += static_cast<double>(n);
                if (n >= 16)
                    held += static_cast<double>(n + 1);
            } else if (!v.IsEmptyOrNull()) {
                plain += 8;
            }
        }
}

void BM_SelListMemory(benchmark::State& state) {
    TBench b;
    double ratio = 0, payload = 0, heldMb = 0;
    for (auto _ : state) {
        // The previous list goes first, so the heap grows by this list only.
        b.sel->SG->Bind(nullptr);
        b.sel->Session().FreeSQL(TFXSel::kGridId);
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        b.Screen();
        const size_t after = mallinfo2().uordblks;
        double held = 0, plain = 0;
        ValueBytes(*b.sel->SG->SQL(), held, plain);
        const double grown = static_cast<double>(after) - static_cast<double>(before);
        ratio = grown / held;
        payload = grown / plain;
        heldMb = grown / 1e6;
    }
    state.counters["mem_ratio"] = ratio;
    state.counters["payload_ratio"] = payload;
    state.counters["list_mb"] = heldMb;
}

BENCHMARK(BM_SelList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SelListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
