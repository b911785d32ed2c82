// The collection plates' work against a real data server: the check before each operation, generation
// per collection type, the Manual placement, interruptions, deletion and its refusals.
#include "UPlatesFixture.h"

using gabarito::CheckLabBatches;
using gabarito::CheckOperation;
using gabarito::opExcluir;
using gabarito::opExportar;
using gabarito::opGerar;

namespace {

// Reduces a CheckOperation result to one comparable string: "lote_lab?" when the decision is left
// to the lab-batch count, otherwise the refusal prefixed by "!" when there is one, else the
// question prefixed by "?". Both texts are converted from Windows-1252 to UTF-8 so they can match
// the UTF-8 literals of the table.
std::string Check(int op, const char* tipo, int status) {
    const gabarito::TCheck c = CheckOperation(op, tipo, status);
    // LabBatches is tested first, so any question or refusal set alongside it never reaches the
    // comparison.
    if (c.LabBatches)
        return "lote_lab?";
    // A non-empty refusal wins over the question; for example opGerar, "M", 0 gives "!Importe os
    // tratamentos antes de gerar os dados da placa de coleta.".
    return c.Refusal.empty() ? "?" + Cp1252ToUtf8(c.Question) : "!" + Cp1252ToUtf8(c.Refusal);
}

} // namespace

// The rows of the table mark where generation and deletion stop being allowed. Each operation,
// collection type and status is tried one at a time.
TEST(GabaritoCheck, TheCheckTable) {
    const std::string gerar = "?Confirma a geração dos dados da Placa de Coleta?";
    const std::string excluir = "?Confirma a exclusão dos dados da Placa de Coleta?";
    struct TCase {
        int op;
        const char* tipo;
        int status;
        std::string want;
    };
    // For Manual, generation asks only at status 1. It is refused at 0 (no treatments) and at 2
    // (already generated). Deletion of a Manual project asks at 2 and 4, is left to the lab
    // batches at 5, and is refused at 1 and 6. For Relacional, generation asks at status 0 and
    // deletion is refused at 4.
    const std::vector<TCase> cases = {
        {opGerar, "R", 0, gerar},
        {opGerar, "C", 5, gerar},
        {opGerar, "M", 1, gerar},
        {opGerar, "M", 0, "!Importe os tratamentos antes de gerar os dados da placa de coleta."},
        {opGerar, "M", 2, "!Os dados da placa de coleta já foram gerados."},
        {opExcluir, "R", 4,
         "!Já foi importado plantio/coleta/Amostragem Chipper para este projeto.\r\nNão é possivel excluir "
         "os "
         "dados da placa."},
        {opExcluir, "C", 3, excluir},
        {opExcluir, "M", 2, excluir},
        {opExcluir, "M", 4, excluir},
        {opExcluir, "M", 5, "lote_lab?"},
        {opExcluir, "M", 6,
         "!O Projeto já tem resultado recebido.\r\nNão pode ser excluído os dados da placa de coleta."},
        {opExcluir, "M", 1, "!Não há dados da placa de coleta para ser excluído."},
        {opExportar, "M", 1, "!Deve-se gerar os dados das placas de coleta antes de exportar os gabaritos."},
        {opExportar, "R", 2, "?Confirma a geração do arquivo para a impressão dos gabaritos?"},
    };
    // The streamed op, tipo and status identify the failing row, since all rows share one
    // assertion.
    for (const TCase& c : cases)
        EXPECT_EQ(Check(c.op, c.tipo, c.status), c.want) << c.op << c.tipo << c.status;
    // With one lab batch the deletion is refused. With none, the question is the same one the
    // table expects for deletion, so substr(1) drops the "?" that Check adds.
    EXPECT_EQ(
        Cp1252ToUtf8(CheckLabBatches(1).Refusal),
        "O Projeto já tem lote de envio para o Laboratório.\r\nNão pode ser excluído os dados da placa de "
        "coleta.");
    EXPECT_EQ(Cp1252ToUtf8(CheckLabBatches(0).Question), excluir.substr(1));
}

// NomePlaca appends the plate number to ProjetoCodigo, zero-padded to DigitoPlaca digits. With 0
// digits there is no padding ("PRJ7"), and a number wider than the width is kept whole: 123 with 2
// digits gives "PRJ123".
TEST(GabaritoNames, PlateNamesByDigitCount) {
    gabarito::TGabarito g;
    g.ProjetoCodigo = "PRJ";
    const std::vector<std::tuple<int, int64_t, std::string>> cases = {
        {0, 7, "PRJ7"}, {3, 7, "PRJ007"}, {3, 8, "PRJ008"}, {2, 123, "PRJ123"}};
    for (const auto& [digits, plate, name] : cases) {
        g.DigitoPlaca = digits;
        EXPECT_EQ(g.NomePlaca(plate), name);
    }
}

// Judging by the rows checked below, this project has id 20, code PRJ, collection type R, status 0
// and three plates, numbered from 7 with three-digit names.
TEST_F(PlatesTest, RelacionalPlatesAreGeneratedOnceAndOnlyTheMissingOnesLater) {
    Project(20, "PRJ", "R", 0, 3, 1, 7, 3);
    ASSERT_TRUE(Gerar());
    // Message is streamed so a failed run shows why it ended.
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_EQ(Shown(), "Placas de Coleta gerado com sucesso.");
    // Relacional plates are written with status 0, one per plate number 7, 8 and 9.
    EXPECT_EQ(
        Rows("SELECT id_placa, nome, status FROM genotip_placa WHERE id_genotipagem = 20 ORDER BY id_placa"),
        "7,PRJ007,0;8,PRJ008,0;9,PRJ009,0");
    // Every plate gets 96 wells, all with status_poco 0.
    EXPECT_EQ(Rows("SELECT id_placa, count(*) AS n, min(status_poco) AS st_min, max(status_poco) AS st_max, "
                   "min(placa) AS placa "
                   "FROM genotip_placa_poco WHERE id_genotipagem = 20 GROUP BY id_placa ORDER BY id_placa"),
              "7,96,0,0,1;8,96,0,0,1;9,96,0,0,1");
    // A successful generation moves the project to status 2 and records the three plates.
    EXPECT_EQ(Rows("SELECT status, total_placa FROM genotipagem WHERE id = 20"), "2,3");
    // The in-memory project must follow the database, or the next operation's check would take the
    // stale status for another session's change.
    EXPECT_EQ(work.Projeto.Status, 2) << "the screen holds the status it wrote";
    // The screen is disabled for the run and enabled again when it ends.
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // Wait lines are prefixed by their level. The level-1 line for plate 1 of 3 appears once, and
    // the level-2 line with the final well count appears once per plate, three times in all.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), "1:Gerando Placa: 1 / 3"), 1);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), "2:Criando poço: 96"), 3);
    // Once the run ends, the project must be free for another session.
    EXPECT_TRUE(OtherAcquires(20));

    // Again: nothing to do.
    ASSERT_TRUE(Gerar());
    // With every plate present, a second run is refused and writes nothing: the count stays at 3 ×
    // 96 = 288 wells.
    EXPECT_EQ(ended->End, ceRefused);
    EXPECT_EQ(Shown(), "Todas as placas do projeto já foram geradas.");
    EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa_poco WHERE id_genotipagem = 20"), 288);

    // The total raised afterwards: only the missing plates, numbered after the others; status stays.
    Exec("UPDATE genotipagem SET total_placa = 5 WHERE id = 20");
    // The screen's total must be raised too. A total differing from the database is treated as
    // another session's change, as the status-change test below shows.
    work.Projeto.TotalPlaca = 5;
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    // Only plates 10 and 11 are added, numbered after the highest existing plate 9 rather than
    // from the start number.
    EXPECT_EQ(
        Rows("SELECT id_placa, nome FROM genotip_placa WHERE id_genotipagem = 20 AND id_placa > 9 ORDER BY "
             "id_placa"),
        "10,PRJ010;11,PRJ011");
    // Five plates of 96 wells each: 480.
    EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa_poco WHERE id_genotipagem = 20"), 5 * 96);
    // The status stays 2 because the project was already generated.
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 20"), "2");
}

// The expected names (MAN01, MAN02) show a two-digit width here. Ten treatments need two plates of
// this template.
TEST_F(PlatesTest, ManualTreatmentsArePlacedInTheTreatmentWellsInCollectionOrder) {
    Project(30, "MAN", "M", 1, std::nullopt, 2, 1, 2);
    Treatments(30, 10); // ncc 1001..1010 collected from 1010 down to 1001
    ASSERT_TRUE(Gerar());
    ASSERT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_EQ(Shown(), "Placas de Coleta gerado com sucesso.");
    // Manual plates are written with status 2, unlike the status 0 of Relacional plates.
    EXPECT_EQ(
        Rows("SELECT id_placa, nome, status FROM genotip_placa WHERE id_genotipagem = 30 ORDER BY id_placa"),
        "1,MAN01,2;2,MAN02,2");
    // Plate by plate, in the template's collection order (A1, B1, C1, A2, C2, A3, B3, C3), controls skipped.
    EXPECT_EQ(
        Rows("SELECT id_placa, poco, ncc FROM genotip_placa_poco WHERE id_genotipagem = 30 AND ncc IS NOT "
             "NULL ORDER BY ncc DESC"),
        "1,A1,1010;1,B1,1009;1,C1,1008;1,A2,1007;1,C2,1006;1,A3,1005;1,B3,1004;1,C3,1003;2,A1,1002;2,B1,"
        "1001");
    // Plate 1 has 4 control wells. Plate 2 has 4 controls plus the 6 treatment wells left without
    // a treatment, so the template has 12 wells, 8 of them for treatments.
    EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa_poco WHERE id_genotipagem = 30 AND ncc IS NULL"),
              4 + 4 + 6);
    // Every placed well carries the manual origin, lot 1, sub-lot 1 and the same collecting user.
    EXPECT_EQ(Rows("SELECT DISTINCT origem_plantio, origem_coleta, id_lote, id_slote, user_coleta FROM "
                   "genotip_placa_poco WHERE id_genotipagem = 30 AND ncc IS NOT NULL"),
              "COLETA_MANUAL,COLETA_MANUAL,1,1,7");
    // Each treatment also gets one plantio row whose nc_plantio equals its ncc: 10 rows.
    EXPECT_EQ(Count("SELECT count(*) FROM plantio WHERE id_genotipagem = 30 AND nc_plantio = ncc AND "
                    "origem_plantio = 'COLETA_MANUAL' AND user_plantio = 7 AND id_lote = 1 AND id_slote = 1"),
              10);
    // The single manual lot spans the ncc range 1001..1010.
    EXPECT_EQ(
        Rows("SELECT id_lote, nome, rela_inicial, rela_final FROM lote_plantio WHERE id_genotipagem = 30"),
        "1,COLETA MANUAL,1001,1010");
    EXPECT_EQ(
        Rows("SELECT id_lote, id_slote, nome, qte_tratamento FROM slote_plantio WHERE id_genotipagem = 30"),
        "1,1,COLETA MANUAL,10");
    // Manual generation leaves the project at status 5, not 2, and sets total_placa to the two
    // plates it used. The screen's copy holds the same values.
    EXPECT_EQ(Rows("SELECT status, total_placa FROM genotipagem WHERE id = 30"), "5,2");
    EXPECT_EQ(work.Projeto.Status, 5);
    EXPECT_EQ(work.Projeto.TotalPlaca, 2);

    // The Part's wait lines of the placement, in order (progress lines of the middle left out).
    std::vector<std::string> stages;
    // Keeps the level-1 lines except the per-plate "Gerando Placa" lines, and strips the "1:"
    // prefix so only the stage names remain in order.
    for (const std::string& w : waits)
        if (w.rfind("1:", 0) == 0 && w.rfind("1:Gerando Placa", 0) != 0)
            stages.push_back(w.substr(2));
    EXPECT_EQ(stages, (std::vector<std::string>{
                          "Carregando Modelo Gabarito", "Solicitando lista de Tratamentos.",
                          "Realizando Plantio Manual.", "Solicitando lista de Placas.",
                          "Relacionando Trat x Poco.", "Gravando Lotes de Plantio.",
                          "Gravando Sub-Lotes de Plantio.", "Coleta Manual", "Iniciando Coleta."}));
    // The exact level-2 texts are matched, including the space after the colon in the first one.
    EXPECT_NE(std::find(waits.begin(), waits.end(), "2: Gerando Plantio Manual (10/10)"), waits.end());
    EXPECT_NE(std::find(waits.begin(), waits.end(), "2:Gerando Coleta Manual(1/10)"), waits.end());
}

// Each refusal must leave the project untouched. Plates, status, the screen and the session lock
// are all checked.
TEST_F(PlatesTest, ManualGenerationRefusals) {
    struct TCase {
        const char* name;
        int gabarito;
        int treatments;
        bool lot;
        std::string message;
    };
    const std::vector<TCase> cases = {
        {"template without treatment wells", 3, 5, false,
         "O Modelo de Gabarito do projeto não tem poços de tratamento."},
        {"no treatments", 2, 0, false, "Importe os tratamentos antes de gerar os dados da placa de coleta."},
        {"a planting lot already there", 2, 5, true,
         "O Projeto já tem lotes de plantio.\r\nNão é possível gerar a coleta manual das placas."},
    };
    // Each case uses its own project id (41, 42, 43), so no rows from an earlier case can affect a
    // later one.
    int64_t id = 40;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // Template 3 is the one without treatment wells; template 2 is the one the successful
        // Manual tests use.
        Project(id, "M", "M", 1, std::nullopt, c.gabarito);
        if (c.treatments)
            Treatments(id, c.treatments);
        if (c.lot)
            Exec("INSERT INTO lote_plantio (id_genotipagem, id_lote, nome) VALUES (" + std::to_string(id) +
                 ", 1, 'LOTE')");
        // Gerar returns true even when the operation is refused; the outcome is read from
        // ended->End.
        ASSERT_TRUE(Gerar());
        EXPECT_EQ(ended->End, ceRefused);
        EXPECT_EQ(Shown(), c.message);
        EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa WHERE id_genotipagem = " + std::to_string(id)),
                  0);
        EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = " + std::to_string(id)), "1");
        EXPECT_EQ(enables, (std::vector<bool>{false, true}));
        EXPECT_TRUE(OtherAcquires(id));
    }
}

// A failing insert between plates (of a plate) and inside a plate (of a well), planted as triggers: the
// committed plates stay whole, the failed one leaves nothing, the project is free at once, and the next
// run completes the numbering.
TEST_F(PlatesTest, AnInterruptedGenerationLeavesWholePlatesAndContinues) {
    // Plants a trigger that makes matching inserts fail. PostgreSQL needs a trigger function plus
    // a trigger, while SQLite tests the condition in the trigger's WHEN and aborts with RAISE.
    // Both are named recusa so allow can remove them.
    auto refuse = [&](const std::string& table, const std::string& condition) {
        if (UsePostgres()) {
            Exec("CREATE OR REPLACE FUNCTION recusa() RETURNS trigger AS $$ BEGIN IF " + condition +
                 " THEN RAISE EXCEPTION 'recusado'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            Exec("CREATE TRIGGER recusa BEFORE INSERT ON " + table +
                 " FOR EACH ROW EXECUTE FUNCTION recusa()");
        } else {
            Exec("CREATE TRIGGER recusa BEFORE INSERT ON " + table + " WHEN " + condition +
                 " BEGIN SELECT RAISE(ABORT, 'recusado'); END");
        }
    };
    auto allow = [&](const std::string& table) {
        // SQLite's DROP TRIGGER takes no table, while PostgreSQL requires ON table.
        Exec(UsePostgres() ? "DROP TRIGGER recusa ON " + table : std::string("DROP TRIGGER recusa"));
    };
    // The LEFT OUTER JOIN lists a plate even with no wells, as count 0. A plate committed without
    // its wells would therefore show up here.
    auto wells = [&] {
        return Rows(
            "SELECT p.id_placa, count(w.poco) FROM genotip_placa p LEFT OUTER JOIN genotip_placa_poco w "
            "ON (w.id_genotipagem = p.id_genotipagem AND w.id_placa = p.id_placa) WHERE p.id_genotipagem = "
            "50 GROUP BY p.id_placa ORDER BY p.id_placa");
    };
    // Project 50 is Relacional at status 1 with four plates numbered from 1.
    Project(50, "INT", "R", 1, 4, 1, 1, 2);

    // The insert of plate 2 fails, so only plate 1 can be complete.
    refuse("genotip_placa", "NEW.id_placa = 2");
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(ended->End, ceSQLError);
    // Step names the statement that failed. The shown message starts with it and carries the
    // trigger's error text.
    EXPECT_EQ(ended->Step, "iplaca.0");
    EXPECT_EQ(Shown().rfind("sql error iplaca.0:", 0), 0u) << Shown();
    EXPECT_NE(Shown().find("recusado"), std::string::npos) << Shown();
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(OtherAcquires(50));
    EXPECT_EQ(wells(), "1,96");
    // The status stays 1 because the run did not finish.
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 50"), "1");
    allow("genotip_placa");

    // This run adds plate 2 whole, then fails at well E7 of plate 3.
    refuse("genotip_placa_poco", "NEW.id_placa = 3 AND NEW.poco = 'E7'");
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(ended->End, ceSQLError);
    EXPECT_EQ(ended->Step, "ipc.0.52");
    EXPECT_TRUE(OtherAcquires(50));
    // Plate 3's row goes back together with the wells already inserted for it.
    EXPECT_EQ(wells(), "1,96;2,96") << "no plate 3 without its wells";
    allow("genotip_placa_poco");

    // The third run adds only plates 3 and 4 and then marks the project generated.
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_EQ(wells(), "1,96;2,96;3,96;4,96");
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 50"), "2");
}

// The check before an operation compares the project as the screen holds it with the database and
// stops on any difference.
TEST_F(PlatesTest, AnotherSessionChangingTheProjectStopsTheOperation) {
    Project(60, "OUT", "R", 1, 2, 1);
    // The database says 2 while the screen still holds status 1.
    Exec("UPDATE genotipagem SET status = 2 WHERE id = 60");
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(ended->End, ceStatusChanged);
    EXPECT_EQ(Shown(), "Outra sessão atualizou os dados do Projeto.");
    EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa WHERE id_genotipagem = 60"), 0);
    EXPECT_TRUE(OtherAcquires(60));

    // The plate total counts as well; a deleted project too.
    Exec("UPDATE genotipagem SET status = 1, total_placa = 9 WHERE id = 60");
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(ended->End, ceStatusChanged);
    // A project row that no longer exists also counts as a change.
    Exec("DELETE FROM genotipagem WHERE id = 60");
    ASSERT_TRUE(Gerar());
    EXPECT_EQ(ended->End, ceStatusChanged);
}

// Deletion after a Manual generation removes the plates, their wells, the manual planting and its
// lot and sub-lot. It sets status 1 and total 0, while the treatments are kept.
TEST_F(PlatesTest, DeletionRemovesPlatesAndTheManualPlanting) {
    Project(70, "DEL", "M", 1, std::nullopt, 2);
    Treatments(70, 10);
    ASSERT_TRUE(Gerar());
    ASSERT_EQ(ended->End, ceSuccess) << ended->Message;
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_EQ(Shown(), "Placas de Coleta excluído com sucesso.");
    for (const char* table :
         {"genotip_placa_poco", "genotip_placa", "plantio", "slote_plantio", "lote_plantio"})
        EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + table + " WHERE id_genotipagem = 70"), 0)
            << table;
    EXPECT_EQ(Rows("SELECT status, total_placa FROM genotipagem WHERE id = 70"), "1,0");
    EXPECT_EQ(work.Projeto.Status, 1);
    EXPECT_EQ(Count("SELECT count(*) FROM tratamento WHERE id_genotipagem = 70"), 10) << "treatments stay";

    // A Relacional project keeps its plate total; one still at status 0 stays at 0.
    Project(71, "REL", "R", 2, 1, 1);
    ASSERT_TRUE(Gerar());
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(Rows("SELECT status, total_placa FROM genotipagem WHERE id = 71"), "1,1");
    Project(72, "ZER", "R", 0, 1, 1);
    ASSERT_TRUE(Gerar());
    // The status is set to 0 in both the database and the screen, so the check sees no change.
    // Deletion then keeps status 0 while still removing the plates.
    Exec("UPDATE genotipagem SET status = 0 WHERE id = 72");
    work.Projeto.Status = 0;
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(ended->End, ceSuccess);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 72"), "0");
    EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa WHERE id_genotipagem = 72"), 0);
}

// The production order's plates of a Chipper project are protected by their key: the deletion fails
// and leaves everything as it was.
TEST_F(PlatesTest, ChipperPlatesOfAProductionOrderAreNotDeleted) {
    // A Chipper project at status 3 with one generated plate of 96 wells.
    Project(80, "CHP", "C", 1, 1, 1);
    ASSERT_TRUE(Gerar());
    Exec("UPDATE genotipagem SET status = 3 WHERE id = 80");
    work.Projeto.Status = 3;
    // A genotip_placa_chipper row for plate 1 makes deleting that plate fail. The whole deletion
    // is then rolled back: the wells and status 3 remain, and the project is released.
    Exec("INSERT INTO genotip_placa_chipper (id_genotipagem, id_placa, placa_smt) VALUES (80, 1, 'SMT1')");
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(ended->End, ceSQLError);
    EXPECT_EQ(ended->Step, "del.pl");
    EXPECT_EQ(Count("SELECT count(*) FROM genotip_placa_poco WHERE id_genotipagem = 80"), 96);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 80"), "3");
    EXPECT_TRUE(OtherAcquires(80));
}
