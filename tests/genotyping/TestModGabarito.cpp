// Template model files made by the exchange layer: a good 96-well model, each content check with its
// message, a wrong structure, lower-case kinds, the export round trip and the files left in the
// user's folders.
#include "exchange/UExchangeFixture.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "exchange/UXZip.h"
#include "genotyping/UXModGabarito.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// One row of Mod_Gabarito as MakeModel writes it: placa, seq, linha and coluna go to PLACA,
// SEQUENCIA_COLETA, LINHA and COLUNA, poco to POCO, amostra to AMOSTRA and info to INFO_CONTROLE,
// where an empty info is written as NULL.
struct Row {
    int placa, seq, linha, coluna;
    std::string poco, amostra, info;
};

// 8 x 12 in collection order; column 12 of rows A-D holds controls ("1", "2", an empty one, "x5").
std::vector<Row> Good96() {
    std::vector<Row> rows;
    for (int l = 1; l <= 8; ++l)
        for (int c = 1; c <= 12; ++c) {
            // The collection order is row by row, so seq = (l - 1) * 12 + c; for row C (l = 3) and
            // column 12 that is 24 + 12 = 36, index 35, and the well name is the letter 'A' + 2
            // followed by the column, "C12".
            Row r{1, (l - 1) * 12 + c, l, c, std::string(1, char('A' + l - 1)) + std::to_string(c), "T", ""};
            if (c == 12 && l <= 4) {
                r.amostra = "C";
                // Rows A to D get "1", "2", "" (written as NULL) and "x5" in turn, so four wells
                // are controls and 96 - 4 = 92 are treatment wells.
                r.info = std::vector<std::string>{"1", "2", "", "x5"}[l - 1];
            }
            rows.push_back(r);
        }
    return rows;
}

class ModGabaritoTest : public ExchangeTest {
protected:
    // A model file made by the exchange layer and filled with rows; withKey false drops the primary key
    // so that repeated well names can be written.
    std::string MakeModel(const std::string& name, const std::vector<Row>& rows, bool withKey = true) {
        // The file is made by CreateEmptyFile, so it has the real table and views, and the test
        // rows are then added through a separate connection.
        const std::string file = Path(name);
        TXModGabarito m;
        EXPECT_TRUE(m.CreateEmptyFile(file)) << LastError();
        TXMDBConnection conn;
        conn.Open("Data Source=" + file + ";");
        // The case "a1 and A1" needs two rows whose well names differ only by case, which the key
        // would not accept.
        if (!withKey)
            conn.Execute("DROP INDEX PK_Mod_Gabarito");
        // All rows go in one transaction, committed and closed before returning, so Load sees
        // every row on disk.
        conn.BeginTrans();
        for (const Row& r : rows) {
            auto ins = MDBPrepareSQL(
                &conn, "INSERT INTO Mod_Gabarito (PLACA, SEQUENCIA_COLETA, LINHA, COLUNA, POCO, "
                       "AMOSTRA, INFO_CONTROLE) VALUES (:placa, :seq, :linha, :coluna, :poco, "
                       ":amostra, :info)");
            ins->SetInteger("placa", r.placa);
            ins->SetInteger("seq", r.seq);
            ins->SetInteger("linha", r.linha);
            ins->SetInteger("coluna", r.coluna);
            ins->SetText("poco", r.poco);
            ins->SetText("amostra", r.amostra);
            // An empty info is bound as NULL, and the load reads it back as "", as the expected
            // well A1 shows.
            if (r.info.empty())
                ins->SetNull("info");
            else
                ins->SetText("info", r.info);
            ins->ExecSQL();
        }
        conn.CommitTrans();
        conn.Close();
        // Clearing here keeps CreateEmptyFile's success message out of the Shown() of the test
        // that calls MakeModel.
        Dialogs.Clear();
        return file;
    }
    // Every text shown, in UTF-8.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const auto& c : Dialogs.Calls)
            out.push_back(Cp1252ToUtf8(c.Text));
        return out;
    }
    // The files an archive holds, by name.
    static std::map<std::string, std::string> Unpacked(const std::string& archive) {
        std::map<std::string, std::string> files;
        std::string current, error;
        // The first callback opens an entry by name and creates it in the map even if no chunk
        // follows, the second appends each chunk to the entry last opened, and returning true lets
        // the read go on.
        TXZipSink sink{[&](const std::string& n, uint32_t) {
                           current = n;
                           files[n];
                           return true;
                       },
                       [&](std::string_view chunk) {
                           files[current] += chunk;
                           return true;
                       },
                       [] { return true; }};
        // EXPECT rather than ASSERT, so the entries read so far are still returned when the read
        // fails.
        EXPECT_TRUE(XZipRead(archive, sink, error)) << error;
        return files;
    }
};

} // namespace

TEST_F(ModGabaritoTest, AGood96WellModelLoadsWithItsCountsWellsAndArchive) {
    auto rows = Good96();
    rows[0].amostra = "t"; // kinds in lower case are taken and stored upper-cased
    rows[35].amostra = "c";
    rows[35].info = "ab";
    rows[1].poco = "a2"; // the well name as written
    const std::string file = MakeModel("MODELO.MDB", rows);
    // A file with the archive's base name lies next to the model, to show the load neither
    // replaces it nor writes an archive beside the model.
    WriteBytes(Path("MODELO.XZIP"), "a file of the user's"); // never touched by the load
    const std::string before = ReadBytes(file);

    TXModGabarito m;
    std::vector<std::string> stages;
    // Each wait-stage text is recorded in order; the last one is expected to be empty, which
    // closes the panel.
    m.OnWait = [&](const std::string& s) { stages.push_back(Cp1252ToUtf8(s)); };
    ASSERT_TRUE(m.Load(file)) << testing::PrintToString(Shown());
    EXPECT_TRUE(Dialogs.Calls.empty()) << testing::PrintToString(Shown());
    EXPECT_EQ(m.QtePlaca, 1);
    EXPECT_EQ(m.NLinha, 8);
    EXPECT_EQ(m.NColuna, 12);
    EXPECT_EQ(m.PocoUtil, 92);
    EXPECT_EQ(m.PocoControle, 4);
    ASSERT_EQ(m.Wells.size(), 96u);
    EXPECT_EQ(m.Wells[0], (TXGabaritoWell{1, 1, 1, 1, "A1", "T", ""}));
    EXPECT_EQ(m.Wells[1].Poco, "a2");
    // Index 35 is seq 36 at row 3, column 12 ("C12"); the "c" and "ab" set above come back as "C"
    // and "AB".
    EXPECT_EQ(m.Wells[35], (TXGabaritoWell{1, 36, 3, 12, "C12", "C", "AB"}));
    // Index 47 is seq 48, row 4 (D), column 12, and its control info "x5" is stored as "X5".
    EXPECT_EQ(m.Wells[47], (TXGabaritoWell{1, 48, 4, 12, "D12", "C", "X5"}));
    for (size_t i = 0; i < m.Wells.size(); ++i)
        EXPECT_EQ(m.Wells[i].SeqColeta, static_cast<int>(i) + 1);

    EXPECT_EQ(m.NomeArquivo, "MODELO.MDB");
    // ArquivoMdb must unpack to exactly one entry named like the model, holding the bytes read
    // before the load.
    const auto packed = Unpacked(m.ArquivoMdb);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed.begin()->first, "MODELO.MDB");
    EXPECT_EQ(packed.begin()->second, before) << "the archive holds the file as it is";
    EXPECT_EQ(ReadBytes(file), before) << "checking the file never writes into it";
    EXPECT_EQ(Files(), (std::set<std::string>{"MODELO.MDB", "MODELO.XZIP"}));
    EXPECT_EQ(ReadBytes(Path("MODELO.XZIP")), "a file of the user's");
    EXPECT_EQ(stages.front(), "Iniciando Validação do Banco de Dados.");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Verificando Poço duplicado."), stages.end());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Compactando Banco de Dados."), stages.end());
    EXPECT_EQ(stages.back(), "") << "the wait panel is closed";
    EXPECT_TRUE(m.CheckBeforeSave());
}

// Each content check refuses with its message (the first that finds rows), and the model keeps what it
// held before the failed reload.
TEST_F(ModGabaritoTest, EachContentCheckRefusesWithItsMessage) {
    struct TCase {
        const char* name;
        std::function<void(std::vector<Row>&)> change;
        bool withKey;
        const char* message;
    };
    // Each case starts from Good96, changes it once and names the single message expected.
    const std::vector<TCase> cases = {
        {"every well on plate 2",
         [](auto& r) {
             for (auto& w : r)
                 w.placa = 2;
         },
         true, "Conferência do campo [Placa]: \r\n Esse campo deve conter somente o valor 1."},
        {"plates 1 and 2", [](auto& r) { r[95].placa = 2; }, true,
         "Conferência do campo [Placa]: \r\n Esse campo deve conter somente o valor 1."},
        {"order 1, 2, 4",
         [](auto& r) {
             // Three rows with sequences 1, 2 and 4: the highest found is 4 while three rows make
             // the expected highest 3.
             r.resize(3);
             r[2].seq = 4;
         },
         true,
         "Conferência da sequência de coleta incompleta: \r\n Placa: 1.\r\n Maior Sequencia encontrada: "
         "4.\r\n"
         " Maior Sequencia esperada: 3."},
        {"repeated order", [](auto& r) { r[1].seq = 1; }, true,
         "Sequencia de coleta duplicada:\r\nPlaca: 1   Seq. Coleta: 1   Ocorrência: 2\r\n"},
        {"repeated position", [](auto& r) { r[1].coluna = 1; }, true,
         "Sequencia de Coordenada(linha,coluna) duplicada:\r\nPlaca: 1   Linha: 1   Coluna: 1   Ocorrência: "
         "2\r\n"},
        {"a1 and A1", [](auto& r) { r[1].poco = "a1"; }, false,
         "Poço(s) duplicado(s):\r\nPlaca: 1   Poço: A1   Ocorrência: 2\r\n"},
        {"one well missing", [](auto& r) { r.pop_back(); }, true,
         "Placa(s) Incompleta(s):\r\nPlaca: 1   Total de Linha: 8   Total de Coluna: 12   Poços Contados: 95 "
         "  "
         "Poços Esperados: 96\r\n"},
        {"kind X",
         [](auto& r) {
             // Two bad kinds give two lines, in collection order (5, then 7), each showing the
             // value as written ("z" stays lower case).
             r[4].amostra = "X";
             r[6].amostra = "z";
         },
         true,
         "Placa(s) Status de Controle Incorreto:\r\n"
         "Placa: 1   Sequencia Coleta: 5   Controle: Valor Informado [X], Esperado [C]ontrole / "
         "[T]ratamento. \r\n"
         "Placa: 1   Sequencia Coleta: 7   Controle: Valor Informado [z], Esperado [C]ontrole / "
         "[T]ratamento. \r\n"},
    };
    TXModGabarito m;
    // A good load first, so every failed reload can be compared with what the model held.
    ASSERT_TRUE(m.Load(MakeModel("BOM.MDB", Good96())));
    const TXModGabarito stored = m;
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = Good96();
        c.change(rows);
        // Each case writes a file of its own, RUIM1.MDB, RUIM2.MDB and so on.
        const std::string file = MakeModel("RUIM" + std::to_string(++n) + ".MDB", rows, c.withKey);
        EXPECT_FALSE(m.Load(file));
        // Exactly one message per case: the load stops at the first check that finds rows.
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(m.Wells, stored.Wells);
        EXPECT_EQ(m.ArquivoMdb, stored.ArquivoMdb);
        EXPECT_EQ(m.PocoUtil, stored.PocoUtil);
        // The name of the last good file stays after a refused load.
        EXPECT_EQ(m.NomeArquivo, "BOM.MDB");
    }
}

TEST_F(ModGabaritoTest, AFileOfAnotherShapeIsRefusedByItsStructure) {
    TXModGabarito m;
    // Missing file.
    EXPECT_FALSE(m.Load(Path("NADA.MDB")));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Arquivo [" + Path("NADA.MDB") + "] não encontrado."});

    // A treatment list instead of a model.
    Dialogs.Clear();
    {
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(Path("TRAT.MDB"));
        // A file of the treatment kind has no Mod_Gabarito table, so the structure check fails on
        // the table itself.
        ASSERT_TRUE(CreateMDBFile(db, mdkTratamento));
    }
    EXPECT_FALSE(m.Load(Path("TRAT.MDB")));
    EXPECT_EQ(Shown(),
              std::vector<std::string>{
                  "Erro ao Validar a estrutura das tabelas: \r\nTabela: Mod_Gabarito não encontada."});

    // LINHA written as text.
    Dialogs.Clear();
    {
        TXMDBConnection conn;
        // A hand-made table with the right names but LINHA as text; the message must begin with
        // the table and mention LINHA.
        TXMDBConnection::CreateFile(Path("TEXTO.MDB"));
        conn.Open("Data Source=" + Path("TEXTO.MDB") + ";");
        conn.Execute(
            "CREATE TABLE Mod_Gabarito (PLACA LONG, SEQUENCIA_COLETA LONG, LINHA TEXT(10), COLUNA LONG, "
            "POCO TEXT(10), AMOSTRA TEXT(1), INFO_CONTROLE TEXT(5))");
    }
    EXPECT_FALSE(m.Load(Path("TEXTO.MDB")));
    ASSERT_EQ(Shown().size(), 1u);
    // rfind with position 0 returning 0 is a prefix test.
    EXPECT_EQ(Shown()[0].rfind("Erro ao Validar a estrutura das tabelas: \r\nTabela: Mod_Gabarito", 0), 0u)
        << Shown()[0];
    EXPECT_NE(Shown()[0].find("LINHA"), std::string::npos) << Shown()[0];
    // This model never loaded successfully, so it holds no wells and cannot be saved.
    EXPECT_TRUE(m.Wells.empty());
    EXPECT_FALSE(m.CheckBeforeSave());
    EXPECT_EQ(Shown().back(), "Deve-se carregar o modelo do gabarito.");
}

TEST_F(ModGabaritoTest, TheEmptyModelFileHasItsTableAndEightViews) {
    TXModGabarito m;
    const std::string file = Path("VAZIO.MDB");
    ASSERT_TRUE(m.CreateEmptyFile(file));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Banco de dados Criado com sucesso.\r\nArquivo: " + file});
    {
        TXMDBConnection conn;
        conn.Open("Data Source=" + file + ";Mode=Read;");
        // The view count is read from sqlite_master, since the model file opens as SQLite.
        auto q = MDBSelectSQL(&conn, "SELECT COUNT(*) AS N FROM sqlite_master WHERE type = 'view'");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Field(0).AsInt64(), 8);
        for (const TXMDBView& v : MDBViews(mdkModGabarito)) {
            // Each view marked Created must also be selectable, not only present.
            if (v.Created) {
                EXPECT_NE(MDBSelectSQL(&conn, "SELECT * FROM [" + v.Name + "]"), nullptr) << v.Name;
            }
        }
    }
    // An empty model passes the checks but holds no wells: it cannot be saved.
    Dialogs.Clear();
    EXPECT_TRUE(m.Load(file));
    EXPECT_TRUE(m.Wells.empty());
    EXPECT_FALSE(m.CheckBeforeSave());
    // An existing file is not replaced.
    Dialogs.Clear();
    const std::string bytes = ReadBytes(file);
    // A second create on the same path is refused with a message and leaves the file byte for byte
    // as it was.
    EXPECT_FALSE(m.CreateEmptyFile(file));
    EXPECT_FALSE(Dialogs.Calls.empty());
    EXPECT_EQ(ReadBytes(file), bytes);
}

TEST_F(ModGabaritoTest, ExportRecreatesTheLoadedFileAndNeverReplacesOne) {
    const std::string file = MakeModel("MODELO.MDB", Good96());
    const std::string original = ReadBytes(file);
    TXModGabarito m;
    ASSERT_TRUE(m.Load(file));

    const std::string out = Path("saida");
    // Export needs an existing folder; the missing folder further down is refused with "Diretório
    // inválido".
    std::filesystem::create_directory(out);
    ASSERT_TRUE(m.Export(out)) << testing::PrintToString(Shown());
    EXPECT_EQ(Shown(), std::vector<std::string>{"Arquivo MODELO.MDB exportado com sucesso."});
    // The exported file is the original byte for byte, so the archive kept in the model restores
    // it unchanged.
    EXPECT_EQ(ReadBytes(out + "/MODELO.MDB"), original);
    // Only the model is in the folder, so no archive or temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1) << "no archive left behind";

    // The exported file loads again into the same model.
    TXModGabarito again;
    ASSERT_TRUE(again.Load(out + "/MODELO.MDB"));
    EXPECT_EQ(again.Wells, m.Wells);

    // A folder that holds the file: refused, untouched.
    Dialogs.Clear();
    // A file already in the target folder is refused and keeps the user's bytes.
    WriteBytes(out + "/MODELO.MDB", "do usuario");
    EXPECT_FALSE(m.Export(out));
    EXPECT_EQ(Shown(), std::vector<std::string>{"O Arquivo " + out + "/MODELO.MDB já existe."});
    EXPECT_EQ(ReadBytes(out + "/MODELO.MDB"), "do usuario");

    Dialogs.Clear();
    EXPECT_FALSE(m.Export(Path("nao-existe")));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Diretório inválido"});

    // A damaged archive: the layer's message, nothing in the folder, never a success.
    Dialogs.Clear();
    const std::string empty = Path("vazia");
    std::filesystem::create_directory(empty);
    // A copy whose archive is cut to half its size cannot be unpacked, so the export must fail.
    TXModGabarito broken = m;
    broken.ArquivoMdb = broken.ArquivoMdb.substr(0, broken.ArquivoMdb.size() / 2);
    EXPECT_FALSE(broken.Export(empty));
    ASSERT_FALSE(Shown().empty());
    for (const auto& text : Shown())
        EXPECT_EQ(text.find("sucesso"), std::string::npos) << text;
    // The failed export leaves the folder empty, with no partial file.
    EXPECT_TRUE(std::filesystem::is_empty(empty));
}
