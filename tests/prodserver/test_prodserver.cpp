// The production-server stand-in over real HTTP: token check, request contract, the simulated machines,
// robustness, state file and options.

#include "chipper/UTTavrin_API_Sec.h"
#include "support/UProdServerProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using json = nlohmann::json;

namespace {

// A token and its proof for the test's prefix and suffix.
json Signed(json request, const std::string& prefix = ProdServerProcess::Prefix,
            const std::string& suffix = ProdServerProcess::Suffix) {
    // A single static instance supplies the token for every request. The atoken is derived from
    // prefix, token and suffix, and the defaults match the shared server's options, so requests
    // pass the check.
    static const TTavrin_API_Sec sec;
    request["token"] = sec.Token();
    request["atoken"] = TTavrin_API_Sec::ATokenOf(prefix, sec.Token(), suffix);
    return request;
}

// Bag numbers count up from 202400000001, so 3 bags give ...001, ...002 and ...003. The sequence
// goes out as an integer.
json CreateRequest(int64_t seq, int bags, json controls = json::array()) {
    json bagList = json::array();
    for (int i = 0; i < bags; ++i)
        bagList.push_back(std::to_string(202400000000 + i + 1));
    return Signed(json{{"production_order_sequence", seq},
                       {"project_number", "PRJ"},
                       {"production_type", "PACKAGE"},
                       {"plate_type", 96},
                       {"seed_bag_number_list", bagList},
                       {"control_list", controls}});
}

// The sequence is sent as a double, for example 31.0. Create refuses 1.5, so only whole values are
// taken.
json ResultsRequest(int64_t seq) {
    return Signed(json{{"production_order_sequence", double(seq)}});
}

// Builds one merge order that takes wells B1 and C1 of plate PRJ001 into destination PACKAGE-2.
json MergeRequest(int64_t seq) {
    return Signed(
        json{{"merge_order",
              json::array({json{{"merge_order_sequence", double(seq)},
                                {"package_id", 5550001.0},
                                {"package_position_destination", "PACKAGE-2"},
                                {"project_number", "PRJ"},
                                {"printed_package_number", "LINHAGEM X/1"},
                                {"merge_list_data",
                                 json::array({json{{"micro_plate_id", "PRJ001"}, {"well", "B1"}},
                                              json{{"micro_plate_id", "PRJ001"}, {"well", "C1"}}})}}})}});
}

class ProdServerTest : public testing::Test {
protected:
    // One process serves the whole suite. The 65536-byte body limit is what makes a 70000-byte
    // body get status 413 below.
    static void SetUpTestSuite() { sServer = new ProdServerProcess({"--max-body", "65536"}); }
    static void TearDownTestSuite() {
        // Stop returns the process exit code, and 0 is expected after SIGTERM.
        EXPECT_EQ(sServer->Stop(), 0) << "SIGTERM ends the stand-in cleanly";
        delete sServer;
    }
    // Each test starts from an empty server, so orders, scripts and the log do not carry over
    // between tests. ASSERT stops the test if the reset fails.
    void SetUp() override { ASSERT_TRUE(S().Admin("reset").value("success", false)); }
    static ProdServerProcess& S() { return *sServer; }
    static json Call(const std::string& path, const json& body) { return S().Post(path, body); }

    static ProdServerProcess* sServer;
};
ProdServerProcess* ProdServerTest::sServer = nullptr;

TEST_F(ProdServerTest, TokenIsCheckedAndMayBeReused) {
    const TTavrin_API_Sec sec;
    const std::string good =
        TTavrin_API_Sec::ATokenOf(ProdServerProcess::Prefix, sec.Token(), ProdServerProcess::Suffix);
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::string upper = good;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        // Acceptance is tested as *c.reason == 0, so an empty reason means the request must
        // succeed.
        const char* reason; // "" = accepted
    } cases[] = {
        {"right atoken", [&](json& r) { r["token"] = sec.Token(), r["atoken"] = good; }, ""},
        {"same token again", [&](json& r) { r["token"] = sec.Token(), r["atoken"] = good; }, ""},
        {"upper-case atoken", [&](json& r) { r["token"] = sec.Token(), r["atoken"] = upper; },
         "Membro [atoken]"},
        {"other prefix",
         [&](json& r) {
             // The comma operator joins both assignments into one expression statement.
             r["token"] = sec.Token(),
             r["atoken"] = TTavrin_API_Sec::ATokenOf("x", sec.Token(), ProdServerProcess::Suffix);
         },
         "Token inválido"},
        {"no token", [&](json& r) { r.erase("token"), r["atoken"] = good; }, "Membro [token] ausente."},
        {"short token", [&](json& r) { r["token"] = "abc", r["atoken"] = good; }, "Membro [token]"},
    };
    // Each case starts from a fresh CreateRequest(7, 3), so edits do not pile up. Resending
    // sequence 7 is accepted because an order that has not started is replaced. The cases run in
    // order, so "same token again" shows that a used token is not refused.
    for (const auto& c : cases) {
        json request = CreateRequest(7, 3);
        c.change(request);
        const json reply = Call("/production_order/create", request);
        if (*c.reason == 0) {
            EXPECT_TRUE(reply.value("success", false)) << c.name << ": " << reply.dump();
        } else {
            EXPECT_FALSE(reply.value("success", true)) << c.name;
            EXPECT_NE(reply.value("reason", "").find(c.reason), std::string::npos)
                << c.name << ": " << reply.dump();
        }
    }
}

// The client's signature is computed over the escaped byte string, while the option is given as
// UTF-8 text. Success means the server turns the option into those bytes before digesting it.
TEST(ProdServerToken, PrefixIsDigestedAsWindows1252Bytes) {
    // The client digests the bytes its database holds; the option arrives as UTF-8 from a terminal.
    ProdServerProcess server({"--prefix", "Ção", "--suffix", "fim"});
    const json reply =
        server.Post("/production_order/create", Signed(CreateRequest(1, 1), "\xC7\xE3o", "fim"));
    EXPECT_TRUE(reply.value("success", false)) << reply.dump();
}

// Each request's members, missing or of the wrong type, are refused with the member named.
TEST_F(ProdServerTest, EveryMemberIsCheckedAndNamed) {
    struct Endpoint {
        const char* path;
        json request;
    } endpoints[] = {
        {"/production_order/create",
         CreateRequest(9, 2, json::array({json{{"well_position", "A1"}, {"well_control", ""}}}))},
        {"/production_order/results", ResultsRequest(9)},
        {"/merge_order/create", MergeRequest(9)},
        {"/merge_order/results", Signed(json{{"merge_order_sequence", 9.0}})},
    };
    // Counts every refused variant, so the check at the end can show that the walk reached the
    // members.
    int checked = 0;
    for (const auto& e : endpoints) {
        // Every member at any depth: remove it, then give it a value of the wrong type.
        std::function<void(const json::json_pointer&, const json&)> walk = [&](const json::json_pointer& at,
                                                                               const json& v) {
            // The empty pointer is the whole request, which has no member to remove.
            if (!at.empty()) {
                // For an array element this is the index, "0".
                const std::string member = at.back();
                // Only members of an object are removed; an array element just gets the wrong
                // type, since erasing it would shorten the list.
                const bool inObject = e.request.at(at.parent_pointer()).is_object();
                std::vector<json> changed;
                if (inObject) {
                    changed.push_back(e.request);
                    changed.back().at(at.parent_pointer()).erase(member);
                }
                changed.push_back(e.request);
                // Strings become 12 and every other value becomes "x": plate_type 96 turns into
                // "x", and seed_bag_number_list/0 turns into 12.
                changed.back()[at] = v.is_string() ? json(12) : json("x");
                for (const json& r : changed) {
                    const json reply = Call(e.path, r);
                    EXPECT_FALSE(reply.value("success", true)) << e.path << at.to_string();
                    const std::string reason = reply.value("reason", "");
                    // Named by its own name, or by its place in the list ("seed_bag_number_list[0]").
                    const std::string name =
                        inObject ? member : at.parent_pointer().back() + "[" + member + "]";
                    EXPECT_NE(reason.find(name + "]"), std::string::npos)
                        << e.path << " " << at.to_string() << ": " << reason;
                    ++checked;
                }
            }
            // Objects are walked key by key. Arrays are walked only through their first element,
            // and empty arrays are not entered.
            if (v.is_object())
                for (auto it = v.begin(); it != v.end(); ++it)
                    walk(at / it.key(), it.value());
            if (v.is_array() && !v.empty())
                walk(at / 0, v[0]);
        };
        walk(json::json_pointer(), e.request);
        // The untouched request is accepted, and one member more is refused.
        json extra = e.request;
        // An unknown top-level member is refused with this exact reason.
        extra["extra_member"] = 1;
        EXPECT_EQ(Call(e.path, extra).value("reason", ""), "Membro [extra_member] inesperado.");
    }
    // Guards against a walk that silently visits almost nothing.
    EXPECT_GT(checked, 30);
    // These values have the right JSON type but are outside what the server takes. The reason must
    // still name the member after "[".
    struct Value {
        const char* member;
        json value;
    } values[] = {{"production_type", "BOX"},
                  {"plate_type", 0},
                  {"production_order_sequence", 1.5},
                  {"seed_bag_number_list", json::array()},
                  {"seed_bag_number_list", json::array({"12a"})}};
    for (const auto& v : values) {
        json r = CreateRequest(9, 2);
        r[v.member] = v.value;
        const std::string reason = Call("/production_order/create", r).value("reason", "");
        EXPECT_NE(reason.find(std::string("[") + v.member), std::string::npos) << v.member << ": " << reason;
    }
    json badDestination = MergeRequest(9);
    badDestination["merge_order"][0]["package_position_destination"] = "PACKAGE-6";
    EXPECT_NE(
        Call("/merge_order/create", badDestination).value("reason", "").find("package_position_destination"),
        std::string::npos);
}

TEST_F(ProdServerTest, ProductionOrderFillsTreatmentWellsAndFinishes) {
    // Pins the plate names for sequence 31, so the order's plates are named PRJ007 and PRJ008.
    S().Admin("plates", {{"production_order_sequence", 31}, {"plate_names", {"PRJ007", "PRJ008"}}});
    // "a1" in lower case still keeps A1 free, so well positions are matched regardless of case.
    // H12 is excluded even with an empty control name.
    const json controls = json::array({json{{"well_position", "a1"}, {"well_control", "controlpositionC1"}},
                                       json{{"well_position", "H12"}, {"well_control", ""}}});
    const json created = Call("/production_order/create", CreateRequest(31, 100, controls));
    ASSERT_TRUE(created.value("success", false)) << created.dump();

    // Sent again before sampling starts: the order is replaced.
    ASSERT_TRUE(Call("/production_order/create", CreateRequest(31, 100, controls)).value("success", false));
    // Each results call moves the order one step: the first reports CREATED with no positions yet.
    json r = Call("/production_order/results", ResultsRequest(31));
    EXPECT_EQ(r["data"]["production_order_status"], "CREATED");
    EXPECT_TRUE(r["data"]["production_plate_position"].empty());

    r = Call("/production_order/results", ResultsRequest(31));
    EXPECT_EQ(r["data"]["production_order_status"], "RUNNING");
    // 96 wells minus the two control wells gives 94 positions on the first plate.
    EXPECT_EQ(r["data"]["production_plate_position"].size(), 94u) << "the first plate only";

    // Once the order is RUNNING, resending the create is refused rather than replacing the order.
    const json refused = Call("/production_order/create", CreateRequest(31, 100, controls));
    EXPECT_FALSE(refused.value("success", true));
    EXPECT_NE(refused.value("reason", "").find("já iniciada"), std::string::npos) << refused.dump();

    r = Call("/production_order/results", ResultsRequest(31));
    EXPECT_EQ(r["data"]["production_order_status"], "FINISHED_OK");
    const json& positions = r["data"]["production_plate_position"];
    ASSERT_EQ(positions.size(), 100u);
    // Wells fill column by column: B1 through H1 are positions 0 to 6, so position 7 is A2.
    EXPECT_EQ(positions[0]["well"], "B1") << "A1 is a control well";
    EXPECT_EQ(positions[0]["micro_plate_id"], "PRJ007");
    EXPECT_EQ(positions[0]["subject_id"], "202400000001");
    EXPECT_EQ(positions[0]["counter_per_package"], 1);
    EXPECT_EQ(positions[0]["situation"], 1);
    EXPECT_EQ(positions[7]["well"], "A2");
    // Position 93 is the first plate's last free well, since H12 is a control.
    EXPECT_EQ(positions[93]["well"], "G12") << "H12 is a control well";
    EXPECT_EQ(positions[94]["micro_plate_id"], "PRJ008");
    // The second plate also skips A1, so the controls apply to every plate.
    EXPECT_EQ(positions[94]["well"], "B1");
    for (const auto& p : positions) {
        EXPECT_NE(p["well"], "A1");
        EXPECT_NE(p["well"], "H12");
        // plate_id follows the plate: PRJ007 maps to ...001 and PRJ008 to ...002, both under
        // sequence 31.
        EXPECT_EQ(p["plate_id"], p["micro_plate_id"] == "PRJ007" ? "SMT000031001" : "SMT000031002");
    }
    // Pinned by the admin, the status stays.
    S().Admin("status", {{"production_order_sequence", 31}, {"status", "PAUSED"}});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Call("/production_order/results", ResultsRequest(31))["data"]["production_order_status"],
                  "PAUSED");
    // An unknown sequence is refused.
    EXPECT_FALSE(Call("/production_order/results", ResultsRequest(99))["success"]);
}

TEST_F(ProdServerTest, DefaultNamesAndSeedsPerBag) {
    // A separate process with its own options. The fixture's reset applies only to the shared
    // server. --auto-finish makes the first results call report FINISHED_OK.
    ProdServerProcess server(
        {"--seeds-per-bag", "3", "--plate-start", "7", "--plate-digits", "4", "--auto-finish"});
    ASSERT_TRUE(server.Post("/production_order/create", CreateRequest(5, 40)).value("success", false));
    const json r = server.Post("/production_order/results", ResultsRequest(5));
    EXPECT_EQ(r["data"]["production_order_status"], "FINISHED_OK");
    const json& positions = r["data"]["production_plate_position"];
    // 40 bags at 3 seeds each give 120 positions. There are no controls, so each plate takes 96
    // and position 96 starts the second plate.
    ASSERT_EQ(positions.size(), 120u);
    // Plate numbering starts at 7 with 4 digits, giving PRJ0007 and then PRJ0008.
    EXPECT_EQ(positions[0]["micro_plate_id"], "PRJ0007");
    // Positions 0 to 2 are bag 1's three seeds, so position 3 is bag 2.
    EXPECT_EQ(positions[2]["counter_per_package"], 3);
    EXPECT_EQ(positions[3]["subject_id"], "202400000002");
    EXPECT_EQ(positions[96]["micro_plate_id"], "PRJ0008");
}

TEST_F(ProdServerTest, MergeOrderDuplicateAndFailedSeed) {
    S().Admin("plates", {{"production_order_sequence", 31}, {"plate_names", {"PRJ001"}}});
    ASSERT_TRUE(Call("/production_order/create", CreateRequest(31, 10)).value("success", false));

    json r = Call("/merge_order/create", MergeRequest(77));
    EXPECT_TRUE(r.value("success", false)) << r.dump();
    // A second create with the same merge sequence is refused, with the reason in data.error.
    r = Call("/merge_order/create", MergeRequest(77));
    EXPECT_FALSE(r.value("success", true));
    ASSERT_TRUE(r["data"]["error"].is_array());
    EXPECT_NE(r["data"]["error"][0].get<std::string>().find("duplicada"), std::string::npos);

    EXPECT_EQ(
        Call("/merge_order/results", Signed({{"merge_order_sequence", 77.0}}))["data"]["merge_order_status"],
        "CREATED");
    // The failure is given in lower case and still marks the C1 entry with situation 0. The match
    // ignores case.
    S().Admin("merge_failures",
              {{"merge_order_sequence", 77}, {"seeds", {{{"micro_plate_id", "prj001"}, {"well", "c1"}}}}});
    S().Admin("status", {{"merge_order_sequence", 77}, {"status", "FINISHED_NOK"}});
    r = Call("/merge_order/results", Signed({{"merge_order_sequence", 77.0}}));
    EXPECT_EQ(r["data"]["merge_order_status"], "FINISHED_NOK");
    const json& order = r["data"]["merge_order"];
    EXPECT_EQ(order["project_number"], "PRJ");
    EXPECT_EQ(order["package_id"], 5550001.0);
    ASSERT_EQ(order["merge_list_data"].size(), 2u);
    EXPECT_EQ(order["merge_list_data"][0]["situation"], 1);
    // PRJ001 belongs to production order 31, so the merge entry carries that order's plate_id.
    EXPECT_EQ(order["merge_list_data"][0]["plate_id"], "SMT000031001");
    EXPECT_EQ(order["merge_list_data"][1]["situation"], 0);
    EXPECT_FALSE(Call("/merge_order/results", Signed({{"merge_order_sequence", 78.0}}))["success"]);
}

TEST_F(ProdServerTest, BadRequestsGetJsonRefusalsAndTheServerGoesOn) {
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        // Malformed, empty, non-object and invalid-UTF-8 bodies get status 200 with a JSON
        // refusal. Only the size, path and method cases get HTTP error codes.
        long status;
    } cases[] = {
        {"POST", "/production_order/create", "{not json", 200},
        {"POST", "/production_order/create", "", 200},
        {"POST", "/production_order/create", "[1,2]", 200},
        {"POST", "/production_order/create", "\"\xff\xfe\"", 200},
        {"POST", "/production_order/create", std::string(70000, ' '), 413},
        {"POST", "/nowhere", "{}", 404},
        {"GET", "/production_order/results", "", 405},
    };
    for (const auto& c : cases) {
        const auto reply = S().Request(c.method, c.path, c.body);
        EXPECT_EQ(reply.Status, c.status) << c.path << " " << c.body.substr(0, 20);
        ASSERT_TRUE(reply.Json.is_object()) << reply.Body;
        EXPECT_FALSE(reply.Json.value("success", true));
        EXPECT_FALSE(reply.Json.value("reason", "").empty());
    }
    // The server keeps serving after the bad requests.
    EXPECT_TRUE(S().Alive());
    EXPECT_TRUE(Call("/production_order/create", CreateRequest(3, 1)).value("success", false));
    const json log = S().Log();
    ASSERT_TRUE(log.is_array());
    // The log's last entry is the successful create, and its reply text holds "true".
    EXPECT_EQ(log.back()["path"], "/production_order/create");
    EXPECT_NE(log.back()["reply"].get<std::string>().find("true"), std::string::npos);
}

TEST_F(ProdServerTest, ScriptedRepliesAreUsedOnceAndBadAdminCallsRefused) {
    // Scripted replies queue per endpoint and each is used once, in order: first 503, then
    // "Unknown Error", then normal handling, which cannot find order 1.
    S().Script("/production_order/results", {{"kind", "http_status"}, {"status", 503}});
    S().Script("/production_order/results", {{"kind", "unknown_error"}});
    EXPECT_EQ(S().Post("/production_order/results", ResultsRequest(1).dump()).Status, 503);
    EXPECT_EQ(Call("/production_order/results", ResultsRequest(1)).value("reason", ""), "Unknown Error");
    EXPECT_NE(Call("/production_order/results", ResultsRequest(1)).value("reason", "").find("não encontrada"),
              std::string::npos);
    // Each refused admin call has one flaw: an unknown endpoint, an unknown kind, a non-numeric
    // delay, an oversized plate grid, a missing order, or an unknown status.
    EXPECT_FALSE(S().Admin("script", {{"endpoint", "/x"}, {"kind", "empty"}}).value("success", true));
    EXPECT_FALSE(
        S().Admin("script", {{"endpoint", "/merge_order/create"}, {"kind", "boom"}}).value("success", true));
    EXPECT_FALSE(
        S().Admin("script", {{"endpoint", "/merge_order/create"}, {"kind", "delay"}, {"delay_ms", "x"}})
            .value("success", true));
    EXPECT_FALSE(S().Admin("plates", {{"production_order_sequence", 1}, {"rows", 100000}, {"cols", 100000}})
                     .value("success", true));
    EXPECT_FALSE(S().Admin("advance", {{"production_order_sequence", 404}}).value("success", true));
    EXPECT_FALSE(
        S().Admin("status", {{"merge_order_sequence", 1}, {"status", "DONE"}}).value("success", true));
    EXPECT_EQ(S().Request("GET", "/_admin/nothing", "").Status, 404);
}

TEST_F(ProdServerTest, ConcurrentClientsEachSeeTheirOwnOrderAdvance) {
    constexpr int kClients = 8;
    // Each thread writes only its own slot, seen[c], so no lock is needed.
    std::vector<std::vector<std::string>> seen(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            const int64_t seq = 100 + c;
            // An early return leaves seen[c] empty, and the comparison after the join then fails
            // for that client.
            if (!Call("/production_order/create", CreateRequest(seq, 20 + c)).value("success", false))
                return;
            for (int i = 0; i < 3; ++i)
                seen[size_t(c)].push_back(
                    Call("/production_order/results", ResultsRequest(seq))["data"].value(
                        "production_order_status", ""));
        });
    for (auto& t : clients)
        t.join();
    const std::vector<std::string> expected{"CREATED", "RUNNING", "FINISHED_OK"};
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(seen[size_t(c)], expected) << "client " << c;
    const json state = S().Request("GET", "/_admin/state", "").Json;
    EXPECT_EQ(state["state"]["production_orders"].size(), size_t(kClients));
    // The reset in SetUp leaves the log empty. Each client adds one create and three results
    // calls: 8 * 4 = 32 entries.
    EXPECT_EQ(S().Log().size(), size_t(kClients * 4));
}

TEST(ProdServerState, OrdersSurviveARestartAndABadStateFileIsLeftAlone) {
    char tmpl[] = "/tmp/sv-prodstate-XXXXXX";
    // mkdtemp replaces the Xs in tmpl with the directory's name.
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl, state = dir + "/state.json";
    {
        ProdServerProcess server({"--state", state}, dir);
        ASSERT_TRUE(server.Post("/production_order/create", CreateRequest(12, 4)).value("success", false));
        // This call reports CREATED and advances the order. RUNNING after the restart shows that
        // the advance was written to the state file.
        server.Post("/production_order/results", ResultsRequest(12));
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        ProdServerProcess server({"--state", state}, dir);
        const json r = server.Post("/production_order/results", ResultsRequest(12));
        EXPECT_EQ(r["data"]["production_order_status"], "RUNNING") << r.dump();
        EXPECT_EQ(server.Stop(), 0);
    }
    // A state file that cannot be parsed makes the server exit with code 1, and the file is kept
    // byte for byte.
    std::ofstream(state) << "{ not a state";
    std::string out;
    EXPECT_EQ(ProdServerProcess::RunToEnd({"--state", state}, out), 1);
    EXPECT_NE(out.find("left untouched"), std::string::npos) << out;
    std::ifstream in(state);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not a state");
    std::filesystem::remove_all(dir);
}

TEST(ProdServerOptions, HelpExplainsTheSimulationAndBadOptionsFail) {
    std::string out;
    EXPECT_EQ(ProdServerProcess::RunToEnd({"--help"}, out), 0);
    EXPECT_NE(out.find("FINISHED_OK"), std::string::npos);
    EXPECT_NE(out.find("/_admin/script"), std::string::npos);
    EXPECT_EQ(ProdServerProcess::RunToEnd({"--bogus"}, out), 2);
    // 70000 is above the highest TCP port, 65535, so it fails like an unknown option, with code 2.
    EXPECT_EQ(ProdServerProcess::RunToEnd({"--port", "70000"}, out), 2);
}

} // namespace
