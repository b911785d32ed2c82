// The REST client against the real production-server stand-in over HTTP: transport outcomes, the wait
// line, the token, and the production order's create and results.

#include "UChipperTest.h"
#include "chipper/UTTavrin_JSON.h"
#include "chipper/UTTavrin_Production_Create.h"
#include "chipper/UTTavrin_Production_Result.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "support/UDataServerProcess.h"
#include "support/UPeerProcess.h"
#include "support/UProdServerProcess.h"
#include "support/UWaitFor.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

class ChipperCommTest : public testing::Test {
protected:
    // The process is created once for the suite rather than per test; the per-test state is
    // cleared by the reset in SetUp instead.
    static void SetUpTestSuite() { sServer = new ProdServerProcess(); }
    static void TearDownTestSuite() {
        delete sServer;
        // Nulling the pointer keeps S() from reaching a deleted process if the suite is set up
        // again.
        sServer = nullptr;
    }
    // value("success", false) yields false when the reset reply has no "success" key, so a missing
    // key also aborts the test here.
    void SetUp() override { ASSERT_TRUE(S().Admin("reset").value("success", false)); }
    // Valid only between SetUpTestSuite and TearDownTestSuite; it dereferences the shared pointer
    // without a check.
    static ProdServerProcess& S() { return *sServer; }

    static void Prepare(TTavrin_Comm& comm) {
        comm.BaseURL = S().BaseURL();
        comm.SetTokenParts(ProdServerProcess::Prefix, ProdServerProcess::Suffix);
    }
    // A results reply the stand-in sends as it is.
    static void ScriptResults(const json& body) {
        // Scripts only the results endpoint, which is the one every test in this file posts to.
        S().Script("/production_order/results", {{"kind", "reply"}, {"body", body}});
    }

    static ProdServerProcess* sServer;
};
ProdServerProcess* ChipperCommTest::sServer = nullptr;

// Runs RequestResults once per transport outcome and checks the Ok flag, the texts left on the
// client, and that the wait panel's lines are restored.
TEST_F(ChipperCommTest, PostOutcomesAndTheWaitLine) {
    struct Case {
        const char* name;
        json script;          // null: none
        std::string base;     // "" = the stand-in
        const char* errClass; // "" = Ok
        const char* errText;
        // The default cap is 32u << 20 = 33,554,432 bytes; only the "reply too large" case lowers
        // it, to 40.
        size_t maxReply = 32u << 20;
        // The default of 120000 ms is two minutes; "too slow" lowers it to 1500 ms against a 5000
        // ms scripted delay, so the transfer times out first.
        long timeoutMs = 120000;
    } cases[] = {
        {"ok", nullptr, "", "", ""},
        {"HTTP 500", {{"kind", "http_status"}, {"status", 500}}, "", "EHTTPStatus", "HTTP 500"},
        {"redirect not followed", {{"kind", "http_status"}, {"status", 302}}, "", "EHTTPStatus", "HTTP 302"},
        {"not JSON", {{"kind", "not_json"}}, "", "EJSONParse", "JSON"},
        {"empty body", {{"kind", "empty"}}, "", "EJSONParse", "JSON"},
        {"too slow", {{"kind", "delay"}, {"delay_ms", 5000}}, "", "ECurlError", "imed out", 32u << 20, 1500},
        {"refused port", nullptr, "http://127.0.0.1:" + std::to_string(FreePort()), "ECurlError",
         "127.0.0.1"},
        {"not http", nullptr, "ftp://127.0.0.1:" + std::to_string(FreePort()), "ECurlError", "ftp"},
        {"reply too large", nullptr, "", "EReplyTooLarge", "maior que 40 bytes", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.script.is_null())
            S().Script("/production_order/results", c.script);
        TTavrin_Comm comm;
        Prepare(comm);
        if (!c.base.empty())
            comm.BaseURL = c.base;
        comm.TotalTimeoutMs = c.timeoutMs;
        comm.MaxReplyBytes = c.maxReply;
        RecordingWait wait;
        comm.Wait = &wait;
        // Seeding both texts with "old" shows that the post rewrites them; on failure ReplyText
        // must come back empty, not stale.
        comm.RequestText = comm.ReplyText = "old";
        const bool ok = comm.RequestResults(123);
        // A case expects success exactly when errClass is the empty string, which is tested by its
        // first character being the terminator.
        EXPECT_EQ(ok, *c.errClass == 0);
        EXPECT_EQ(comm.Ok, ok);
        // At least two progress texts are needed: the opening "Comunicando..." line that is
        // checked next, and at least one later one.
        ASSERT_GE(wait.Progress.size(), 2u);
        EXPECT_EQ(wait.Progress.front(), "Comunicando com Servidor API/REST.");
        // RecordingWait starts with "Etapa" and "Progresso anterior", so equality after the call
        // means the post put back the lines it overwrote.
        EXPECT_EQ(wait.Lines[2], "Progresso anterior") << "the line is put back";
        EXPECT_EQ(wait.Lines[1], "Etapa");
        if (ok) {
            EXPECT_EQ(comm.ErrorText, "");
            // The sequence is posted as a floating number, so 123 appears as 123.0 in the request
            // body.
            EXPECT_NE(comm.RequestText.find("\"production_order_sequence\": 123.0"), std::string::npos)
                << comm.RequestText;
            EXPECT_NE(comm.ReplyText.find("n\\u00e3o encontrada"), std::string::npos) << comm.ReplyText;
        } else {
            EXPECT_EQ(comm.ReplyText, "");
            // rfind with position 0 succeeds only at the start, so this checks that "Erro: " is a
            // prefix.
            EXPECT_EQ(comm.ErrorText.rfind("Erro: ", 0), 0u) << comm.ErrorText;
            const std::string tail = std::string("( Class : ") + c.errClass + ").";
            // The min keeps substr in range when the text is shorter than the tail; for example,
            // an empty ErrorText gives substr(0), which compares unequal instead of throwing.
            EXPECT_EQ(
                comm.ErrorText.substr(comm.ErrorText.size() - std::min(comm.ErrorText.size(), tail.size())),
                tail)
                << comm.ErrorText;
            EXPECT_NE(comm.ErrorText.find(c.errText), std::string::npos) << comm.ErrorText;
        }
    }
    // A double slash from an address stored with a trailing "/" is posted as it stands.
    TTavrin_Comm comm;
    Prepare(comm);
    // With a trailing "/", ResultsURL joins the parts without trimming, giving ".../" +
    // "/production_order/results".
    comm.BaseURL += "/";
    EXPECT_EQ(comm.ResultsURL(), S().BaseURL() + "//production_order/results");
    // PostMerge with the method "DELETE" returns false and names that method in ErrorText.
    EXPECT_FALSE(comm.PostMerge("DELETE", "{}"));
    EXPECT_NE(comm.ErrorText.find("DELETE"), std::string::npos);
}

// A 10 ms timer ticks while a post is delayed 600 ms; about 60 ticks fit, and more than 5 proves
// the event loop kept running. On tick 3 the same client is re-entered.
TEST_F(ChipperCommTest, EventLoopRunsAndThePostIsNotReentered) {
    S().Script("/production_order/results", {{"kind", "delay"}, {"delay_ms", 600}});
    TTavrin_Comm comm;
    Prepare(comm);
    int ticks = 0;
    bool nestedOk = true;
    std::string nestedError;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            // This nested call runs from inside the event loop that the outer RequestResults keeps
            // spinning, while the outer post is still pending.
            nestedOk = comm.RequestResults(5);
            nestedError = comm.ErrorText;
        }
    });
    timer.start();
    const bool ok = comm.RequestResults(5);
    timer.stop();
    EXPECT_TRUE(ok) << comm.ErrorText;
    EXPECT_GT(ticks, 5) << "timers (data-server keep-alives) still run during the post";
    EXPECT_FALSE(nestedOk);
    // ErrorText is in Windows-1252 encoding, so the UTF-8 literal is converted before searching.
    EXPECT_NE(nestedError.find(Utf8ToCp1252("já em andamento")), std::string::npos) << nestedError;
    int sent = 0;
    // Counts the logged requests for sequence 5; exactly one means only the outer call reached the
    // server.
    for (const json& e : S().Log())
        sent +=
            e["request"].get<std::string>().find("\"production_order_sequence\": 5.0") != std::string::npos;
    EXPECT_EQ(sent, 1) << "the refused nested call sent nothing";
}

// With 50 ms keep-alives, a 400 ms idle limit and a 1.5 s post, the data connection would fall
// idle almost four times over if its keep-alives went unanswered during the wait.
TEST_F(ChipperCommTest, TheDataServerConnectionLivesThroughASlowPost) {
    // The server drops a connection that stays silent for 400 ms; the post below takes 1.5 s.
    DataServerOptions o;
    o.keepAliveMs = 50;
    o.idleTimeoutMs = 400;
    DataServerProcess data(o);
    TXTCPClientPack pack;
    pack.IP = "127.0.0.1";
    pack.Port = data.Port();
    int ids = 0, disconnects = 0;
    pack.OnIDReceived = [&] { ++ids; };
    pack.OnDisconnect = [&] { ++disconnects; };
    pack.Activate(-1);
    // Waiting for the first ID ensures the data-server connection is up before the slow post
    // starts.
    ASSERT_TRUE(WaitFor([&] { return ids == 1; }));

    S().Script("/production_order/results", {{"kind", "delay"}, {"delay_ms", 1500}});
    TTavrin_Comm comm;
    Prepare(comm);
    EXPECT_TRUE(comm.RequestResults(1)) << comm.ErrorText;
    EXPECT_TRUE(pack.Connected());
    EXPECT_EQ(disconnects, 0) << "the keep-alives were answered while the post waited";
    pack.Deactivate();
}

// A token refused by the server still comes back as a normal JSON reply, so the post succeeds and
// the refusal is read from "reason"; each token is tried twice on the same client.
TEST_F(ChipperCommTest, TokenAcceptedAndRefused) {
    struct Case {
        std::string prefix, suffix;
        const char* reason;
    } cases[] = {
        {ProdServerProcess::Prefix, ProdServerProcess::Suffix, "não encontrada"},
        {ProdServerProcess::Prefix, "other", "Token inválido"},
        {"", "", "Token inválido"},
    };
    TTavrin_Comm comm;
    Prepare(comm);
    for (const auto& c : cases) {
        // SetTokenParts on the same client replaces the parts from the previous case; the empty
        // pair is also refused.
        comm.SetTokenParts(c.prefix, c.suffix);
        for (int twice = 0; twice < 2; ++twice) {
            ASSERT_TRUE(comm.RequestResults(8)) << comm.ErrorText;
            json reply;
            ASSERT_TRUE(TTavrin_JSON::Parse(comm.ReplyText, reply));
            EXPECT_NE(TTavrin_JSON::Text(reply, "reason").find(Utf8ToCp1252(c.reason)), std::string::npos)
                << c.suffix << ": " << comm.ReplyText;
        }
    }
}

TEST_F(ChipperCommTest, ProductionOrderCreateAndResults) {
    TXScriptedDialogs dialogs;
    // The scope routes dialogs to the scripted service, so the text ShowSummary shows can be read
    // back below.
    TXDialogServiceScope scope(dialogs);
    S().Admin("plates", {{"production_order_sequence", 77}, {"plate_names", {"PRJ/001", "PRJ/002"}}});
    TXTavrin_Production_Create order;
    order.SetSequence(77);
    order.SetProjectNumber("PRJ/");
    order.SetProductionType("PAN");
    order.SetPlateType(96);
    order.SetBaseURL(S().BaseURL());
    order.SetTokenParts(ProdServerProcess::Prefix, ProdServerProcess::Suffix);
    std::vector<std::vector<TXVariant>> bags;
    // There are 100 seed bags, 202400000001 to 202400000100, one per position in the results.
    for (int i = 1; i <= 100; ++i)
        bags.push_back({TXVariant::FromInt64(202400000000 + i)});
    order.LoadSeedBags(*Rows({"ncc"}, bags));
    order.LoadControls(
        *Rows({"poco", "info_controle"}, {{TXVariant::FromString("A1"), TXVariant::FromString("C1")},
                                          {TXVariant::FromString("B1"), TXVariant::FromString("")}}));
    std::string err;
    ASSERT_TRUE(order.Send(err)) << err;
    EXPECT_TRUE(order.CheckReply(err)) << order.Comm.ReplyText;
    // What reached the server is the message, slashes plain.
    const json logged = json::parse(S().Log().back()["request"].get<std::string>());
    EXPECT_EQ(logged, order.Message);
    EXPECT_EQ(logged["project_number"], "PRJ/");
    EXPECT_NE(order.Comm.RequestText.find("\"PRJ/\""), std::string::npos);

    TXTavrin_Production_Result result;
    RecordingWait wait;
    result.SetBaseURL(S().BaseURL());
    result.SetWait(&wait);
    result.SetTokenParts(ProdServerProcess::Prefix, ProdServerProcess::Suffix);
    ASSERT_TRUE(result.Request(77, err)) << err;
    EXPECT_FALSE(result.CheckReply(err));
    EXPECT_EQ(err,
              Utf8ToCp1252(
                  "O Projeto ainda não iniciou a Amostragem das Sementes (Máquina A/B) (Status [CREATED])."));
    ASSERT_TRUE(result.Request(77, err));
    EXPECT_TRUE(result.CheckReply(err));
    EXPECT_EQ(result.StatusIndex(), 2);
    ASSERT_TRUE(result.Request(77, err));
    EXPECT_TRUE(result.CheckReply(err));
    EXPECT_EQ(result.StatusIndex(), 5);
    result.BuildPlates();
    // The 100 positions split as 94 on the first plate (96 wells less the two control wells A1 and
    // B1, which are absent) and 6 on the second.
    ASSERT_EQ(result.PlateCount(), 2);
    EXPECT_EQ(result.PositionCount(), 100);
    TTavrin_Placa_Result& first = result.Plate(0);
    EXPECT_EQ(first.MicroPlateId, "PRJ/001");
    EXPECT_EQ(first.PlateId, "SMT000077001");
    EXPECT_EQ(first.WellCount(), 94);
    EXPECT_EQ(first.FindWell("A1"), nullptr);
    EXPECT_EQ(first.FindWell("B1"), nullptr);
    EXPECT_EQ(first.Well(0).Well, "C1");
    EXPECT_EQ(first.Notes, "");
    EXPECT_EQ(result.Plate(1).WellCount(), 6);
    // The final progress text reports positions over plates, here 100 / 2.
    EXPECT_EQ(wait.Progress.back(), Utf8ToCp1252("Conferência de Poço/Placa recebido (100 / 2)."));

    // Sampling has started: the server refuses the order again, and the reason reaches the user.
    ASSERT_TRUE(order.Send(err));
    EXPECT_FALSE(order.CheckReply(err));
    // rfind at position 0 checks that the reply prefix for PRODUCTION_CREATE starts the message.
    EXPECT_EQ(err.rfind("Retorno do Servidor Tavrin (PRODUCTION_CREATE): \r\n", 0), 0u);
    EXPECT_NE(err.find(Utf8ToCp1252("já iniciada")), std::string::npos) << err;

    // State 12 counts as imported and -1 as not found, giving the summary counts 1, 1 and 0
    // previously imported, out of 2 received.
    result.Plate(0).State = 12;
    result.Plate(1).State = -1;
    result.ShowSummary();
    EXPECT_EQ(dialogs.Texts(mtInformation),
              std::vector<std::string>{
                  Utf8ToCp1252("Resumo de Placas Coletadas (Maq. A/B):\r\nMicroPlacas Importadas: 1\r\n"
                               "MicroPlacas NÃO ENCONTADAS: 1\r\nMicroPlacas Importadas Anteriormente: 0"
                               "\r\nTotal de MicroPlacas Recebidas: 2")});
    // With two plates, index 2 throws out_of_range; the message gives the last valid index [1] and
    // the referenced one [2]. Rethrowing lets EXPECT_THROW see the type.
    EXPECT_THROW(
        {
            try {
                result.Plate(2);
            } catch (const std::exception& e) {
                EXPECT_EQ(e.what(), Utf8ToCp1252("Índice de referência da placa fora da Faixa. Limite: [1] / "
                                                 "Referenciado [2]."));
                throw;
            }
        },
        std::out_of_range);
    // Index 100 is past the last position, 99, yet returns an empty JSON object instead of
    // throwing.
    EXPECT_TRUE(result.Position(100).is_object());
    EXPECT_TRUE(result.Position(100).empty());

    result.SetBaseURL("");
    // An empty base URL makes Request fail with its own message before any post.
    EXPECT_FALSE(result.Request(77, err));
    EXPECT_EQ(err, Utf8ToCp1252("Caminho para o SERVIDOR não informado."));
}

// CheckReply accepts only a boolean true success with an object data holding a string status. The
// matching is case-sensitive, so "finished_ok" passes with index 0. The reason is trimmed, an
// empty reason gives the empty-reply message, and StatusIndex reads a string status even when
// success is the string "true".
TEST_F(ChipperCommTest, ResultsCheckReplyAndStatusIndex) {
    const std::string prefix = "Retorno do Servidor Tavrin (PRODUCTION_RESULT): \r\n";
    const std::string empty = prefix + "Mensagem de retorno Vazio (PRODUCTION_ORDER_RESULT).";
    struct Case {
        json reply;
        bool ok;
        std::string message;
        int index;
    } cases[] = {
        {json::parse(R"({"success":true,"data":{"production_order_status":"RUNNING"}})"), true, "", 2},
        {json::parse(R"({"success":true,"data":{"production_order_status":"FINISHED_NOK"}})"), true, "", 4},
        {json::parse(R"({"success":true,"data":{"production_order_status":"finished_ok"}})"), true, "", 0},
        {json::parse(R"({"success":true,"data":{"production_order_status":"CREATED"}})"), false,
         Utf8ToCp1252(
             "O Projeto ainda não iniciou a Amostragem das Sementes (Máquina A/B) (Status [CREATED])."),
         1},
        // Without data (or a status) there is nothing to record: an empty reply, not status 0.
        {json::parse(R"({"success":true})"), false, empty, 0},
        {json::parse(R"({"success":true,"data":[1]})"), false, empty, 0},
        {json::parse(R"({"success":true,"data":{"production_order_status":5}})"), false, empty, 0},
        {json::parse(R"({"success":false,"reason":""})"), false, empty, 0},
        {json::parse(R"({"success":false,"reason":"  parado  "})"), false, prefix + "parado", 0},
        {json::parse(R"({"success":"true","data":{"production_order_status":"RUNNING"}})"), false, empty, 2},
    };
    TXTavrin_Production_Result result;
    Prepare(result.Comm);
    for (const auto& c : cases) {
        ScriptResults(c.reply);
        std::string err;
        ASSERT_TRUE(result.Request(1, err)) << err;
        EXPECT_EQ(result.CheckReply(err), c.ok) << c.reply.dump();
        EXPECT_EQ(result.Ok, c.ok);
        EXPECT_EQ(result.LastMessage, c.message) << c.reply.dump();
        EXPECT_EQ(result.StatusIndex(), c.index) << c.reply.dump();
    }
}

// Builds plates from hand-made positions. Micro-plate and plate ids are trimmed, wells are
// upper-cased, and only a situation equal to the number 1 counts. Mismatched plate ids, duplicate
// wells, out-of-range fields, and subject ids returned twice ("7" and "007") each add a note to
// their plate instead of a well.
TEST_F(ChipperCommTest, BuildPlatesNotesAndChecksWhatWillBeStored) {
    const std::string longId(31, 'S');
    json positions = json::array({
        {{"situation", 1},
         {"micro_plate_id", " P1 "},
         {"plate_id", "SMT1 "},
         {"well", "a1"},
         {"subject_id", "11"},
         {"counter_per_package", 1}},
        {{"situation", 0},
         {"micro_plate_id", "P1"},
         {"plate_id", "SMT1"},
         {"well", "B1"},
         {"subject_id", "11"},
         {"counter_per_package", 2}},
        {{"situation", 1},
         {"micro_plate_id", "p1"},
         {"plate_id", "SMT2"},
         {"well", "C1"},
         {"subject_id", "11"},
         {"counter_per_package", 3}},
        {{"situation", 1},
         {"micro_plate_id", "P1"},
         {"plate_id", "SMT1"},
         {"well", "A1"},
         {"subject_id", "11"},
         {"counter_per_package", 4}},
        42,
        {{"situation", "1"},
         {"micro_plate_id", "P9"},
         {"plate_id", "S"},
         {"well", "A1"},
         {"subject_id", "1"},
         {"counter_per_package", 1}},
        {{"situation", 1},
         {"micro_plate_id", "P2"},
         {"plate_id", "SMT9"},
         {"well", "A1"},
         {"subject_id", "22"},
         {"counter_per_package", "3"}},
        {{"situation", 1},
         {"micro_plate_id", "P3"},
         {"plate_id", longId},
         {"well", "A1"},
         {"subject_id", "1234567890123"},
         {"counter_per_package", 100000}},
        {{"situation", 1},
         {"micro_plate_id", "P4"},
         {"plate_id", "SMT4"},
         {"well", "A1"},
         {"subject_id", "202300001234"},
         {"counter_per_package", 1}},
        {{"situation", 1},
         {"micro_plate_id", "P4"},
         {"plate_id", "SMT4"},
         {"well", "B1"},
         {"subject_id", "202400001234"},
         {"counter_per_package", 1}},
        {{"situation", 1},
         {"micro_plate_id", "P5"},
         {"plate_id", "SMT5"},
         {"well", "A1"},
         {"subject_id", "7"},
         {"counter_per_package", 1}},
        {{"situation", 1},
         {"micro_plate_id", "P5"},
         {"plate_id", "SMT5"},
         {"well", "B1"},
         {"subject_id", "007"},
         {"counter_per_package", 1}},
        {{"situation", 0},
         {"micro_plate_id", "P6"},
         {"plate_id", "SMT6"},
         {"well", "A1"},
         {"subject_id", "8"},
         {"counter_per_package", 1}},
    });
    ScriptResults(
        {{"success", true},
         {"data", {{"production_order_status", "FINISHED_OK"}, {"production_plate_position", positions}}}});
    TXTavrin_Production_Result result;
    Prepare(result.Comm);
    RecordingWait wait;
    result.SetWait(&wait);
    std::string err;
    ASSERT_TRUE(result.Request(1, err)) << err;
    ASSERT_TRUE(result.CheckReply(err)) << err;
    result.BuildPlates();

    // The five plates are P1 to P5: P9 has the string situation "1", and P6 has situation 0.
    ASSERT_EQ(result.PlateCount(), 5);
    TTavrin_Placa_Result& p1 = result.Plate(0);
    EXPECT_EQ(p1.MicroPlateId, "P1");
    EXPECT_EQ(p1.PlateId, "SMT1");
    ASSERT_EQ(p1.WellCount(), 1);
    EXPECT_EQ(p1.Well(0).Well, "A1");
    // Counter stays 1 because the later duplicate A1, with counter 4, is only noted.
    EXPECT_EQ(p1.Well(0).Counter, 1);
    EXPECT_EQ(p1.Notes,
              "Micro-Placa [p1] / Placa SMT esperado [SMT1] / Encontrado [SMT2] para o poco [C1]\r\n"
              "MicroPlate_ID: P1;Plate_ID: SMT1;Well(DUPLICADO): A1");
    EXPECT_EQ(result.FindPlate("P9"), nullptr) << "a situation that is not the number 1 is skipped";
    EXPECT_EQ(result.Plate(1).Notes,
              "Erro; MICROPLACA [P2] / POCO [A1] - COUNTER_PER_PACKAGE [0] fora da faixa (1 a 99999).");
    const std::string& p3 = result.Plate(2).Notes;
    EXPECT_NE(p3.find("PLACA SMT [" + longId + "] com mais de 30 caracteres"), std::string::npos) << p3;
    EXPECT_NE(p3.find("SUBJECT_ID [1234567890123]"), std::string::npos) << p3;
    EXPECT_NE(p3.find("COUNTER_PER_PACKAGE [100000]"), std::string::npos) << p3;
    EXPECT_NE(result.Plate(3).Notes.find(Utf8ToCp1252("CÓDIGO DE MATERIAL [123400001]")), std::string::npos)
        << result.Plate(3).Notes;
    EXPECT_NE(result.Plate(4).Notes.find(Utf8ToCp1252("já retornada em MICROPLACA [P5] / POCO [A1]")),
              std::string::npos)
        << result.Plate(4).Notes;
    // The progress text gives 12 positions, the 13 entries less the bare 42, over 5 plates;
    // PositionCount still counts all 13, and Position(4) returns the 42 as it was.
    EXPECT_EQ(wait.Progress.back(), Utf8ToCp1252("Conferência de Poço/Placa recebido (12 / 5)."));
    EXPECT_EQ(result.PositionCount(), 13);
    EXPECT_EQ(result.Position(4), json(42));
}

} // namespace
