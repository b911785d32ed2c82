// Against a real data server (SQLite and PostgreSQL): the control wells a template gives, the duplicate
// project code of the save, the locate screen's access check and a template model's stored archive.
#include "dataserver/sessions/USessionFixture.h"
#include "exchange/UXMDBConnection.h"
#include "foundation/UCp1252.h"
#include "genotyping/UXGenotipagemChecks.h"
#include "genotyping/UXModGabarito.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

// Fixture with statement execution that asserts success. Its scripted dialogs are installed for
// the lifetime of each test. dialogs is declared before scope, so it is constructed before the
// scope that refers to it and destroyed after it.
class GenotipagemSaveTest : public SessionsTest {
protected:
    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
};

} // namespace

// Template 1 has four control ('C') wells with the texts 'X', '', NULL and '7', plus a 'T' well,
// and template 2 has one control. Only the two control wells of template 1 with a non-empty text
// come back.
TEST_F(GenotipagemSaveTest, TemplateControlsAreTheControlWellsWithAText) {
    Exec("CREATE TABLE GABARITO_ITEM (ID_GABARITO INTEGER NOT NULL, PLACA INTEGER NOT NULL, SEQ_COLETA "
         "INTEGER, "
         "LINHA INTEGER, COLUNA INTEGER, POCO VARCHAR(10) NOT NULL, AMOSTRA VARCHAR(1), INFO_CONTROLE "
         "VARCHAR(5), "
         "PRIMARY KEY (ID_GABARITO, PLACA, POCO))");
    Exec("INSERT INTO GABARITO_ITEM (ID_GABARITO, PLACA, SEQ_COLETA, POCO, AMOSTRA, INFO_CONTROLE) VALUES "
         "(1, 1, 4, 'D12', 'C', '7'), (1, 1, 1, 'A12', 'C', 'X'), (1, 1, 2, 'B12', 'C', ''), "
         "(1, 1, 3, 'C12', 'C', NULL), (1, 1, 5, 'A1', 'T', 'Z'), (2, 1, 1, 'A12', 'C', '9')");
    // Query binds the named parameters through the callback and returns null on failure, leaving
    // the reason in sess->error.
    TXSQL* rows = sess->Query(kSQLTemplateControls, [](TXSQL& s) {
        s.ParamInteger("id_gabarito", 1);
        s.ParamString("amostra", "C");
    });
    ASSERT_NE(rows, nullptr) << sess->error;
    const auto wells = TemplateControls(*rows);
    ASSERT_EQ(wells.size(), 2u);
    // A12 comes first although D12 was inserted first.
    EXPECT_EQ(wells[0].Poco, "A12");
    EXPECT_EQ(wells[0].InfoControle, "X");
    EXPECT_EQ(wells[1].Poco, "D12");
    EXPECT_EQ(wells[1].InfoControle, "7");
    // A non-empty result is the refusal message, because the text 'X' is not numeric.
    EXPECT_NE(ChipperTemplateCheck(wells), "") << "X is not a pan reference";
}

// The rows being checked: project 10 is the one being saved and is left out through the id
// parameter. REL1 also belongs to project 1 (Relacional, 24/25, PROPRIO). CHP1 belongs to project
// 2 (Chipper, 25/26, no agreement) and project 3 (Relacional, 25/26, PROPRIO).
TEST_F(GenotipagemSaveTest, DuplicateProjectCodes) {
    Exec("CREATE TABLE SAFRA (ID INTEGER NOT NULL PRIMARY KEY, CODIGO VARCHAR(10))");
    Exec("CREATE TABLE CONVENIO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(50))");
    Exec("CREATE TABLE CULTURA (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(50))");
    Exec("CREATE TABLE GENOTIPAGEM (ID INTEGER NOT NULL PRIMARY KEY, ID_CULTURA INTEGER, ID_SAFRA INTEGER, "
         "ID_CONVENIO INTEGER, PROJETO_CODIGO VARCHAR(20), TIPO_COLETA VARCHAR(1))");
    Exec("INSERT INTO SAFRA (ID, CODIGO) VALUES (1, '24/25'), (2, '25/26')");
    Exec("INSERT INTO CONVENIO (ID, NOME) VALUES (1, 'PROPRIO')");
    Exec("INSERT INTO CULTURA (ID, NOME) VALUES (1, 'SOJA'), (2, 'MILHO')");
    Exec("INSERT INTO GENOTIPAGEM VALUES (1, 1, 1, 1, 'REL1', 'R'), (2, 2, 2, NULL, 'CHP1', 'C'), "
         "(3, 1, 2, 1, 'CHP1', 'R'), (10, 1, 2, 1, 'NOVO', 'M')");
    // A missing agreement shows as an empty field between the separators, as in "25/26 /  /
    // Chipper".
    const std::string dupRel = "O Código de projeto está duplicado em: \r\n(SAFRA / CONVENIO / TIPO COLETA ) "
                               "\r\n24/25 / PROPRIO / Relacional";
    // Two rows, in whichever order the engine returns them.
    const std::string dupHead =
        "O Código de projeto está duplicado em: \r\n(SAFRA / CONVENIO / TIPO COLETA ) ";
    const std::vector<std::string> dupChp = {
        dupHead + "\r\n25/26 /  / Chipper\r\n25/26 / PROPRIO / Relacional",
        dupHead + "\r\n25/26 / PROPRIO / Relacional\r\n25/26 /  / Chipper"};
    // Accepts either order of the two CHP1 rows, each followed by the given tail.
    auto either = [&](const std::string& text, const std::string& tail) {
        return text == dupChp[0] + tail || text == dupChp[1] + tail;
    };
    struct TCase {
        const char* name;
        const char* code;
        const char* tipo;
        std::vector<TXMsgDlgBtn> answers;
        TXChainEnd end;
        // question holds the single dialog text expected: "*" means either order of the two CHP1
        // rows, and an empty value means no dialog is shown at all.
        std::string question; // UTF-8; "*": the two-row text; empty: none
    };
    // Traced through the rule: a code found in no other project passes silently. A code found only
    // in Relacional projects asks for confirmation, and the answer decides the end, even when the
    // project being saved is Chipper. A Chipper project whose code already belongs to a Chipper
    // project is refused without a dialog. A Manual project with the same code is only asked.
    const std::vector<TCase> cases = {
        {"no other project", "NOVO", "R", {}, ceNone, ""},
        {"a Relacional one, confirmed", "REL1", "R", {mbYes}, ceNone, dupRel + "\r\nConfirma Gravação?"},
        {"a Relacional one, declined", "REL1", "C", {mbNo}, ceDeclined, dupRel + "\r\nConfirma Gravação?"},
        {"a Chipper one for a Chipper project", "CHP1", "C", {}, ceRefused, ""},
        {"a Chipper one for a Manual project", "CHP1", "M", {mbYes}, ceNone, "*"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        // The answers are queued before the rule runs, because the rule shows its question while
        // it is being evaluated.
        for (auto a : c.answers)
            dialogs.PushAnswer(a);
        // Returns the other projects that use the same code; id 10, the project being saved, is
        // excluded.
        TXSQL* rows = sess->Query(kSQLProjectCodeDuplicates, [&](TXSQL& s) {
            s.ParamString("codigo", c.code);
            s.ParamInteger("id", 10);
        });
        ASSERT_NE(rows, nullptr) << sess->error;
        // ProjectCodeDuplicateRule returns a callable for the collection type; applied to the
        // rows, it gives the chain step with its end and message.
        const TXChainStep step = ProjectCodeDuplicateRule(c.tipo)(*rows);
        // The query is released after each case, so the loop does not keep every result set open.
        sess->gui.FreeSQL(sess->lastId);
        EXPECT_EQ(step.End, c.end);
        // On a refusal the text travels in step.Message for the chain to show, so no dialog may
        // have been called.
        if (c.end == ceRefused) {
            EXPECT_TRUE(either(Cp1252ToUtf8(step.Message),
                               "\r\nCódigo de Projeto do tipo CHIPPER não pode ser duplicado."))
                << Cp1252ToUtf8(step.Message);
            EXPECT_TRUE(dialogs.Calls.empty()) << "the chain shows the refusal";
        } else if (c.question.empty()) {
            EXPECT_TRUE(dialogs.Calls.empty());
        } else {
            ASSERT_EQ(dialogs.Calls.size(), 1u);
            const std::string shown = Cp1252ToUtf8(dialogs.Calls[0].Text);
            if (c.question == "*")
                EXPECT_TRUE(either(shown, "\r\nConfirma Gravação?")) << shown;
            else
                EXPECT_EQ(shown, c.question);
        }
    }
}

TEST_F(GenotipagemSaveTest, LocateAccessFollowsThePersonsCropsAndAgreements) {
    Exec("CREATE TABLE CONVENIOCULTURAUSUARIO (ID_CONVENIO INTEGER NOT NULL, ID_CULTURA INTEGER NOT NULL, "
         "ID_PESSOA INTEGER NOT NULL, PRIMARY KEY (ID_CONVENIO, ID_CULTURA, ID_PESSOA))");
    // Person 7 holds only agreement 1 with crop 1, and person 8 holds only agreement 2 with crop
    // 1.
    Exec("INSERT INTO CONVENIOCULTURAUSUARIO VALUES (1, 1, 7), (2, 1, 8)");
    const std::string refused = "O Usuário conectado não tem direito de acesso ao Projeto de Genotipagem\r\n"
                                "vinculado a [Cultura] / [Convênio].";
    struct TCase {
        int convenio, cultura, pessoa;
        bool granted;
    };
    // Access is granted only when the exact agreement, crop and person triple is present. Person 7
    // with agreement 2, or with crop 2, is refused even though each value appears in some row.
    for (const TCase& c :
         std::vector<TCase>{{1, 1, 7, true}, {2, 1, 7, false}, {1, 2, 7, false}, {2, 1, 8, true}}) {
        SCOPED_TRACE(std::to_string(c.convenio) + "/" + std::to_string(c.cultura) + "/" +
                     std::to_string(c.pessoa));
        TXSQL* rows = sess->Query(kSQLLocateAccess, [&](TXSQL& s) {
            s.ParamInteger("id_convenio", c.convenio);
            s.ParamInteger("id_cultura", c.cultura);
            s.ParamInteger("id_pessoa", c.pessoa);
        });
        ASSERT_NE(rows, nullptr) << sess->error;
        // An empty refusal text means access is granted.
        EXPECT_EQ(Cp1252ToUtf8(LocateAccessRefusal(*rows)), c.granted ? "" : refused);
        sess->gui.FreeSQL(sess->lastId);
    }
}

// A loaded model's archive stored in GABARITO_MDB and read back exports the very file that was loaded.
TEST_F(GenotipagemSaveTest, AModelStoredInTheDatabaseExportsTheLoadedFile) {
    // Ddl gives one statement per engine; the two differ only in the archive column's type, BLOB
    // or BYTEA.
    Exec(Ddl("CREATE TABLE GABARITO_MDB (ID_GABARITO INTEGER NOT NULL PRIMARY KEY, ARQUIVO_MDB BLOB, "
             "NOME_ARQUIVO VARCHAR(100), LOG_PESSOA INTEGER, LOG_DATA VARCHAR(20))",
             "CREATE TABLE GABARITO_MDB (ID_GABARITO INTEGER NOT NULL PRIMARY KEY, ARQUIVO_MDB BYTEA, "
             "NOME_ARQUIVO VARCHAR(100), LOG_PESSOA INTEGER, LOG_DATA VARCHAR(20))"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // encodeName gives the path in the local 8-bit encoding used by the std::string file calls
    // below.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string file = folder + "/MODELO.MDB";
    TXModGabarito loaded;
    ASSERT_TRUE(loaded.CreateEmptyFile(file));
    {
        TXMDBConnection conn;
        conn.Open("Data Source=" + file + ";");
        conn.Execute(
            "INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, 'A1', 'T', NULL), (1, 2, 1, 2, 'A2', 'C', '7')");
    }
    ASSERT_TRUE(loaded.Load(file));
    // The loaded archive contains NUL bytes, so it has to be stored and read back as binary rather
    // than as text ending at the first zero.
    ASSERT_NE(loaded.ArquivoMdb.find('\0'), std::string::npos) << "binary bytes travel";

    ASSERT_EQ(
        sess->Exec("INSERT INTO GABARITO_MDB (ID_GABARITO, ARQUIVO_MDB, NOME_ARQUIVO, LOG_PESSOA, LOG_DATA) "
                   "VALUES (:id, :arquivo, :nome, :pessoa, :data)",
                   [&](TXSQL& s) {
                       s.ParamInteger("id", 5);
                       // The archive goes in as a blob parameter so that every byte, the zeros
                       // included, is bound.
                       s.ParamBlob("arquivo", TXVariant::FromString(loaded.ArquivoMdb));
                       s.ParamString("nome", loaded.NomeArquivo);
                       s.ParamInteger("pessoa", 1);
                       s.ParamString("data", "2026-12-12 10:00:00");
                   }),
        "");
    TXSQL* rows =
        sess->Query("SELECT gmdb.id_gabarito, gmdb.nome_arquivo, gmdb.arquivo_mdb, gmdb.log_pessoa, "
                    "gmdb.log_data FROM gabarito_mdb gmdb WHERE gmdb.id_gabarito = :id_gabarito",
                    [](TXSQL& s) { s.ParamInteger("id_gabarito", 5); });
    ASSERT_NE(rows, nullptr) << sess->error;
    ASSERT_EQ(rows->RecordCount(), 1);
    TXModGabarito stored;
    // stored is rebuilt only from the row that was read, so the export depends on nothing but what
    // the database returned.
    stored.NomeArquivo = rows->FieldValueAt(0, "NOME_ARQUIVO").AsString();
    stored.ArquivoMdb = rows->FieldValueAt(0, "ARQUIVO_MDB").AsString();
    EXPECT_EQ(stored.ArquivoMdb, loaded.ArquivoMdb);

    const std::string out = folder + "/saida";
    std::filesystem::create_directory(out);
    // Export writes under the stored file name. The result is compared byte for byte with the file
    // that was loaded.
    ASSERT_TRUE(stored.Export(out));
    std::ifstream a(file, std::ios::binary), b(out + "/MODELO.MDB", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}
