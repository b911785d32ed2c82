// What a merge-order reply means for its package, the project's merge status, and the texts of the
// calls that cannot be made.

#include "chipper/UTTavrin_JSON.h"
#include "chipper/merge/UTTavrin_MergeOrder.h"
#include "chipper/merge/UTTavrin_Selected_Seed.h"
#include "chipper/merge/UXMergeOrderRun.h"
#include "foundation/UCp1252.h"
#include "sql/UXSQL.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Thrown runs f and returns the message of any std::exception it throws, converted from
// Windows-1252 to UTF-8 so the expected texts can be written as plain UTF-8 literals. It returns
// "nothing" when f returns normally, so a call that fails to throw shows up as a readable
// mismatch.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return Cp1252ToUtf8(e.what());
    }
    return "nothing";
}

// The table pins down how a create reply is read. A false success whose only error says the order
// is "duplicada" still counts as answered with status 1. A reason of "Unknown Error" is answered
// but gets status 0. A non-list "error", a non-boolean success or an empty reply all give answered
// false and a bare "Erro: ".
TEST(MergeOrderReply, CreateRepliesTable) {
    struct Case {
        std::string reply;
        bool answered;
        int status;
        std::string message;
    } cases[] = {
        {R"({"success": true, "reason": ""})", true, 1, "Dados transmitido com sucesso (Create)."},
        {R"({"success": false, "reason": "", "data": {"error": ["Ordem de Merge [5] duplicada."]}})", true, 1,
         "Dados transmitido com sucesso (Create)."},
        {R"({"success": false, "reason": "x", "data": {"error": ["Pacote recusado", "outro"]}})", false, 0,
         "Erro: Pacote recusado"},
        {R"({"success": false, "reason": "Unknown Error"})", true, 0,
         "Erro Desconhecido, entre em contato com a EQUIPE TI/WDX."},
        {R"({"success": false, "data": {"error": "não é lista"}})", false, 0, "Erro: "},
        {R"({"success": "true"})", false, 0, "Erro: "},
        {"", false, 0, "Erro: "},
    };
    TXTavrin_MergeOrder order;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TStructMergeOrder p;
        // The empty reply does not parse, so Indented turns it into an empty text before
        // InterpretCreate sees it.
        p.ReplyText = TTavrin_JSON::Indented(c.reply); // as the post keeps it
        order.InterpretCreate(p);
        EXPECT_EQ(p.Answered, c.answered);
        EXPECT_EQ(p.Status, c.status);
        EXPECT_EQ(Cp1252ToUtf8(p.Message), c.message);
    }
}

TEST(MergeOrderReply, ResultRepliesTable) {
    // The echo lists two seeds: one with situation 1 in lower case and one with situation 0 in
    // upper case. The per-case checks below expect exactly one well, in upper case, which pins
    // down both the situation filter and the case rule.
    const std::string echo =
        R"("merge_order": {"project_number": "PRJ01", "package_id": 101.0, "merge_list_data": [
        {"situation": 1, "plate_id": "smt1", "micro_plate_id": "prj01001", "well": "a1"},
        {"situation": 0, "plate_id": "SMT1", "micro_plate_id": "PRJ01001", "well": "A2"}]})";
    struct Case {
        std::string reply;
        bool answered;
        int status;
        std::string message;
    } cases[] = {
        {R"({"success": true, "data": {"merge_order_status": "FINISHED_OK", )" + echo + "}}", true, 4, ""},
        {R"({"success": true, "data": {"merge_order_status": "FINISHED_NOK", )" + echo + "}}", true, 3, ""},
        {R"({"success": true, "data": {"merge_order_status": "RUNNING", )" + echo + "}}", false, 1,
         "Status do pacote: RUNNING"},
        {R"({"success": false, "reason": "Ordem não encontrada."})", false, 1, "Erro: Ordem não encontrada."},
        {R"({"success": true, "data": {"merge_order_status": "FINISHED_OK", "merge_order": {"project_number":
          "PRJ01", "package_id": 102}}})",
         false, 1,
         "Erro: Conferência dos dados do pacote não confere. [ENTRE EM CONTATO COM O ADMIN DO SISTEMA "
         "(TI)]."},
        {R"({"success": true})", false, 1, "Status do pacote: "},
    };
    TXTavrin_MergeOrder order;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // ProjectCode and Barcode match the echo's project_number and package_id, where 101.0 is
        // accepted as 101. The case with package_id 102 fails this comparison, gets the "não
        // confere" message and leaves Status at 1.
        TStructMergeOrder p;
        p.ProjectCode = "PRJ01";
        p.Barcode = 101;
        // Status starts at 1 so the table shows which replies change it: FINISHED_OK sets 4 and
        // FINISHED_NOK sets 3, while any other status text leaves it at 1.
        p.Status = 1;
        p.ReplyText = TTavrin_JSON::Indented(c.reply); // as the post keeps it
        order.InterpretResult(p);
        EXPECT_EQ(p.Answered, c.answered);
        EXPECT_EQ(p.Status, c.status);
        EXPECT_EQ(Cp1252ToUtf8(p.Message), c.message);
        if (c.answered) {
            // Only the seeds taken, in upper case.
            ASSERT_EQ(p.Wells.size(), 1u);
            EXPECT_EQ(p.Wells[0].MicroPlateId + "|" + p.Wells[0].Well + "|" + p.Wells[0].PlateId,
                      "PRJ01001|A1|SMT1");
            EXPECT_EQ(p.Wells[0].Status, 1);
        }
    }
}

// Minimum package status to merge status: 0→0, 1→1, and both 3 and 4 give 5.
TEST(MergeOrderReply, MergeStatusFollowsTheSmallestPackageStatus) {
    const std::pair<int64_t, int> table[] = {{0, 0}, {1, 1}, {3, 5}, {4, 5}};
    for (const auto& [minimum, status] : table)
        EXPECT_EQ(TXMergeOrderRun::MergeStatus(minimum), status) << minimum;
}

// Each call is refused with its own text. A fresh order has no packages, which is why Package
// reports a limit of -1 and SmtsParams rejects even index 0.
TEST(MergeOrderReply, CallsThatCannotBeMadeSayWhy) {
    TXTavrin_MergeOrder order;
    TXSQL sql;
    order.Operation = "OUTRA";
    EXPECT_EQ(Thrown([&] { order.PackagesParams(sql); }), "Propriedade [Operation] não definido.");
    EXPECT_EQ(Thrown([&] { order.SmtsParams(sql, 0); }), "[SQLFindSmts] valor de pPcte fora da faixa.");
    EXPECT_EQ(Thrown([&] { order.Package(2); }),
              "Índice do pacote fora da Faixa. Limite: [-1] / Referenciado [2].");
    TXTavrin_Selected_Seed reader;
    EXPECT_EQ(Thrown([&] { reader.SQLCheckPlaca(nullptr, "mpl.0", 0, 1); }),
              "Session não informado no método [SQLCheckPlaca]");
    EXPECT_EQ(Thrown([&] { reader.SQLCheckEnvelope(nullptr, "menv.0", 0, 1); }),
              "Session não informado no método [SQLCheckEnvelope]");

    // FileNameFor puts PackageId, padded to 12 digits, before the extension: 123 becomes
    // 000000000123.
    TStructMergeOrder p;
    p.PackageId = 123;
    order.OutputFile = "/tmp/Pasta/000010_MERGE_CREATE_PRJ01_.JSON";
    EXPECT_EQ(order.FileNameFor(p), "/tmp/Pasta/000010_MERGE_CREATE_PRJ01_000000000123.JSON");
}

} // namespace
