#pragma once
// A project ready for field work on a real data server (a Relacional project with treatments, a lot with
// one sub-lot, a field user, a template of one 2 x 3 plate with five treatment wells and one control,
// and two plates), and a field crew: the crews' application simulated by plain SQLite on the field
// database, as docs/exchange-files.md describes it (never through this program's exchange layer).

#include "dataserver/sessions/USessionFixture.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXGenotipagemPlantioColeta.h"
#include "genotyping/UXProjectChain.h"
#include "support/UAppSchema.h"
#include "support/UWaitFor.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace campo_test {

namespace fs = std::filesystem;

// The crews' side of a field database.
class TCrew {
public:
    // Opens read-write without the create flag, so a missing field database fails the test instead
    // of becoming an empty one.
    explicit TCrew(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "crew cannot open " << file;
    }
    // sqlite3_close is a no-op on a null handle, so this also runs after a failed open.
    ~TCrew() { sqlite3_close(mDb); }
    // A failing statement adds a non-fatal failure with SQLite's message and lets the test go on;
    // the message is freed afterwards.
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (err ? err : "?");
            sqlite3_free(err);
        }
    }
    // The rows of a query as "a,b;c,d" (nulls empty).
    std::string Rows(const std::string& sql) {
        // Columns are read as text. For example, two rows of an id and a name give "1,A;2,B".
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(mDb);
            return {};
        }
        std::string out;
        bool first = true;
        while (sqlite3_step(st) == SQLITE_ROW) {
            out += first ? "" : ";";
            first = false;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                out += (c ? "," : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
            }
        }
        sqlite3_finalize(st);
        return out;
    }
    // What the field application does on start: names the computer.
    void Machine(const std::string& name) { Exec("UPDATE Configuracao SET MAQUINA = '" + name + "'"); }

private:
    sqlite3* mDb = nullptr;
};

// Started is what pc.Run returned; End stays empty until the OnEnd callback hands over the chain's
// result.
struct TRun {
    bool Started = false;
    std::optional<TXChainResult> End;
};

class CampoTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        // When the base skipped the test or failed fatally, nothing is seeded.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(ApplyAppSchema(*sess, UsePostgres()), "");
        Exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA')");
        Exec("INSERT INTO convenio (id, nome) VALUES (1, 'PROPRIO')");
        Exec("INSERT INTO conveniocultura (id_convenio, id_cultura) VALUES (1, 1)");
        Exec("INSERT INTO safra (id, codigo, aberta, id_cultura) VALUES (1, '24/25', 'S', 1)");
        Exec("INSERT INTO pessoa (id, nome, usuario, usuario_genot) VALUES (10, 'ANA CAMPO', 'S', 'S'), "
             "(11, 'BETO ESCRITORIO', 'S', 'N')");
        Exec("INSERT INTO usuario (id, codigo, senha) VALUES (10, 'ANA', 'S3NH4'), (11, 'BETO', 'X')");
        Exec("INSERT INTO convenioculturausuario (id_convenio, id_cultura, id_pessoa) VALUES (1, 1, 10), "
             "(1, 1, 11)");
        // Template G6 has 2 rows by 3 columns on one plate, matching the six wells inserted next,
        // of which B3 is the control 'C'.
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa, id_cultura) VALUES (1, 'G6', 2, 3, "
             "1, 1)");
        Exec(
            "INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra) VALUES "
            "(1, 1, 1, 1, 1, 'A1', 'T'), (1, 1, 2, 1, 2, 'A2', 'T'), (1, 1, 3, 1, 3, 'A3', 'T'), "
            "(1, 1, 4, 2, 1, 'B1', 'T'), (1, 1, 5, 2, 2, 'B2', 'T'), (1, 1, 6, 2, 3, 'B3', 'C')");
        Project(1, 2);
        Project(2, 2);
        // Project 1 has lots 1 and 2 with rela ranges 2000 to 9999 and 10000 to 19999; project 2
        // has a single lot.
        Exec("INSERT INTO lote_plantio (id_genotipagem, id_lote, nome, rela_inicial, rela_final) VALUES "
             "(1, 1, 'LOTE NORTE', 2000, 9999), (1, 2, 'LOTE SUL', 10000, 19999), (2, 1, 'OUTRO', 1, 99)");
        Exec("INSERT INTO slote_plantio (id_genotipagem, id_lote, id_slote, nome, qte_tratamento) VALUES "
             "(1, 1, 1, 'SL1', 500), (1, 2, 1, 'SL1', 500), (2, 1, 1, 'SL1', 10)");
        // mkdtemp replaces the XXXXXX inside the string itself, so tmpl holds the new folder's
        // path afterwards.
        std::string tmpl = (fs::temp_directory_path() / "sv-campo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        mDir = tmpl;
    }
    void TearDown() override {
        // The screen object, built on sess->gui, is destroyed first, before the base's TearDown
        // runs.
        mPc.reset();
        std::error_code ec;
        // mDir is empty when SetUp stopped early; the error_code overload keeps the removal from
        // throwing.
        if (!mDir.empty())
            fs::remove_all(mDir, ec);
        SessionsTest::TearDown();
    }

    // ASSERT_EQ in a helper returns only from the helper; the caller goes on after a failed
    // statement.
    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    std::string Rows(const std::string& sql) { return sess->Rows(sql); }
    int64_t Count(const std::string& sql) { return sess->Count(sql); }
    std::string Path(const std::string& name) const { return (fs::path(mDir) / name).string(); }
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(mDir))
            out.insert(e.path().filename().string());
        return out;
    }
    static std::string Bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    void Project(int64_t id, int status) {
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, sequencia_inicial, "
             "digito_placa, id_gabarito, id_cultura, id_safra, id_convenio) VALUES (" +
             std::to_string(id) + ", 'SOJ" + std::to_string(id) + "', 'R', " + std::to_string(status) +
             ", 1, 3, 1, 1, 1, 1)");
    }
    // Treatments first..first+n-1 of project 1: NC 100+i, REP 1.
    void Tratamentos(int64_t first, int n, int64_t project = 1) {
        // One INSERT carries a row per treatment. Tratamentos(2000, 2) gives (1, 2000, 100, 1, 1),
        // (1, 2001, 101, 1, 2), where the last value is ordem_coleta i + 1.
        std::string v;
        for (int i = 0; i < n; ++i)
            v += std::string(v.empty() ? "" : ", ") + "(" + std::to_string(project) + ", " +
                 std::to_string(first + i) + ", " + std::to_string(100 + i) + ", 1, " +
                 std::to_string(i + 1) + ")";
        Exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta) VALUES " + v);
    }
    // Plates of project 1 (status 0), each with the template's six wells not yet collected.
    void Placas(const std::vector<int64_t>& ids) {
        // Each plate is named SOJ1-<id>, with wells A1 to B3 at status 0, the same six as the
        // template.
        for (int64_t id : ids) {
            Exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status, nome) VALUES (1, " +
                 std::to_string(id) + ", 0, 'SOJ1-" + std::to_string(id) + "')");
            Exec("INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco) VALUES "
                 "(1, " +
                 std::to_string(id) + ", 1, 'A1', 0), (1, " + std::to_string(id) + ", 1, 'A2', 0), (1, " +
                 std::to_string(id) + ", 1, 'A3', 0), (1, " + std::to_string(id) + ", 1, 'B1', 0), (1, " +
                 std::to_string(id) + ", 1, 'B2', 0), (1, " + std::to_string(id) + ", 1, 'B3', 0)");
        }
    }

    // The screen's work for project id, lot and kind, as the screen loads it.
    TXGenotipagemPlantioColeta& Pc(int64_t id = 1, int64_t lote = 1, int info = ciPlantio) {
        // The previous work object is destroyed before a new one is built. Status is read from the
        // seeded project row, and each OnEnable call is recorded in enables.
        mPc.reset();
        mPc = std::make_unique<TXGenotipagemPlantioColeta>(sess->gui);
        mPc->Project.Id = id;
        mPc->Project.Status =
            std::stoll(Rows("SELECT status FROM genotipagem WHERE id=" + std::to_string(id)));
        mPc->Project.IdCultura = 1;
        mPc->Project.IdConvenio = 1;
        mPc->IdLote = lote;
        mPc->Info = info;
        mPc->OnEnable = [this](bool on) { enables.push_back(on); };
        return *mPc;
    }
    // Dialogs and enables are cleared so they hold only this run. When pc.Run starts work, the
    // test waits up to 120000 for OnEnd. OnEnd captures r by reference, so it is cleared before r
    // is returned.
    TRun Run(TXGenotipagemPlantioColeta& pc, int op, const std::string& file) {
        TRun r;
        dialogs.Clear();
        enables.clear();
        pc.OnEnd = [&r](const TXChainResult& e) { r.End = e; };
        r.Started = pc.Run(op, file);
        if (r.Started) {
            EXPECT_TRUE(WaitFor([&] { return r.End.has_value(); }, 120000));
        }
        pc.OnEnd = nullptr;
        return r;
    }
    // Every text shown (UTF-8), joined by "|".
    std::string Shown() const {
        std::string all;
        for (const auto& c : dialogs.Calls)
            if (c.Kind == TXScriptedDialogs::dkMessage || c.Kind == TXScriptedDialogs::dkAsk)
                all += (all.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return all;
    }
    // A second connection and session ask for the SMF_PRJ semaphore on project id. The reply line
    // tells whether it was free ("acquired:") or in use ("inuse:").
    bool OtherAcquires(int64_t id) {
        auto c = Connect();
        auto o = OpenSession(*c);
        o->gui.SemaphoreAcquire("SMF_PRJ", "", std::to_string(id), true, false);
        const std::string line = o->WaitLine({"acquired:", "inuse:"});
        return line.rfind("acquired:", 0) == 0;
    }
    // Exports a kind of lot 1 of project 1 into a new file.
    std::string Export(int info, const std::string& name) {
        const std::string file = Path(name);
        TRun r = Run(Pc(1, 1, info), coExportar, file);
        EXPECT_TRUE(r.End && r.End->End == ceSuccess) << Shown();
        return file;
    }

    std::string mDir;
    std::unique_ptr<TXGenotipagemPlantioColeta> mPc;
    std::vector<bool> enables;
    TXScriptedDialogs dialogs;
    // Declared after dialogs, scope is built after it and destroyed before it, so the service
    // never points at a destroyed object.
    TXDialogServiceScope scope{dialogs};
};

} // namespace campo_test
