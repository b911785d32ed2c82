/*
 * Builds a fixture for plate generation and deletion run through a project chain. SetUp applies
 * the schema, inserts a crop, a user and three templates, and wires the chain's enable and end
 * callbacks and the work object's wait callback into the recorded fields. Each test inserts a
 * project with Project, which also mirrors it into work.Projeto, adds treatments if needed, then
 * calls Gerar or Excluir. Both go through Run, which clears what was recorded, starts the
 * operation and waits for the chain's end.
 */
#pragma once
// The collection plates against a real data server holding the application's whole schema: a user, two
// templates (96 wells with two controls; 3 x 4 wells with four controls), projects inserted by each test,
// and the plate work run through a project chain on the test's session.

#include "UGabaritoRows.h"
#include "dataserver/sessions/USessionFixture.h"
#include "support/UAppSchema.h"
#include "foundation/UCp1252.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/plates/UXGenotipagemGabarito.h"
#include "server/schema/UXSchemaApplier.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "support/UWaitFor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PlatesTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        // A skipped or failed base setup leaves no usable session, so nothing else is inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(ApplyAppSchema(*sess, UsePostgres()), "");
        Exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA')");
        Exec("INSERT INTO pessoa (id, nome, usuario) VALUES (7, 'ANA SOUZA', 'S')");
        Exec("INSERT INTO usuario (id, codigo) VALUES (7, 'ANA')");
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa, id_cultura) VALUES "
             "(1, 'PLACA 96', 8, 12, 1, 1), (2, 'PLACA 12', 3, 4, 1, 1), (3, 'SO CONTROLES', 1, 2, 1, 1)");
        // Template 1: 96 wells, G12 and H12 controls; template 2: 3 x 4, B2 and column 4 controls.
        std::string wells = GabaritoItemRows(1, 8, 12, [](const std::string& poco, int r, int) {
            // The control text is the row number, so G12 (row 7) gets '7' and H12 (row 8) gets
            // '8'.
            return poco == "G12" || poco == "H12" ? std::optional<std::string>(std::to_string(r))
                                                  : std::nullopt;
        });
        // Each GabaritoItemRows call starts without a separator, so the ", " is added here;
        // template 2 gets control texts 'CB2', 'CA4', 'CB4' and 'CC4', and its other eight wells
        // are treatments.
        wells += ", " + GabaritoItemRows(2, 3, 4, [](const std::string& poco, int, int c) {
                     return poco == "B2" || c == 4 ? std::optional<std::string>("C" + poco) : std::nullopt;
                 });
        // Template 3 is written by hand: two wells, both controls, with no treatment well.
        wells += ", (3, 1, 1, 1, 1, 'A1', 'C', 'X'), (3, 1, 2, 1, 2, 'A2', 'C', 'Y')";
        Exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra, "
             "info_controle) VALUES " +
             wells);
        // The chain uses the session's gui, which is why TearDown resets it before the base
        // teardown.
        chain = std::make_unique<TXProjectChain>(sess->gui);
        chain->OnEnable = [this](bool on) { enables.push_back(on); };
        chain->OnEnd = [this](const TXChainResult& r) { ended = r; };
        work.UserId = 7;
        work.OnWait = [this](int line, const std::string& text) {
            waits.push_back(std::to_string(line) + ":" + Cp1252ToUtf8(text));
        };
    }
    void TearDown() override {
        chain.reset();
        SessionsTest::TearDown();
    }

    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    std::string Rows(const std::string& sql) { return sess->Rows(sql); }
    int64_t Count(const std::string& sql) { return sess->Count(sql); }

    // A project as the screen would load it.
    void Project(int64_t id, const char* code, const char* tipo, int status, std::optional<int> total,
                 int gabarito, int seq = 1, int digits = 3) {
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, total_placa, "
             "sequencia_inicial, "
             "digito_placa, id_gabarito, id_cultura) VALUES (" +
             std::to_string(id) + ", '" + code + "', '" + tipo + "', " + std::to_string(status) + ", " +
             (total ? std::to_string(*total) : "NULL") + ", " + std::to_string(seq) + ", " +
             std::to_string(digits) + ", " + std::to_string(gabarito) + ", 1)");
        // Reset first so no field of an earlier project carries over; the digit count goes only to
        // the table, not to work.Projeto.
        work.Projeto = {};
        work.Projeto.Id = id;
        work.Projeto.ProjetoCodigo = code;
        work.Projeto.SequenciaInicial = seq;
        work.Projeto.TipoColeta = tipo;
        work.Projeto.Status = status;
        work.Projeto.TotalPlaca = total;
        work.Projeto.IdGabarito = gabarito;
    }
    // Treatments ncc (first..first+n-1), collected in the reverse order, NC = ncc - 1000, REP = ncc % 7.
    void Treatments(int64_t project, int n, int64_t first = 1001) {
        std::string values;
        for (int i = 0; i < n; ++i) {
            const int64_t ncc = first + i;
            // With n = 3 and first = 1001 this gives (p, 1001, 1, 0, 3), (p, 1002, 2, 1, 2), (p,
            // 1003, 3, 2, 1).
            values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(project) + ", " +
                      std::to_string(ncc) + ", " + std::to_string(ncc - 1000) + ", " +
                      std::to_string(ncc % 7) + ", " + std::to_string(n - i) + ")";
        }
        Exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta) VALUES " + values);
    }

    // Returns false at once, without waiting, when the operation does not start; otherwise true
    // only if OnEnd fires within 60 seconds.
    bool Run(bool (gabarito::TXGenotipagemGabarito::*op)(TXProjectChain&)) {
        // Cleared before the start so the recorded results belong to this run only.
        ended.reset();
        enables.clear();
        waits.clear();
        dialogs.Clear();
        if (!(work.*op)(*chain))
            return false;
        return WaitFor([&] { return ended.has_value(); }, 60000);
    }
    bool Gerar() { return Run(&gabarito::TXGenotipagemGabarito::Gerar); }
    bool Excluir() { return Run(&gabarito::TXGenotipagemGabarito::Excluir); }

    // Every text shown (UTF-8), joined by "|".
    std::string Shown() const {
        std::string all;
        // Unlike the screen fixture, every dialog call is included, whatever its kind.
        for (const auto& c : dialogs.Calls)
            all += (all.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return all;
    }
    // Whether a second client gets the project's semaphore at once (and gives it back).
    bool OtherAcquires(int64_t id) {
        // A separate connection and session, so the request comes from another client than the
        // test's.
        auto c = Connect();
        auto s = OpenSession(*c);
        s->gui.SemaphoreAcquire("SMF_PRJ", "", std::to_string(id), false, false);
        const std::string line = s->WaitLine({"acquired:", "inuse:"});
        // rfind at position 0 tests the prefix, so an "inuse:" line gives false.
        return line.rfind("acquired:", 0) == 0;
    }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    gabarito::TXGenotipagemGabarito work;
    std::unique_ptr<TXProjectChain> chain;
    std::optional<TXChainResult> ended;
    std::vector<bool> enables;
    std::vector<std::string> waits;
};
