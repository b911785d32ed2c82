// Token, JSON text form, material code and the messages' building and reading, without a server.

#include "UChipperTest.h"
#include "chipper/UTTavrin_API_Sec.h"
#include "chipper/UTTavrin_JSON.h"
#include "chipper/UTTavrin_MaterialCode.h"
#include "chipper/UTTavrin_Production_Create.h"
#include "chipper/UTTavrin_Production_Result.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "support/UTestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

using json = nlohmann::json;

namespace {

// FileText reads the whole file as raw bytes. Binary mode keeps the escapes and line ends exactly
// as written, and a missing file yields an empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ATokenOf is the hex MD5 of prefix + token + suffix. The first three rows are the standard MD5
// test vectors, split across the three parts.
TEST(ChipperToken, ATokenIsTheMD5OfPrefixTokenSuffix) {
    struct Case {
        std::string prefix, token, suffix, digest;
    } cases[] = {
        {"", "", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "b", "c", "900150983cd24fb0d6963f7d28e17f72"}, // md5("abc")
        {"", "message digest", "", "f96b697d7cb7938d525a2f31aaf161d0"},
        // The bytes as stored: "Ç" is one Windows-1252 byte, not its two UTF-8 bytes.
        {"\xC7", "", "", TTavrin_API_Sec::MD5Hex(std::string(1, '\xC7'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTavrin_API_Sec::ATokenOf(c.prefix, c.token, c.suffix), c.digest) << c.prefix << c.token;
    // The bytes are hashed as given. A Windows-1252 "Ç" is not re-encoded first, so its hash
    // differs from that of the two UTF-8 bytes.
    EXPECT_NE(TTavrin_API_Sec::ATokenOf("\xC7", "", ""), TTavrin_API_Sec::MD5Hex("\xC3\x87"));

    TTavrin_API_Sec sec;
    sec.Prefix = "P";
    sec.Suffix = "S";
    EXPECT_EQ(sec.AToken(), TTavrin_API_Sec::MD5Hex("P" + sec.Token() + "S"));
    EXPECT_TRUE(TTavrin_API_Sec::IsATokenText(sec.AToken()));
    EXPECT_TRUE(TTavrin_API_Sec::IsTokenText(sec.Token()));
    // Token is drawn on its first use and kept. Changing Prefix afterwards changes only AToken,
    // and a new object draws a different token.
    const std::string first = sec.Token();
    sec.Prefix = "Q";
    EXPECT_EQ(sec.Token(), first) << "drawn once";
    EXPECT_NE(TTavrin_API_Sec().Token(), first) << "each object draws its own";
}

TEST(ChipperToken, RandomTextUsesItsSet) {
    // These are the expected sizes of CharacterSet 1 to 7, in order. Each of the 500 characters is
    // checked against its set, and set 8 (out of range) and length 0 both give an empty text.
    const size_t sizes[] = {62, 36, 36, 52, 10, 26, 26};
    for (int set = 1; set <= 7; ++set) {
        const std::string_view chars = TTavrin_API_Sec::CharacterSet(set);
        EXPECT_EQ(chars.size(), sizes[set - 1]);
        const std::string text = TTavrin_API_Sec::RandomText(500, set);
        ASSERT_EQ(text.size(), 500u);
        for (char c : text)
            ASSERT_NE(chars.find(c), std::string_view::npos) << "set " << set;
    }
    EXPECT_EQ(TTavrin_API_Sec::RandomText(5, 8), "");
    EXPECT_EQ(TTavrin_API_Sec::RandomText(0, 1), "");
}

TEST(ChipperJson, TextFormEscapesAndUnescapes) {
    json v = json::object();
    v["path"] = TTavrin_JSON::String("a/b");
    v["name"] = TTavrin_JSON::String("\xC7"
                                     "A\xC7\xC3O"); // ÇAÇÃO in Windows-1252
    v["slashed"] = TTavrin_JSON::String("x\\/y");   // backslash + slash in the value itself
    const std::string text = TTavrin_JSON::Text(v);
    EXPECT_NE(text.find("\"a\\/b\""), std::string::npos) << text;
    EXPECT_NE(text.find("\\u00c7A\\u00c7\\u00c3O"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  \""), std::string::npos) << "indented by 2";
    for (unsigned char c : text)
        EXPECT_LT(c, 0x80);

    const std::string posted = TTavrin_JSON::Unescape(text);
    EXPECT_NE(posted.find("\"a/b\""), std::string::npos);
    json back;
    ASSERT_TRUE(TTavrin_JSON::Parse(posted, back));
    EXPECT_EQ(TTavrin_JSON::Text(back, "path"), "a/b");
    EXPECT_EQ(TTavrin_JSON::Text(back, "slashed"), "x\\/y");
    EXPECT_EQ(TTavrin_JSON::Text(back, "name"), "\xC7"
                                                "A\xC7\xC3O");
    ASSERT_TRUE(TTavrin_JSON::Parse(text, back));
    EXPECT_EQ(back.size(), 3u);
    // Indented reformats without escaping slashes and returns an empty text for input that is not
    // JSON.
    EXPECT_EQ(TTavrin_JSON::Indented("{\"a\":\"1/2\"}"), "{\n  \"a\": \"1/2\"\n}");
    EXPECT_EQ(TTavrin_JSON::Indented("not json"), "");
}

// Each reader returns its default when the member has the wrong type. Int takes 7.0 as 7 but gives
// 0 for 7.5 and for the string "7". Object of an array is empty, Array of an object is still an
// array, and Text turns UTF-8 "ç" into its single Windows-1252 byte. A non-object value reads as
// if every member were missing.
TEST(ChipperJson, MembersOfTheWrongShapeReadAsMissing) {
    const json v = json::parse(R"({"b":"yes","t":5,"i":"7","f":7.0,"h":7.5,"o":[1],"a":{},"s":"\u00e7"})");
    EXPECT_FALSE(TTavrin_JSON::Bool(v, "b"));
    EXPECT_EQ(TTavrin_JSON::Text(v, "t"), "");
    EXPECT_EQ(TTavrin_JSON::Text(v, "s"), "\xE7");
    EXPECT_EQ(TTavrin_JSON::Int(v, "i"), 0);
    EXPECT_EQ(TTavrin_JSON::Int(v, "f"), 7);
    EXPECT_EQ(TTavrin_JSON::Int(v, "h"), 0);
    EXPECT_TRUE(TTavrin_JSON::Object(v, "o").empty());
    EXPECT_TRUE(TTavrin_JSON::Array(v, "a").is_array());
    EXPECT_FALSE(TTavrin_JSON::Bool(json::array(), "b"));
    EXPECT_EQ(TTavrin_JSON::Text(json(), "x"), "");
}

// Read from the table: 42 with counter 99999 gives 4299999, the bag shifted five digits plus the
// counter. 123456789012 keeps only its last eight digits, 56789012, giving 5678901200007.
// 100000001 keeps just 1 (100005), while 100000000 is kept whole. A counter of 100000 comes back
// as the code itself.
TEST(ChipperMaterialCode, Table) {
    struct Case {
        int64_t bag, counter, code;
    } cases[] = {
        {123456789012, 7, 5678901200007}, {123456789012, 100000, 100000}, {100000000, 1, 10000000000001},
        {100000001, 5, 100005},           {42, 99999, 4299999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TavrinMaterialCode(c.bag, c.counter), c.code) << c.bag << "/" << c.counter;
}

// Dialogs go through the scripted service for each test, so boxes are recorded and not shown.
// scope must be declared after dialogs, because it is built from it and must be destroyed before
// it.
class ChipperCreateTest : public testing::Test {
protected:
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    QTemporaryDir dir;
};

TEST_F(ChipperCreateTest, MessageFromProjectRows) {
    TXTavrin_Production_Create order;
    RecordingWait wait;
    order.SetWait(&wait);
    order.SetSequence(41);
    // The project number is given in Windows-1252 and appears in the message as UTF-8, with the
    // slash kept.
    order.SetProjectNumber("PRJ/\xC7");
    order.SetProductionType(TXTavrin_Production_Create::ProductionTypeOf(1));
    order.SetPlateType(96);
    order.SetTokenParts("pre", "suf");
    // The ncc values arrive once as an integer and once as a string; both become strings, in row
    // order.
    order.LoadSeedBags(
        *Rows({"ncc", "ordem_coleta"}, {{TXVariant::FromInt64(202400000002), TXVariant::FromInt(1)},
                                        {TXVariant::FromString("202400000001"), TXVariant::FromInt(2)}}));
    // The control info is trimmed and prefixed with "controlposition", and a null gives "".
    // Progress reports one line per row per list, bags first.
    order.LoadControls(
        *Rows({"placa", "poco", "info_controle"},
              {{TXVariant::FromInt(1), TXVariant::FromString("A1"), TXVariant::FromString(" C1 ")},
               {TXVariant::FromInt(1), TXVariant::FromString("H12"), TXVariant::Null()}}));
    const json& m = order.Message;
    EXPECT_EQ(m["production_order_sequence"], 41);
    EXPECT_EQ(m["project_number"], "PRJ/\xC3\x87");
    EXPECT_EQ(m["production_type"], "PACKAGE");
    EXPECT_EQ(TXTavrin_Production_Create::ProductionTypeOf(2), "PAN");
    EXPECT_EQ(m["seed_bag_number_list"], json::array({"202400000002", "202400000001"}));
    EXPECT_EQ(m["control_list"], json::parse(R"([{"well_position":"A1","well_control":"controlpositionC1"},
                                                 {"well_position":"H12","well_control":""}])"));
    EXPECT_EQ(m["token"], order.Comm.Token());
    EXPECT_EQ(m["atoken"], TTavrin_API_Sec::ATokenOf("pre", order.Comm.Token(), "suf"));
    // The message holds exactly eight members.
    EXPECT_EQ(m.size(), 8u);
    const std::vector<std::string> progress{"Carregando tratamento (1 / 2)", "Carregando tratamento (2 / 2)",
                                            "Carregando Controle (1 / 2)", "Carregando Controle (2 / 2)"};
    EXPECT_EQ(wait.Progress, progress);

    order.FileName = dir.filePath("ORDER.JSON").toStdString();
    ASSERT_TRUE(order.SaveToFile());
    const std::string text = FileText(order.FileName);
    EXPECT_NE(text.find("PRJ\\/\\u00c7"), std::string::npos) << "files keep \\/ and \\u escapes";
    json back;
    ASSERT_TRUE(TTavrin_JSON::Parse(text, back));
    EXPECT_EQ(back, m);

    std::string err;
    EXPECT_FALSE(order.Send(err)) << "no address";
    EXPECT_EQ(err, Utf8ToCp1252("Caminho para o SERVIDOR não informado."));
}

// A fresh message is refused, and so is an empty file name, each with an error box. The missing
// folder also makes SaveToFile return false, yet the recorded errors list only those two texts,
// and no file is left behind.
TEST_F(ChipperCreateTest, SaveToFileRefusals) {
    TXTavrin_Production_Create order;
    order.FileName = dir.filePath("X.JSON").toStdString();
    EXPECT_FALSE(order.SaveToFile()) << "a reset message is not saved";
    order.SetSequence(3);
    order.FileName.clear();
    EXPECT_FALSE(order.SaveToFile());
    order.FileName = dir.filePath("missing-folder/X.JSON").toStdString();
    EXPECT_FALSE(order.SaveToFile());
    const std::vector<std::string> errors{Utf8ToCp1252("Dados JSON - Tavrin Production Order não carregado."),
                                          Utf8ToCp1252("Nome do Arquivo não Informado.")};
    EXPECT_EQ(dialogs.Texts(mtError), errors);
    EXPECT_FALSE(QFile::exists(dir.filePath("X.JSON")));
}

// A new order per case keeps Success and LastMessage from carrying over between cases. Any reply
// without a boolean success and a non-blank reason gets the fixed text. Every failure text is
// prefixed and copied into err.
TEST_F(ChipperCreateTest, CheckReplyTable) {
    struct Case {
        const char* reply;
        bool ok;
        const char* message; // UTF-8, after the prefix
    } cases[] = {
        {R"({"success":true,"reason":""})", true, ""},
        {R"({"success":false,"reason":"sem placa"})", false, "sem placa"},
        {R"({"success":false})", false, "Erro não retornado do SERVIDOR API/REST (PRODUCTION_CREATE)."},
        {R"({"success":false,"reason":"   "})", false,
         "Erro não retornado do SERVIDOR API/REST (PRODUCTION_CREATE)."},
        {R"({"success":"yes","reason":7})", false,
         "Erro não retornado do SERVIDOR API/REST (PRODUCTION_CREATE)."},
        {R"([true])", false, "Erro não retornado do SERVIDOR API/REST (PRODUCTION_CREATE)."},
        {"", false, "Erro não retornado do SERVIDOR API/REST (PRODUCTION_CREATE)."},
    };
    for (const auto& c : cases) {
        TXTavrin_Production_Create order;
        order.Comm.ReplyText = c.reply;
        std::string err;
        EXPECT_EQ(order.CheckReply(err), c.ok) << c.reply;
        EXPECT_EQ(order.Success, c.ok);
        const std::string expected =
            c.ok ? "" : "Retorno do Servidor Tavrin (PRODUCTION_CREATE): \r\n" + Utf8ToCp1252(c.message);
        EXPECT_EQ(order.LastMessage, expected) << c.reply;
        if (!c.ok) {
            EXPECT_EQ(err, expected);
        }
    }
    // ShowOutcome(true) reports the generated file. ShowOutcome(false) reports the server's
    // success when Success is set, and otherwise shows LastMessage as an error.
    TXTavrin_Production_Create order;
    order.ShowOutcome(true);
    order.Success = true;
    order.ShowOutcome(false);
    order.Success = false;
    order.LastMessage = "falhou";
    order.ShowOutcome(false);
    EXPECT_EQ(dialogs.Texts(mtInformation),
              (std::vector<std::string>{
                  "Arquivo Gerado com Sucesso.",
                  Utf8ToCp1252("Ordem de Produção criado com sucesso no Servidor Tavrin (Maq. A/B).")}));
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{"falhou"});
}

// Each failed load says why: no name, a missing file, or JSON that does not parse, after which
// Loaded stays false. A valid file with status RUNNING gives index 2.
TEST_F(ChipperCreateTest, LoadFromFileTexts) {
    TXTavrin_Production_Result result;
    std::string err;
    EXPECT_FALSE(result.LoadFromFile(err));
    EXPECT_EQ(err, Utf8ToCp1252("Nome do Arquivo não informado."));
    result.FileName = dir.filePath("NONE.JSON").toStdString();
    EXPECT_FALSE(result.LoadFromFile(err));
    EXPECT_EQ(err, Utf8ToCp1252("Arquivo [") + result.FileName + Utf8ToCp1252("] não encontrado."));
    result.FileName = dir.filePath("BAD.JSON").toStdString();
    std::ofstream(result.FileName) << "{\"success\": tru";
    EXPECT_FALSE(result.LoadFromFile(err));
    EXPECT_EQ(err,
              Utf8ToCp1252(
                  "Erro durante a leitura do arquivo.\r\nNão foi possível carregar a estrutura JSON (nil)."));
    EXPECT_FALSE(result.Loaded);
    std::ofstream(result.FileName) << R"({"success":true,"data":{"production_order_status":"RUNNING"}})";
    EXPECT_TRUE(result.LoadFromFile(err));
    EXPECT_TRUE(result.Loaded);
    EXPECT_TRUE(result.CheckReply(err));
    EXPECT_EQ(result.StatusIndex(), 2);
}

// AddWell upper-cases the well and refuses a well already on the plate, whatever its case or
// counter, and FindWell ignores case. GroupByBag orders treatments by the first appearance of each
// bag and pads counters to six digits. The repeated counter 7 of bag 55 (A1 and D1) is listed
// once, so the total is 2 + 1 = 3.
TEST(ChipperPlates, GroupingByBagAndTreatmentHelpers) {
    TTavrin_Placa_Result plate;
    plate.AddWell("55", 7, "a1");
    plate.AddWell("44", 2, "B1");
    plate.AddWell("55", 3, "C1");
    EXPECT_FALSE(plate.AddWell("55", 7, "A1")) << "the same well in another case";
    plate.AddWell("55", 7, "D1");
    EXPECT_EQ(plate.WellCount(), 4);
    EXPECT_EQ(plate.Well(0).Well, "A1");
    ASSERT_NE(plate.FindWell("d1"), nullptr);
    plate.GroupByBag();
    ASSERT_EQ(plate.TreatmentCount(), 2);
    EXPECT_EQ(plate.Treatment(0).SubjectId, "55");
    EXPECT_EQ(plate.Treatment(0).Counters, (std::vector<std::string>{"000007", "000003"}));
    EXPECT_EQ(plate.Treatment(0).MinCounter(), 3);
    EXPECT_EQ(plate.Treatment(0).MaxCounter(), 7);
    EXPECT_EQ(plate.Treatment(0).CounterAt(1), 3);
    EXPECT_EQ(plate.Treatment(1).Counters, std::vector<std::string>{"000002"});
    EXPECT_EQ(plate.TotalCounters(), 3);
    // AddNote trims each note, skips blank ones and joins the rest with CRLF.
    plate.AddNote("  ");
    plate.AddNote(" um ");
    plate.AddNote("dois");
    EXPECT_EQ(plate.Notes, "um\r\ndois");
}

} // namespace

// These tests build no widgets, so RunQtTests is used with its default application type.
int main(int argc, char** argv) {
    return RunQtTests(argc, argv);
}
