// The machine-C file tool driven through its widgets: a selection file with its package keys into one
// merge-order JSON file, the overwrite question, the checks-only branch and a file that cannot be
// written.
#include "registry/URegistryFixture.h"

#include "chipper/UTTavrin_API_Sec.h"
#include "chipper/merge/UXMaqCConvert.h"
#include "chipper/screens/UChipperScreens.h"
#include "chipper/screens/UFTAVRIN_MAQC.h"
#include "foundation/UXQtText.h"
#include "screens/registry/URegistryScreens.h"
#include "shell/UXFrameClasses.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Seven-column header a selection file must begin with. Csv adds an eighth MERGE_ORDER_SEQUENCE
// column, and the last test expects this seven-column text quoted back when a file's header
// differs.
const std::string kHeader =
    "SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO";

// Reads the file as raw bytes, so comparisons see the exact content, CRLF included. A file that
// cannot be opened gives an empty string, because the stream simply fails.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MaqCTest : public RegistryTest {
protected:
    // Both screen sets are registered before any frame is opened by its class name. A skipped or
    // failed base SetUp returns early, so no folder is made. The "selecao" folder lives inside the
    // temporary dir and goes away with it.
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterRegistryScreens();
        RegisterChipperScreens();
        folder = dir.path().toStdString() + "/selecao";
        std::filesystem::create_directory(folder);
    }
    // Opens the tool as a tab by class name. A failed cast gives null, which is flagged here, and
    // callers still ASSERT on it before use.
    TFTAVRIN_MAQC* OpenTool() {
        auto* tool =
            dynamic_cast<TFTAVRIN_MAQC*>(Main().OpenFrame("TFTAVRIN_MAQC", nullptr, nullptr, nullptr, omTab));
        EXPECT_NE(tool, nullptr);
        return tool;
    }
    // Writes a selection file with CRLF line ends and returns its path. Lines go out exactly as
    // given, so each test controls the selection flag, the key column and blanks.
    std::string Csv(const std::vector<std::string>& lines, const std::string& name = "Selecao.csv") {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << kHeader << ";MERGE_ORDER_SEQUENCE\r\n";
        for (const auto& l : lines)
            out << l << "\r\n";
        return path;
    }
    // The path is queued before the click, so the file dialog the button opens returns it at once.
    void Choose(QToolButton* button, const std::string& path) {
        dialogs.PushPath(path);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Keeps only message and question texts, converted from CP1252 so accented Portuguese compares
    // as UTF-8. File dialog calls are left out.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& c : dialogs.Calls)
            if (c.Kind == TXScriptedDialogs::dkMessage || c.Kind == TXScriptedDialogs::dkAsk)
                out.push_back(Cp1252ToUtf8(c.Text));
        return out;
    }

    QTemporaryDir dir;
    std::string folder;
};

TEST_F(MaqCTest, ASelectionBecomesOneMergeOrderFile) {
    ASSERT_NE(FindFrameClass("TFTAVRIN_MAQC"), nullptr) << "the menu's action opens it by this name";
    auto* tool = OpenTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetCaption(), QStringLiteral("Chipper - Converte Arquivo - Maq. C "));
    const std::string source =
        Csv({"S;1;9001;LIN 1;PRJ01001;A1;PRJ01;7", "S;1;9001;LIN 1;PRJ01001;A2;PRJ01;7",
             "s;1;9002;LIN 2;PRJ01001;A3;PRJ01;3", "N;1;9003;LIN 3;PRJ01001;A4;PRJ01;4",
             "S;1;9004;LIN 4;PRJ01002;A1;PRJ01;", "S;1;9005;LIN 5;PRJ01002;A2;PRJ01;11",
             "S;1;9006;LIN 6;PRJ01002;A3;PRJ01;12", "S;1;9007;LIN 7;PRJ01002;A4;PRJ01;13",
             "S;1;9008;LIN 8;PRJ01002;B1;PRJ01;14"});
    Choose(tool->BOrigem, source);
    // The last call is the file dialog, whose filter string is checked here.
    EXPECT_EQ(dialogs.Calls.back().Text, "Arquivo CSV (*.csv)|*.csv");
    EXPECT_EQ(FromQString(tool->EOrigem->text()), source) << "the folder and name stay as chosen";
    // Output name proposed in the source's own folder.
    const std::string json = folder + "/SELECIONADOR_SMTS-SELECAO.JSON";
    EXPECT_EQ(FromQString(tool->EJson->text()), json);
    tool->EProjeto->setFocus();
    // Typed in lower case; the field must show it in upper case.
    QTest::keyClicks(tool->EProjeto, "prj01");
    EXPECT_EQ(tool->EProjeto->text(), QStringLiteral("PRJ01"));
    QTest::mouseClick(tool->BGerar, Qt::LeftButton);
    // Exactly one message and no overwrite question, since the file did not exist yet.
    ASSERT_EQ(Messages(), std::vector<std::string>{"Arquivo [" + json + "] exportado com sucesso."});

    // The written token is 64 characters long. The atoken must equal ATokenOf applied to the
    // converter's prefix, that token and the suffix.
    const auto written = nlohmann::json::parse(Slurp(json));
    const std::string token = written["token"];
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(written["atoken"],
              TTavrin_API_Sec::ATokenOf(TXMaqCConvert::Prefix, token, TXMaqCConvert::Suffix));
    // Each package is reduced to "sequence:envelope:destination:well count". Trace: key 7 has
    // envelope 9001 with wells A1 and A2, so it gives "7:9001:PACKAGE-2:2". The "N" row keyed 4 is
    // absent. The lower-case "s" row keyed 3 is kept and sorts first.
    std::vector<std::string> packages;
    for (const auto& p : written["merge_order"])
        packages.push_back(std::to_string(p["merge_order_sequence"].get<int64_t>()) + ":" +
                           std::to_string(p["package_id"].get<int64_t>()) + ":" +
                           p["package_position_destination"].get<std::string>() + ":" +
                           std::to_string(p["merge_list_data"].size()));
    // In key order; the line without a key is left out; destinations 1..5 and 1 again.
    EXPECT_EQ(packages, (std::vector<std::string>{"3:9002:PACKAGE-1:1", "7:9001:PACKAGE-2:2",
                                                  "11:9005:PACKAGE-3:1", "12:9006:PACKAGE-4:1",
                                                  "13:9007:PACKAGE-5:1", "14:9008:PACKAGE-1:1"}));
    // Index 1 is the key-7 package; its envelope lineage "LIN 1" becomes the printed package
    // number, and its second well is A2.
    EXPECT_EQ(written["merge_order"][1]["printed_package_number"], "LIN 1");
    EXPECT_EQ(written["merge_order"][1]["merge_list_data"][1]["well"], "A2");

    // The file exists: "No" keeps it, "Yes" writes it again.
    const std::string before = Slurp(json);
    // Replaces the file with marker text, so a kept file can be told apart from a rewritten one.
    std::ofstream(json, std::ios::binary) << "antigo";
    dialogs.Calls.clear();
    dialogs.PushAnswer(mbNo);
    QTest::mouseClick(tool->BGerar, Qt::LeftButton);
    // After "No" there is only the question, with no success message.
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(Cp1252ToUtf8(dialogs.Calls[0].Text), "O arquivo [" + json + "] já existe. Sobrescrever?");
    EXPECT_EQ(dialogs.Calls[0].Default, mbNo);
    EXPECT_EQ(Slurp(json), "antigo");
    dialogs.PushAnswer(mbYes);
    QTest::mouseClick(tool->BGerar, Qt::LeftButton);
    // "Yes" writes the same six packages again.
    EXPECT_EQ(nlohmann::json::parse(Slurp(json))["merge_order"].size(), 6u);

    // A caller may name the file and the project.
    auto* called =
        dynamic_cast<TFTAVRIN_MAQC*>(Main().OpenFrame("TFTAVRIN_MAQC", nullptr, nullptr, nullptr, omTab));
    ASSERT_NE(called, nullptr);
    // The parameters fill the fields asynchronously, so the test waits for EOrigem before reading
    // the derived JSON name.
    called->Params().ValueOf("arquivo_origem").SetString(source);
    called->Params().ValueOf("projeto_codigo").SetString("PRJ01");
    ASSERT_TRUE(WaitFor([&] { return !called->EOrigem->text().isEmpty(); }, 5000));
    EXPECT_EQ(FromQString(called->EJson->text()), json);
    EXPECT_EQ(called->EProjeto->text(), QStringLiteral("PRJ01"));

    // A name chosen for the JSON file keeps its folder and gets its extension.
    Choose(tool->BJson, folder + "/saida_maq_c");
    // A lower-case name without extension comes back upper-cased, with .JSON, in the same folder.
    EXPECT_EQ(FromQString(tool->EJson->text()), folder + "/SAIDA_MAQ_C.JSON");
}

// Each case opens a fresh tool, so no source, output name or checkbox state carries over between
// cases.
TEST_F(MaqCTest, ChecksOnlyAndFailuresAreSaid) {
    auto* tool = OpenTool();
    ASSERT_NE(tool, nullptr);
    struct Case {
        bool optimize;
        std::vector<std::string> lines; // empty: no source chosen
        std::string json;               // "": proposed; "-": none
        std::string message;
    };
    const std::string good = "S;1;9001;LIN;PRJ01001;A1;PRJ01;1";
    const Case cases[] = {
        {true, {}, "", "Arquivo CSV Origem deve ser informado."},
        {false, {}, "", "Arquivo Origem deve ser informado."},
        {true,
         {good, "S;x;9002;LIN;PRJ01001;A2;PRJ02;2"},
         "",
         "Erros encontrados no arquivo importado.\r\n3;[Agrupamento] deve ser um valor numérico, valor "
         "importado[x].;[Projeto] não confere, Esperado [PRJ01] / Importado [PRJ02].;\r\n"},
        {true, {good}, "", "Iniciando validação dos dados com o sgdb."},
        {false, {good}, folder + "/nao_existe/X.JSON", "Erro ao GRAVAR arquivo.\r\nErro : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto* fresh = OpenTool();
        ASSERT_NE(fresh, nullptr);
        dialogs.Calls.clear();
        if (!c.lines.empty())
            Choose(fresh->BOrigem, Csv(c.lines));
        if (c.json != "")
            Choose(fresh->BJson, c.json);
        fresh->EProjeto->setText(QStringLiteral("prj01"));
        fresh->CBOtimizacao->setChecked(c.optimize);
        // Cleared again, so only what the Gerar click produces is counted and Calls.back() is that
        // message.
        dialogs.Calls.clear();
        QTest::mouseClick(fresh->BGerar, Qt::LeftButton);
        const auto shown = Messages();
        ASSERT_EQ(shown.size(), 1u);
        // Compared by prefix, since failure texts may go on with per-line details or system error
        // text.
        EXPECT_EQ(shown[0].substr(0, c.message.size()), c.message);
        EXPECT_EQ(dialogs.Calls.back().Type, mtError);
        // No case may leave the proposed output file behind.
        EXPECT_FALSE(std::filesystem::exists(folder + "/SELECIONADOR_SMTS-SELECAO.JSON"));
    }
    // A file that is not a selection: the tool's own header text.
    Choose(tool->BOrigem, folder + "/Selecao.csv");
    std::ofstream(folder + "/Selecao.csv", std::ios::binary) << "A;B\r\n";
    dialogs.Calls.clear();
    QTest::mouseClick(tool->BGerar, Qt::LeftButton);
    // The expected header quoted back is the seven-column one, without the merge-order column.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Inconsistência na estrutura do arquivo recebido.\r\nCabecalho "
                                       "esperado [" +
                                       kHeader + "]\r\nCabecalho recebido [A;B]."});
}

} // namespace

// Widgets and QTest clicks need a QApplication, so the tests run inside one.
int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
