// The production-server and call-log screens against a real data server: a server registered and
// activated through its screens, the one-active-server-per-model switch in one transaction (and its
// failure rolled back on both sides), the status filter, the chipper's locked lookup, the log screens
// only to look at, and the chipper's error log file.
#include "registry/URegistryFixture.h"

#include "chipper/UXApiTexts.h"
#include "chipper/screens/UChipperScreens.h"
#include "chipper/screens/UFAPILogCad.h"
#include "chipper/screens/UFAPILogSel.h"
#include "chipper/screens/UFAPI_ServersCad.h"
#include "chipper/screens/UFAPI_ServersSel.h"
#include "chipper/screens/UFTAVRIN_LOG.h"
#include "foundation/UXQtText.h"
#include "frames/UXComboBox.h"
#include "frames/UXDataEntry.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "screens/registry/URegistryScreens.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Slurp reads the whole file as bytes, so CRLF line ends can be compared exactly; a missing file
// gives "".
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ChipperScreensTest : public RegistryTest {
protected:
    // Setup returns early when the base fixture skipped the test or failed. Rows that refer to
    // servers and to project 5 are deleted before the servers, and every model but id 1 is removed
    // so each test starts from the same data. The screens are registered so they can be opened by
    // class name.
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("delete from log_api_json");
        Exec("delete from genotipagem where id = 5");
        Exec("delete from api_servers");
        Exec("delete from api_modelo where id <> 1");
        RegisterRegistryScreens();
        RegisterChipperScreens();
    }
    // Cleanup runs only with a session, and its results are ignored so a failed delete cannot fail
    // the test. Models are left for the next SetUp to clear.
    void TearDown() override {
        if (sess) {
            (void)sess->Exec("delete from log_api_json");
            (void)sess->Exec("delete from genotipagem where id = 5");
            (void)sess->Exec("delete from api_servers");
        }
        RegistryTest::TearDown();
    }

    // Returns nullptr when the frame is not a TFAPI_ServersSel, and callers assert on it.
    TFAPI_ServersSel* OpenServers() {
        auto* sel = dynamic_cast<TFAPI_ServersSel*>(OpenSel("TFAPI_ServersSel"));
        EXPECT_NE(sel, nullptr);
        if (sel) {
            EXPECT_TRUE(Listed(sel));
        }
        return sel;
    }
    // The filter chosen and the list searched again, as the user does.
    void Filter(TFAPI_ServersSel* sel, const char* text) {
        // findText gives -1 for an unknown label, which clears the choice. As with every helper
        // here, ASSERT only leaves the helper and not the test.
        sel->CBStatus->setCurrentIndex(sel->CBStatus->findText(QString::fromLatin1(text)));
        sel->BSearch->click();
        ASSERT_TRUE(Listed(sel));
    }
    // The row is chosen by its position in the "nome" column, and Pump lets the selection handlers
    // update the Ativar button.
    void ChooseRow(TFAPI_ServersSel* sel, const char* name) {
        const std::vector<std::string> names = Rows(sel, "nome");
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        sel->SG->SetItemIndex(static_cast<int>(it - names.begin()));
        Pump(10);
    }
    // Clicks "Ativar", answers the question and waits until the screen is usable again.
    void Activate(TFAPI_ServersSel* sel, TXMsgDlgBtn answer) {
        // The answer is queued before the click because the question is asked during it.
        // Activation then runs in the background for up to 20 s, until no longer Activating and no
        // waits are pending.
        dialogs.PushAnswer(answer);
        QTest::mouseClick(sel->BAtivar, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !sel->Activating() && sel->WaitCount() == 0; }, 20000));
        ASSERT_TRUE(Listed(sel));
    }
    std::string Statuses() {
        // Gives one "name=status" entry per server in id order, with a null status shown as empty
        // after "=".
        return Column(
            "select nome || '=' || coalesce(cast(status as varchar(4)), '') from api_servers order by id");
    }
};

TEST_F(ChipperScreensTest, AServerIsRegisteredThroughItsScreenAndActivated) {
    Main();
    TFAPI_ServersSel* sel = OpenServers();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->SelControl()->FrameCaption, QStringLiteral("Servidores API"));
    EXPECT_EQ(sel->CBStatus->currentText(), QStringLiteral("Ativo"));
    EXPECT_TRUE(Rows(sel, "nome").empty()) << "the first use finds no server";
    EXPECT_FALSE(sel->BAtivar->isVisible());

    auto* cad = dynamic_cast<TFAPI_ServersCad*>(OpenCad(sel, sel->BInsert));
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->LStatus->text(), QStringLiteral("Inativo"));
    EXPECT_EQ(cad->LStatus->focusPolicy(), Qt::NoFocus);
    // Saving without an address names the missing field and keeps the screen open.
    Type(cad, "nome", "tavrin lab");
    Type(cad, "id_api_modelo", "1");
    // Tab leaves the field, which starts the lookup that fills nome_api_modelo.
    QTest::keyClick(cad->Edit("id_api_modelo"), Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return cad->DE->GetValue("nome_api_modelo").AsString() == "TAVRIN"; }, 20000));
    EXPECT_FALSE(ConfirmCad(cad));
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors().back().find(Cp("Endereço de acesso ao Servidor")), std::string::npos)
        << Errors().back();
    EXPECT_EQ(Column("select count(*) from api_servers"), "0");
    // The calls are cleared so later checks see only new dialogs.
    dialogs.Calls.clear();
    cad->EEndereco->setFocus();
    QTest::keyClicks(cad->EEndereco, QStringLiteral("http://127.0.0.1:8080/Api"));
    // The token and user pages are typed into as the user does: the page shown, the edit focused.
    const auto typeInto = [&](const char* name, const char* text) {
        auto* edit = cad->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    typeInto("EPrefixToken", "Pre");
    typeInto("ESufixToken", "Suf");
    // The password edit is on the second page.
    cad->PC->setCurrentIndex(1);
    auto* senha = cad->findChild<QLineEdit*>(QStringLiteral("ESenha"));
    EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
    typeInto("ESenha", "s3gredo");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    // The name is stored in upper case, while the address and credentials keep their case. A new
    // server gets status 0.
    EXPECT_EQ(Column("select nome || '|' || endereco || '|' || id_api_modelo || '|' || status || '|' || "
                     "prefix_token || '|' || sufix_token || '|' || senha from api_servers"),
              "TAVRIN LAB|http://127.0.0.1:8080/Api|1|0|Pre|Suf|s3gredo")
        << "the address and credentials keep their case; a new server is inactive";

    // Inactive, so only under "Todos" or "Inativo", in red, and "Ativar" offered.
    Filter(sel, "Todos");
    EXPECT_EQ(Rows(sel, "nome"), std::vector<std::string>{"TAVRIN LAB"});
    ChooseRow(sel, "TAVRIN LAB");
    EXPECT_TRUE(sel->BAtivar->isVisible());
    QColor fore = Qt::black, back = Qt::white;
    // OnSetColor is called directly for row 0: red for an inactive server, black for an active
    // one.
    sel->SG->OnSetColor(*sel->SG, 0, 0, false, fore, back);
    EXPECT_EQ(fore, QColor(Qt::red));

    Activate(sel, mbYes);
    EXPECT_EQ(Statuses(), "TAVRIN LAB=1");
    ASSERT_FALSE(dialogs.Calls.empty());
    EXPECT_EQ(dialogs.Calls.back().Text, Cp("Atualização do Status Finalizado."));
    ChooseRow(sel, "TAVRIN LAB");
    EXPECT_FALSE(sel->BAtivar->isVisible()) << "an active server is not activated again";
    fore = Qt::black;
    sel->SG->OnSetColor(*sel->SG, 0, 0, false, fore, back);
    EXPECT_EQ(fore, QColor(Qt::black));
}

TEST_F(ChipperScreensTest, ActivationLeavesOneActiveServerPerModelInOneTransaction) {
    Exec("insert into api_modelo (id, nome) values (2, 'OUTRO')");
    // Model 1 has A active, B inactive, D with status 2 and E with a null status. C is the active
    // server of model 2.
    Exec("insert into api_servers (id, nome, endereco, id_api_modelo, status) values "
         "(1, 'A', 'http://a', 1, 1), (2, 'B', 'http://b', 1, 0), (3, 'C', 'http://c', 2, 1), "
         "(4, 'D', 'http://d', 1, 2), (5, 'E', 'http://e', 1, NULL)");
    Main();
    TFAPI_ServersSel* sel = OpenServers();
    ASSERT_NE(sel, nullptr);

    // The status filter: status 2 and null only under "Todos".
    struct {
        const char* filter;
        std::vector<std::string> names;
    } const filters[] = {{"Ativo", {"A", "C"}}, {"Inativo", {"B"}}, {"Todos", {"A", "B", "C", "D", "E"}}};
    for (const auto& f : filters) {
        SCOPED_TRACE(f.filter);
        Filter(sel, f.filter);
        EXPECT_EQ(Rows(sel, "nome"), f.names);
    }

    // "No" changes nothing.
    ChooseRow(sel, "B");
    ASSERT_TRUE(sel->BAtivar->isVisible());
    Activate(sel, mbNo);
    // "No" leaves every status as it was, and the question defaults to No.
    EXPECT_EQ(Statuses(), "A=1,B=0,C=1,D=2,E=");
    ASSERT_FALSE(dialogs.Calls.empty());
    EXPECT_EQ(dialogs.Calls.back().Text, Cp("Confirma a Comunicação do Servidor API/REST?"));
    EXPECT_EQ(dialogs.Calls.back().Default, mbNo);

    ChooseRow(sel, "B");
    Activate(sel, mbYes);
    // Activating B sets every other model-1 server to 0, including D's 2 and E's null.
    EXPECT_EQ(Statuses(), "A=0,B=1,C=1,D=0,E=0") << "the other model's server stays active";

    // The second update refused: the first one is rolled back on the server too, and the screen
    // stays usable for the next activation.
    if (UsePostgres()) {
        Exec("create or replace function api_refuse() returns trigger as $$ begin "
             "if new.id = 4 and new.status = 1 then raise exception 'recusado'; end if; return new; end $$ "
             "language plpgsql");
        Exec("create trigger api_refuse before update on api_servers for each row execute function "
             "api_refuse()");
    } else {
        Exec("create trigger api_refuse before update on api_servers when new.id = 4 and new.status = 1 "
             "begin select raise(abort, 'recusado'); end");
    }
    dialogs.Calls.clear();
    ChooseRow(sel, "D");
    Activate(sel, mbYes);
    // The trigger is dropped right away so the rest of the test runs without it.
    Exec(UsePostgres() ? "drop trigger api_refuse on api_servers" : "drop trigger api_refuse");
    EXPECT_EQ(Statuses(), "A=0,B=1,C=1,D=0,E=0");
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors().back().find("recusado"), std::string::npos) << Errors().back();
    // After the failure the screen is enabled again with no pending waits.
    EXPECT_TRUE(sel->isEnabled());
    EXPECT_EQ(sel->WaitCount(), 0);

    ChooseRow(sel, "E");
    Activate(sel, mbYes);
    EXPECT_EQ(Statuses(), "A=0,B=0,C=1,D=0,E=1");
}

TEST_F(ChipperScreensTest, TheChippersLookupListsOnlyActiveServers) {
    Exec("insert into api_servers (id, nome, endereco, id_api_modelo, status) values "
         "(1, 'A', 'http://a', 1, 1), (2, 'B', 'http://b', 1, 0)");
    // With ativo "S" the filter is locked on Ativo and disabled, so B, which is inactive, is not
    // listed.
    auto* sel =
        Open<TFAPI_ServersSel>([](TFAPI_ServersSel& s) { s.Params().ValueOf("ativo").SetString("S"); });
    ASSERT_TRUE(Listed(sel));
    EXPECT_EQ(sel->CBStatus->currentText(), QStringLiteral("Ativo"));
    EXPECT_FALSE(sel->CBStatus->isEnabled());
    EXPECT_EQ(Rows(sel, "nome"), std::vector<std::string>{"A"});
}

TEST_F(ChipperScreensTest, TheCallLogIsOnlyLookedAt) {
    Exec("insert into api_servers (id, nome, endereco, id_api_modelo, status) values (1, 'A', 'http://a', 1, "
         "1)");
    // A project without crop, season or agreement; the list searches by project code, so the row
    // without a project is not among its results.
    Exec("insert into genotipagem (id, status, projeto_codigo) values (5, 1, 'CHP1')");
    Exec("insert into log_api_json (id, id_api_servers, id_genotipagem, dinc, json_envio, json_retorno, "
         "fullpath, operation) values "
         "(1, 1, 5, '2026-12-01 10:00:00', '{\"a\":1}', NULL, 'http://a/production', 1), "
         "(2, 1, NULL, '2026-12-01 11:00:00', NULL, NULL, '/tmp/x.json', NULL), "
         "(3, 1, 5, '2026-12-01 12:00:00', NULL, NULL, 'http://a/result', 2)");
    Main();
    // It opens as a tab, and searches are blocked until SearchDenyCount falls to 0.
    auto* sel = dynamic_cast<TFAPILogSel*>(Main().OpenFrame("TFAPILogSel", nullptr, nullptr, nullptr, omTab));
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000));
    sel->BSearch->click();
    ASSERT_TRUE(WaitFor([&] { return sel->LRegistros->text() == QStringLiteral("Registros: 2"); }, 20000));
    EXPECT_EQ(sel->SelControl()->FrameCaption, ToQString(Cp("API Log - Comunicação")));
    EXPECT_FALSE(sel->BInsert->isVisible());
    EXPECT_FALSE(sel->BUpdate->isVisible());
    EXPECT_FALSE(sel->BDelete->isVisible());
    std::vector<std::string> ids;
    for (int i = 0; i < sel->SG->SQL()->RecordCount(); ++i)
        ids.push_back(sel->SG->SQL()->FieldValueAt(i, "id").AsString());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "3"}));
    // A project without crop: empty crop columns, the operation as its text.
    TXVariant op = TXVariant::FromInt(1);
    sel->SG->OnReadData(*sel->SG, 5, 0, op);
    EXPECT_EQ(sel->SG->SQL()->FieldValueAt(0, "projeto_codigo").AsString(), "CHP1");
    EXPECT_EQ(sel->SG->SQL()->FieldValueAt(0, "nome_cultura").AsString(), "");
    EXPECT_EQ(op.AsString(), "PRODUCTION CREATE");

    // Opening in update mode shows an error and the screen either is not created or is closing.
    auto* edit = OpenCad<TFAPILogCad>(coUpdate, {{"id", "1"}});
    EXPECT_TRUE(!edit || edit->Closing());
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), Cp("Não há edição nesse Cadastro."));

    // Consult mode opens with read-only panes, and a null reply shows as an empty pane.
    auto* view = OpenCad<TFAPILogCad>(coConsult, {{"id", "1"}});
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->Closing());
    EXPECT_EQ(view->LOperation->text(), QStringLiteral("PRODUCTION CREATE"));
    EXPECT_EQ(view->MEnvio->toPlainText(), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(view->MRetorno->toPlainText(), QString()) << "a null reply is an empty pane";
    EXPECT_TRUE(view->MEnvio->isReadOnly());
}

// Status 0 is Inativo and 1 is Ativo; anything else, null included, is Erro. Operations 1 to 4 and
// 99 have names, 0 and 7 give "", and null gives "Null".
TEST(ChipperTexts, StatusAndOperationTexts) {
    struct {
        TXVariant value;
        const char* status;
        const char* operation;
    } const cases[] = {
        {TXVariant::FromInt(0), "Inativo", ""},
        {TXVariant::FromInt(1), "Ativo", "PRODUCTION CREATE"},
        {TXVariant::FromInt(2), "Erro", "PRODUCTION RESULT"},
        {TXVariant::FromInt(3), "Erro", "MERGE CREATE"},
        {TXVariant::FromInt(4), "Erro", "MERGE RESULT"},
        {TXVariant::FromInt(99), "Erro", "SMT. SELECIONADA"},
        {TXVariant::FromInt(7), "Erro", ""},
        {TXVariant::Null(), "Erro", "Null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiServerStatusText(c.value), c.status) << c.value.AsString();
        EXPECT_EQ(ApiOperationText(c.value), c.operation) << c.value.AsString();
    }
    // The timestamp becomes day_month_year-hour_minute_second.
    EXPECT_EQ(ChipperLogProposedName("PRJ01", "2026-03-07 09:05:01"), "Log_Erro_PRJ01_07_03_2026-09_05_01");
    // Only the file name is upper-cased; its extension is replaced by .CSV, or .CSV is added when
    // there is none.
    EXPECT_EQ(ChipperLogPath("/tmp/some/dir/x.txt"), "/tmp/some/dir/X.CSV") << "the folder keeps its case";
    EXPECT_EQ(ChipperLogPath("/tmp/dir/log_erro"), "/tmp/dir/LOG_ERRO.CSV");
}

TEST_F(ChipperScreensTest, TheErrorLogIsSavedAsTheUserChooses) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/logs";
    std::filesystem::create_directory(folder);
    auto* log = Open<TFTAVRIN_LOG>();
    log->ShowProject("PRJ01", "Chipper", "1", "Folha", -1, -1, -1);
    // The file is written with CRLF line ends and a final CRLF.
    log->SetLog(Cp("linha 1;Seleção\nlinha 2"));
    log->SetErrorCount(2);
    EXPECT_EQ(log->LLinhas->text(), ToQString(Cp("Seleção com Erro: 2")));

    // x.txt is saved as X.CSV, and the save dialog proposes a name that starts with
    // Log_Erro_PRJ01_.
    dialogs.PushPath(folder + "/x.txt");
    QTest::mouseClick(log->BSalvar, Qt::LeftButton);
    const std::string saved = folder + "/X.CSV";
    ASSERT_FALSE(dialogs.Calls.empty());
    EXPECT_EQ(dialogs.Calls.front().Kind, TXScriptedDialogs::dkSave);
    EXPECT_EQ(dialogs.Calls.front().Initial.rfind("Log_Erro_PRJ01_", 0), 0u) << dialogs.Calls.front().Initial;
    EXPECT_EQ(Slurp(saved), Cp("linha 1;Seleção\r\nlinha 2\r\n"));

    // An existing file: "No" leaves it, "Yes" writes it again.
    log->SetLog("outro");
    dialogs.Calls.clear();
    dialogs.PushPath(saved);
    dialogs.PushAnswer(mbNo);
    QTest::mouseClick(log->BSalvar, Qt::LeftButton);
    ASSERT_EQ(dialogs.Calls.size(), 2u);
    // When the chosen file already exists the user is asked whether to overwrite it, with No as
    // the default; No keeps the old contents.
    EXPECT_EQ(dialogs.Calls[0].Initial, saved) << "the name chosen before is proposed";
    EXPECT_EQ(dialogs.Calls[1].Text, "O Arquivo [" + saved + "] existe.\r\nSobrescrever?");
    EXPECT_EQ(dialogs.Calls[1].Default, mbNo);
    EXPECT_EQ(Slurp(saved), Cp("linha 1;Seleção\r\nlinha 2\r\n"));
    dialogs.PushPath(saved);
    dialogs.PushAnswer(mbYes);
    QTest::mouseClick(log->BSalvar, Qt::LeftButton);
    EXPECT_EQ(Slurp(saved), "outro\r\n");

    // A folder that cannot be written: said, and the window stays.
    dialogs.Calls.clear();
    // A path whose folder does not exist gives an error starting "Erro ao GRAVAR arquivo.", the
    // window stays open and no folder is created.
    dialogs.PushPath(folder + "/missing/y.csv");
    QTest::mouseClick(log->BSalvar, Qt::LeftButton);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back().rfind("Erro ao GRAVAR arquivo.", 0), 0u);
    EXPECT_FALSE(log->Closing());
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

} // namespace

// These screens are widgets, so the tests run under a QApplication.
int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
