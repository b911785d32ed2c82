// The four kinds of exchange file: created from their descriptions and read back equal, the structure
// comparison, and the check queries on the smallest rows that show each rule.

#include "UExchangeFixture.h"

#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"

namespace {

// Fixture for the exchange-file structure tests. It adds three helpers. Findings builds a file
// from raw statements and runs the structure check on it. Open creates a complete file of a kind
// from its description. Rows counts what a check query returns.
class MDBStructure : public ExchangeTest {
protected:
    // A file made by statements of its own (";" separated), compared with the kind's tables.
    std::vector<std::string> Findings(TXMDBKind kind, const std::string& ddl) {
        // Each call bumps mCount, so files in one test are F1.MDB, F2.MDB and so on. The "F"
        // prefix keeps them apart from the "K" files that Open names from the same counter.
        const std::string file = Path("F" + std::to_string(++mCount) + ".MDB");
        TXMDBConnection::CreateFile(file);
        TXMDBConnection conn;
        conn.Open("Data Source=" + file);
        // The whole ";"-separated script goes through one Execute call. The connection is closed
        // before the same object is handed to db together with the file name, which
        // CheckMDBStructure then reads through.
        conn.Execute(ddl);
        conn.Close();
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(file);
        std::vector<std::string> findings;
        // Only mdcReadError fails the test here. A mismatch is an expected outcome, and the caller
        // judges it by comparing the returned findings list.
        EXPECT_NE(CheckMDBStructure(db, kind, findings), mdcReadError);
        // The findings text is converted from Cp1252 to UTF-8 so it compares equal to the UTF-8
        // literals in the cases, such as "não".
        for (auto& f : findings)
            f = Cp1252ToUtf8(f);
        return findings;
    }
    // A new file of a kind, open.
    void Open(TXMDBKind kind, TXMDBConnection& conn, TDB_Struct& db) {
        db.SetConnection(&conn);
        db.SetFileName(Path("K" + std::to_string(++mCount) + ".MDB"));
        // LastError is streamed so a failed create or connect shows the library's own message.
        ASSERT_TRUE(CreateMDBFile(db, kind)) << LastError();
        ASSERT_TRUE(db.Connect()) << LastError();
    }
    // The query comes from MDBReaderSQL and not from the stored view. This lets it count views
    // whose Created flag is false, such as 001_STATUS_CONTROLE_ERRO, which is never created in the
    // file. If q is null, the loop is skipped and the count is 0.
    static int Rows(TXMDBConnection& conn, TXMDBKind kind, const char* view) {
        const TXMDBView* v = MDBView(kind, view);
        EXPECT_NE(v, nullptr) << view;
        auto q = MDBSelectSQL(&conn, MDBReaderSQL(*v));
        EXPECT_TRUE(q) << view;
        int n = 0;
        for (; q && !q->Eof(); q->Next())
            ++n;
        return n;
    }

private:
    // gtest builds a new fixture for every test, so numbering restarts at 1 in each test.
    int mCount = 0;
};

// Base Mod_Gabarito script with doubled blanks. Replace edits it by exact substring, so texts such
// as "TEXT(5)  NULL" (two blanks) must keep this spacing.
const char* kGabaritoDDL =
    "CREATE TABLE Mod_Gabarito(PLACA LONG  NOT NULL , SEQUENCIA_COLETA LONG  NOT NULL , "
    "LINHA LONG  NOT NULL , COLUNA LONG  NOT NULL , POCO TEXT(10)  NOT NULL , "
    "AMOSTRA TEXT(1)  NOT NULL , INFO_CONTROLE TEXT(5)  NULL )";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. from must occur in s, because find returning npos
    // makes std::string::replace throw std::out_of_range.
    s.replace(s.find(from), from.size(), to);
    return s;
}

// Every case is checked against mdkModGabarito. A missing table gives a single line. A column
// problem gives a "Tabela:" line followed by one "Campo:" line. Extra columns, tables and views,
// swapped NULL/NOT NULL, and other spellings of types (INTEGER, VARCHAR, NVARCHAR) all give no
// findings. The literals must match exactly, including the blank after "FLOAT".
TEST_F(MDBStructure, ComparisonFindings) {
    struct Case {
        const char* what;
        std::string ddl;
        std::vector<std::string> findings;
    } cases[] = {
        {"the same table", kGabaritoDDL, {}},
        {"table missing", "CREATE TABLE Outra(A LONG)", {"Tabela: Mod_Gabarito não encontada."}},
        {"column missing",
         Replace(kGabaritoDDL, ", INFO_CONTROLE TEXT(5)  NULL ", ""),
         {"Tabela: Mod_Gabarito", "Campo: INFO_CONTROLE não encontrado na tabela Mod_Gabarito."}},
        {"text widened",
         Replace(kGabaritoDDL, "POCO TEXT(10)", "POCO TEXT(40)"),
         {"Tabela: Mod_Gabarito",
          "Campo: POCO.  Estrutura Esperada: TEXT(10)  Estrutura retornada: TEXT(40)"}},
        {"type changed",
         Replace(kGabaritoDDL, "LINHA LONG", "LINHA FLOAT"),
         {"Tabela: Mod_Gabarito", "Campo: LINHA.  Estrutura Esperada: LONG   Estrutura retornada: FLOAT "}},
        {"extra column, table and view",
         Replace(kGabaritoDDL, "PLACA LONG", "EXTRA MEMO, PLACA LONG") +
             "; CREATE TABLE Extra(A LONG); CREATE VIEW 900_V (a) as SELECT a FROM Extra",
         {}},
        {"nullability ignored",
         Replace(Replace(kGabaritoDDL, "TEXT(5)  NULL", "TEXT(5) NOT NULL"), "PLACA LONG  NOT NULL",
                 "PLACA LONG NULL"),
         {}},
        {"other tools' type names",
         "CREATE TABLE mod_gabarito (placa INTEGER PRIMARY KEY, sequencia_coleta INT, linha BIGINT, coluna "
         "SMALLINT, "
         "poco VARCHAR(10), amostra CHAR(1), info_controle NVARCHAR(5))",
         {}},
    };
    // c.what names the failing case in the gtest output.
    for (const auto& c : cases)
        EXPECT_EQ(Findings(mdkModGabarito, c.ddl), c.findings) << c.what;
}

// The tables of the four kinds as their layout gives them, written out here by hand: one CREATE TABLE
// and its primary key per table, in creation order.
const std::vector<std::pair<TXMDBKind, std::vector<std::string>>> kKindDDL = {
    {mdkModGabarito,
     {"CREATE TABLE Mod_Gabarito(PLACA LONG NOT NULL, SEQUENCIA_COLETA LONG NOT NULL, LINHA LONG NOT NULL, "
      "COLUNA LONG NOT NULL, POCO TEXT(10) NOT NULL, AMOSTRA TEXT(1) NOT NULL, INFO_CONTROLE TEXT(5) NULL)",
      "CREATE UNIQUE INDEX [PK_Mod_Gabarito] ON [Mod_Gabarito] (PLACA,POCO) WITH PRIMARY"}},
    {mdkTratamento,
     {"CREATE TABLE Tratamento(NCC FLOAT NOT NULL, NC FLOAT NOT NULL, REP LONG NOT NULL, ORDEM_COLETA LONG NOT "
      "NULL, LINHAGEM TEXT(50) NULL, GENEALOGIA TEXT(200) NULL)",
      "CREATE UNIQUE INDEX [PK_Tratamento] ON [Tratamento] (NCC) WITH PRIMARY"}},
    {mdkLote,
     {"CREATE TABLE Lote(LOTE LONG NOT NULL, DESCRICAO_LOTE TEXT(20) NOT NULL, RELA_INICIAL FLOAT NOT NULL, "
      "RELA_FINAL FLOAT NOT NULL, SUBLOTE LONG NOT NULL, DESCRICAO_SUBLOTE TEXT(20) NOT NULL, QTE_TRATAMENTO "
      "LONG NOT NULL)",
      "CREATE UNIQUE INDEX [PK_Lote] ON [Lote] (LOTE,SUBLOTE) WITH PRIMARY"}},
    {mdkCampo,
     {"CREATE TABLE Configuracao(ID LONG NOT NULL, MAQUINA TEXT(40) NULL, RELA_INICIAL FLOAT NOT NULL, "
      "RELA_FINAL FLOAT NOT NULL, ID_LOTE LONG NOT NULL, DESCRICAO_LOTE TEXT(20) NOT NULL, INFO_DB LONG NOT "
      "NULL, ID_GENOTIPAGEM LONG NOT NULL, VERSION_MDB TEXT(20) NOT NULL, CB_NCC LONG NOT NULL, CB_NC_PLANTIO "
      "LONG NOT NULL, ALERT_SOUND TEXT(100) NULL)",
      "CREATE UNIQUE INDEX [PK_Configuracao] ON [Configuracao] (ID) WITH PRIMARY",
      "CREATE TABLE Lote(ID_SLOTE LONG NOT NULL, NOME TEXT(20) NOT NULL, QTE_TRATAMENTO LONG NOT NULL)",
      "CREATE UNIQUE INDEX [PK_Lote] ON [Lote] (ID_SLOTE) WITH PRIMARY",
      "CREATE TABLE Planta(NCC FLOAT NOT NULL, NC FLOAT NOT NULL, REP LONG NOT NULL)",
      "CREATE UNIQUE INDEX [PK_Planta] ON [Planta] (NCC) WITH PRIMARY",
      "CREATE TABLE Plantio(ID_SLOTE LONG NOT NULL, NC_PLANTIO FLOAT NOT NULL, NCC FLOAT NOT NULL, ID_USER LONG "
      "NOT NULL, DATA_PLANTIO TEXT(20) NOT NULL, ORIGEM_PLANTIO TEXT(20) NULL)",
      "CREATE UNIQUE INDEX [PK_Plantio] ON [Plantio] (NC_PLANTIO,NCC) WITH PRIMARY",
      "CREATE TABLE Plantio_Exc(ID_SLOTE LONG NOT NULL, NC_PLANTIO FLOAT NOT NULL, NCC FLOAT NOT NULL, ID_USER "
      "LONG NOT NULL, DATA_PLANTIO TEXT(20) NOT NULL, ORIGEM_PLANTIO TEXT(20) NULL, USER_PLANTIO_EXC LONG NULL, "
      "DATA_PLANTIO_EXC TEXT(20) NULL)",
      "CREATE UNIQUE INDEX [PK_Plantio_Exc] ON [Plantio_Exc] (NC_PLANTIO,NCC,DATA_PLANTIO_EXC) WITH PRIMARY",
      "CREATE TABLE Placa(ID_PLACA LONG NOT NULL, PLACA LONG NOT NULL, CODIGO TEXT(20) NOT NULL, TLINHA LONG NOT "
      "NULL, TCOLUNA LONG NOT NULL)",
      "CREATE UNIQUE INDEX [PK_Placa] ON [Placa] (ID_PLACA) WITH PRIMARY",
      "CREATE TABLE Placa_Poco(ID_PLACA LONG NOT NULL, PLACA LONG NOT NULL, POCO TEXT(5) NOT NULL, LINHA LONG "
      "NOT NULL, COLUNA LONG NOT NULL, SEQ_COLETA LONG NOT NULL, AMOSTRA TEXT(1) NOT NULL, STATUS_POCO LONG NOT "
      "NULL, NC_PLANTIO FLOAT NULL, USER_COLETA LONG NULL, DATA_COLETA TEXT(20) NULL, ORIGEM_COLETA TEXT(20) "
      "NULL)",
      "CREATE UNIQUE INDEX [PK_Placa_Poco] ON [Placa_Poco] (ID_PLACA,POCO,STATUS_POCO) WITH PRIMARY",
      "CREATE TABLE Placa_Poco_Exc(ID_PLACA LONG NOT NULL, PLACA LONG NOT NULL, POCO TEXT(5) NOT NULL, LINHA "
      "LONG NOT NULL, COLUNA LONG NOT NULL, SEQ_COLETA LONG NOT NULL, AMOSTRA TEXT(1) NOT NULL, STATUS_POCO LONG "
      "NOT NULL, NC_PLANTIO FLOAT NULL, USER_COLETA LONG NULL, DATA_COLETA TEXT(20) NULL, ORIGEM_COLETA "
      "TEXT(20) NULL, USER_COLETA_EXC LONG NULL, DATA_COLETA_EXC TEXT(20) NULL)",
      "CREATE UNIQUE INDEX [PK_Placa_Poco_Exc] ON [Placa_Poco_Exc] (ID_PLACA,POCO,DATA_COLETA_EXC) WITH PRIMARY",
      "CREATE TABLE Usua(ID_USER LONG NOT NULL, NOME TEXT(60) NOT NULL, CODIGO TEXT(15) NOT NULL, SENHA "
      "TEXT(34) NOT NULL)",
      "CREATE UNIQUE INDEX [PK_Usua] ON [Usua] (ID_USER) WITH PRIMARY"}},
};

// One blank between words, none before "," and ")" nor after "(" and ",".
std::string Squeezed(const std::string& ddl) {
    std::string out;
    for (char c : ddl) {
        // Leading blanks and blanks after a blank, "(" or "," are dropped. For example, "LONG  NOT
        // NULL , SEQ" becomes "LONG NOT NULL,SEQ", while "] (" keeps its blank.
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '(' || out.back() == ','))
            continue;
        // A blank that came just before "," or ")" is removed when that character arrives. Blanks
        // after ")" are kept.
        if ((c == ',' || c == ')') && !out.empty() && out.back() == ' ')
            out.pop_back();
        out += c;
    }
    // Trailing blanks survive the loop only when the input ends with them, so they are stripped
    // here.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Checks each kind two ways: the SQL its description generates, and a file built from the
// hand-written SQL.
TEST_F(MDBStructure, EveryKindsTablesAreThoseOfTheLayoutWrittenOutByHand) {
    for (const auto& [kind, ddl] : kKindDDL) {
        // The commands the descriptions create, against the hand-written ones: a width, type, required
        // flag, column order or key that differs fails here.
        std::vector<std::string> made;
        // Each table adds its CREATE TABLE followed by its index statements. The comparison is one
        // flat list, so the table order and the statement order both count.
        for (const auto& t : MDBTables(kind)) {
            made.push_back(Squeezed(TDB_Struct::CreateTableSQL(*t)));
            for (const std::string& index : TDB_Struct::CreateIndexSQL(*t))
                made.push_back(Squeezed(index));
        }
        std::vector<std::string> want;
        for (const std::string& statement : ddl)
            want.push_back(Squeezed(statement));
        // kind is streamed as its enum value to name the failing kind.
        EXPECT_EQ(made, want) << kind;

        // A file made from the hand-written commands passes the reader's structure check.
        std::string script;
        // The statements are joined into a single script because Findings runs all of them in one
        // Execute.
        for (const std::string& statement : ddl)
            script += statement + ";\n";
        EXPECT_EQ(Findings(kind, script), std::vector<std::string>{}) << kind;
    }
}

TEST_F(MDBStructure, EveryKindIsCreatedFromItsDescriptionAndReadBackEqual) {
    for (TXMDBKind kind : {mdkModGabarito, mdkTratamento, mdkLote, mdkCampo}) {
        TXMDBConnection conn;
        TDB_Struct db;
        Open(kind, conn, db);
        std::vector<std::string> views;
        // The files are SQLite databases, so views are listed from sqlite_master. ORDER BY rowid
        // gives creation order. q is used without a null check.
        for (auto q =
                 MDBSelectSQL(&conn, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY rowid");
             !q->Eof(); q->Next())
            views.push_back(q->Field(0).AsString());
        // Only views with Created set are expected in the file, in the order MDBViews lists them.
        std::vector<std::string> want;
        for (const auto& v : MDBViews(kind))
            if (v.Created)
                want.push_back(v.Name);
        EXPECT_EQ(views, want) << kind;

        // From here, the structure read back from the file must equal the description table by
        // table and field by field.
        ASSERT_TRUE(db.LoadStructure());
        const auto expected = MDBTables(kind);
        ASSERT_EQ(db.TableCount(), static_cast<int>(expected.size())) << kind;
        for (size_t t = 0; t < expected.size(); ++t) {
            const TTab_Struct& e = *expected[t];
            const TTab_Struct& g = db.Table(static_cast<int>(t)); // in creation order
            EXPECT_EQ(g.Name, e.Name);
            ASSERT_EQ(g.FieldCount(), e.FieldCount()) << e.Name;
            for (int i = 0; i < e.FieldCount(); ++i) {
                EXPECT_EQ(g.Field(i).Name, e.Field(i).Name) << e.Name;
                EXPECT_EQ(g.Field(i).Type, e.Field(i).Type) << e.Name << "." << e.Field(i).Name;
                EXPECT_EQ(g.Field(i).Size, e.Field(i).Size) << e.Name << "." << e.Field(i).Name;
                // Nullability is compared here even though CheckMDBStructure ignores it, as the
                // "nullability ignored" case in ComparisonFindings shows.
                EXPECT_EQ(g.Field(i).Nullable, e.Field(i).Nullable) << e.Name << "." << e.Field(i).Name;
            }
            // Each table has exactly one index. It is named "PK_" plus the table name, is primary
            // and unique, and has the same columns as the description's first index.
            ASSERT_EQ(g.IndexCount(), 1) << e.Name;
            EXPECT_EQ(g.Index(0).Name, "PK_" + e.Name);
            EXPECT_EQ(g.Index(0).Columns, e.Index(0).Columns);
            EXPECT_TRUE(g.Index(0).Primary);
            EXPECT_TRUE(g.Index(0).Unique);
        }
        std::vector<std::string> findings;
        // A freshly created file of each kind must pass the check with mdcOk.
        EXPECT_EQ(CheckMDBStructure(db, kind, findings), mdcOk) << kind;
    }
}

TEST_F(MDBStructure, TheFieldDatabaseHasItsPasswordAndNoViews) {
    TXMDBConnection conn;
    TDB_Struct db;
    Open(mdkCampo, conn, db);
    // mdkCampo has no check views, so asking it for a treatment view name returns nullptr.
    EXPECT_TRUE(MDBView(mdkCampo, "001_NCC_DUPLICADO") == nullptr);
    TXMDBConnection other;
    TDB_Struct reader;
    reader.SetConnection(&other);
    reader.SetFileName(db.FileName());
    // A second connection without the password is refused, and the same one succeeds after
    // SetPassword. Only the password's length of 7 is pinned, not its text.
    EXPECT_FALSE(reader.Connect());
    reader.SetPassword(kFieldDBPassword);
    EXPECT_TRUE(reader.Connect());
    EXPECT_EQ(std::string(kFieldDBPassword).size(), 7u);
}

TEST_F(MDBStructure, AnOlderFieldFileWithAnExtraColumnPassesAWidenedOneFails) {
    {
        TXMDBConnection conn;
        TDB_Struct db;
        Open(mdkCampo, conn, db);
        // An extra column on an existing table still validates, just as extra columns give no
        // findings in ComparisonFindings.
        conn.Execute("ALTER TABLE Plantio ADD COLUMN OBS TEXT(30)");
        EXPECT_TRUE(ValidateMDBStructure(db, mdkCampo)) << LastError();
    }
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(Path("LARGO.MDB"));
    // Each MDBTables call returns its own tables, which are moved into db. Widening ORIGEM_PLANTIO
    // from 20 to 40 here leaves the description that ValidateMDBStructure uses at TEXT(20).
    for (auto& t : MDBTables(mdkCampo)) {
        if (t->Name == "Plantio")
            t->FieldByName("ORIGEM_PLANTIO")->Size = 40;
        // The name is copied first because the evaluation order of std::move(t) and t->Name within
        // a single call is unspecified.
        const std::string name = t->Name;
        db.AddTable(name, std::move(t));
    }
    // CreateDatabase must come before CreateTables, and the tables are created in the order they
    // were added.
    ASSERT_TRUE(db.CreateDatabase());
    ASSERT_TRUE(db.CreateTables());
    EXPECT_FALSE(ValidateMDBStructure(db, mdkCampo));
    // LastError is a header followed by the same "Tabela:" and "Campo:" lines, joined with "\r\n".
    EXPECT_EQ(LastError(),
              "Erro ao Validar a estrutura das tabelas: \r\nTabela: Plantio\r\nCampo: ORIGEM_PLANTIO.  "
              "Estrutura Esperada: TEXT(20)  Estrutura retornada: TEXT(40)");
}

// Each case empties the table, inserts its rows, and counts what the named check view returns.
// Examples: SEQUENCIA_COLETA 1, 2, 4 has a gap and fires, while 1, 2 does not. Five of the six
// wells on two rows of three columns fire 001_PLACA_INCOMPLETA, while two wells on one row do not.
// A plate numbered 2, alone or next to plate 1, fires 001_FAIXA_PLACA_ERRO, and an empty table
// fires nothing.
TEST_F(MDBStructure, TemplateChecksFireOnTheRowsThatBreakTheirRule) {
    TXMDBConnection conn;
    TDB_Struct db;
    Open(mdkModGabarito, conn, db);
    struct Row {
        int placa, seq, linha, coluna;
        const char* poco;
        const char* amostra;
    };
    struct Case {
        const char* view;
        std::vector<Row> rows;
        int fired;
    } cases[] = {
        {"001_FAIXA_PLACA_ERRO", {{1, 1, 1, 1, "A1", "T"}}, 0},
        {"001_FAIXA_PLACA_ERRO", {{1, 1, 1, 1, "A1", "T"}, {2, 1, 1, 1, "A1", "T"}}, 1},
        {"001_FAIXA_PLACA_ERRO", {{2, 1, 1, 1, "A1", "T"}}, 1},
        {"001_FAIXA_PLACA_ERRO", {}, 0},
        {"001_FAIXA_SEQ_COLETA_ERRO",
         {{1, 1, 1, 1, "A1", "T"}, {1, 2, 1, 2, "A2", "T"}, {1, 4, 1, 3, "A3", "T"}},
         1},
        {"001_FAIXA_SEQ_COLETA_ERRO", {{1, 1, 1, 1, "A1", "T"}, {1, 2, 1, 2, "A2", "T"}}, 0},
        {"001_FAIXA_SEQ_COLETA_REP_ERRO", {{1, 3, 1, 1, "A1", "T"}, {1, 3, 1, 2, "A2", "T"}}, 1},
        {"001_COORDENADA_REP_ERRO", {{1, 1, 1, 1, "A1", "T"}, {1, 2, 1, 1, "A2", "T"}}, 1},
        {"001_PLACA_INCOMPLETA",
         {{1, 1, 1, 1, "A1", "T"},
          {1, 2, 1, 2, "A2", "T"},
          {1, 3, 1, 3, "A3", "T"},
          {1, 4, 2, 1, "B1", "T"},
          {1, 5, 2, 2, "B2", "C"}},
         1},
        {"001_PLACA_INCOMPLETA", {{1, 1, 1, 1, "A1", "T"}, {1, 2, 1, 2, "A2", "C"}}, 0},
        {"001_STATUS_CONTROLE_ERRO",
         {{1, 1, 1, 1, "A1", "X"}, {1, 2, 1, 2, "A2", "t"}, {1, 3, 1, 3, "A3", "c"}},
         1},
    };
    for (const auto& c : cases) {
        // Clearing the table between cases means each view sees only the rows of its own case.
        conn.Execute("DELETE FROM Mod_Gabarito");
        for (const auto& r : c.rows) {
            // INFO_CONTROLE is left out, so it is stored as NULL, which that column allows.
            auto ins = MDBPrepareSQL(
                &conn, "INSERT INTO Mod_Gabarito (PLACA, SEQUENCIA_COLETA, LINHA, COLUNA, POCO, "
                       "AMOSTRA) VALUES (:placa, :seq, :linha, :coluna, :poco, :amostra)");
            ins->SetInteger("placa", r.placa);
            ins->SetInteger("seq", r.seq);
            ins->SetInteger("linha", r.linha);
            ins->SetInteger("coluna", r.coluna);
            ins->SetText("poco", r.poco);
            ins->SetText("amostra", r.amostra);
            ins->ExecSQL();
        }
        EXPECT_EQ(Rows(conn, mdkModGabarito, c.view), c.fired)
            << c.view << " with " << c.rows.size() << " rows";
    }
    // a repeated well name ("A1" and "a1") needs a file without the primary key to get that far
    conn.Execute("DROP INDEX PK_Mod_Gabarito");
    conn.Execute("DELETE FROM Mod_Gabarito");
    // Both rows give all seven columns by position, INFO_CONTROLE included. The two POCO values
    // differ only in letter case.
    conn.Execute(
        "INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, 'A1', 'T', NULL), (1, 2, 1, 2, 'a1', 'T', NULL)");
    EXPECT_EQ(Rows(conn, mdkModGabarito, "001_POCO_REP_ERRO"), 1);
}

TEST_F(MDBStructure, ListChecksFireOnTheRowsThatBreakTheirRule) {
    {
        // files prepared outside may lack the primary key
        TXMDBConnection conn;
        TDB_Struct db;
        Open(mdkTratamento, conn, db);
        // Dropping the (NCC) key lets NCC 10 be stored twice. Its two rows have distinct (NC, REP)
        // pairs, (1,1) and (2,1), so only the NCC check fires.
        conn.Execute("DROP INDEX PK_Tratamento");
        conn.Execute(
            "INSERT INTO Tratamento (NCC, NC, REP, ORDEM_COLETA) VALUES (10, 1, 1, 1), (10, 2, 1, 2)");
        EXPECT_EQ(Rows(conn, mdkTratamento, "001_NCC_DUPLICADO"), 1);
        EXPECT_EQ(Rows(conn, mdkTratamento, "001_NC_REP_DUPLICADO"), 0);
        // NC 2 with REP 1 now repeats the second row's pair.
        conn.Execute("INSERT INTO Tratamento (NCC, NC, REP, ORDEM_COLETA) VALUES (11, 2, 1, 3)");
        EXPECT_EQ(Rows(conn, mdkTratamento, "001_NC_REP_DUPLICADO"), 1);
        auto q = MDBSelectSQL(&conn, kSQLQteTratamento);
        // Three rows with NCC 10, 10 and 11 give 3, so kSQLQteTratamento counts rows and not
        // distinct NCC values. q is read without a null check.
        EXPECT_EQ(q->FieldByName("qte_tratamento").AsInt64(), 3);
    }
    TXMDBConnection conn;
    TDB_Struct db;
    Open(mdkLote, conn, db);
    const char* ins = "INSERT INTO Lote VALUES ";
    // Lot 1 appears with RELA_FINAL 10 on one row and 11 on the other, which is the disagreement
    // 001_LOTE_RELA_DUPLICADO reports.
    conn.Execute(std::string(ins) + "(1, 'L1', 1, 10, 1, 'S1', 6), (1, 'L1', 1, 11, 2, 'S2', 5)");
    EXPECT_EQ(Rows(conn, mdkLote, "001_LOTE_RELA_DUPLICADO"), 1);
    conn.Execute("DELETE FROM Lote");
    conn.Execute(std::string(ins) + "(1, 'L1', 1, 10, 1, 'S1', 6), (1, 'L1', 1, 10, 2, 'S2', 5)");
    EXPECT_EQ(Rows(conn, mdkLote, "001_LOTE_RELA_DUPLICADO"), 0);
    // The range 1..10 holds 10 keys and the sub-lots ask for 6 + 5 = 11, so this fires. After the
    // update, 6 + 4 = 10 fits exactly.
    EXPECT_EQ(Rows(conn, mdkLote, "002_LOTE_SUBLOTE_FALTA_NRELA"), 1); // 11 treatments, 10 keys
    conn.Execute("UPDATE Lote SET QTE_TRATAMENTO = 4 WHERE SUBLOTE = 2");
    EXPECT_EQ(Rows(conn, mdkLote, "002_LOTE_SUBLOTE_FALTA_NRELA"), 0); // exactly 10
    // Without the (LOTE, SUBLOTE) key, sub-lot 2 of lot 1 can be inserted a second time.
    conn.Execute("DROP INDEX PK_Lote");
    conn.Execute(std::string(ins) + "(1, 'L1', 1, 10, 2, 'S2', 0)");
    EXPECT_EQ(Rows(conn, mdkLote, "001_LOTE_SUBLOTE_DUPLICADO"), 1);
}

// A plain TEST with no fixture and no file, pinning exact SQL text. The view statement is " CREATE
// VIEW name (columns) as " followed by the query body, and the reader query is the same body plus
// " ORDER BY TRAT.NCC".
TEST(MDBStructureText, ViewStatementsAndReaderQueries) {
    const TXMDBView* v = MDBView(mdkTratamento, "001_NCC_DUPLICADO");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(MDBCreateViewSQL(*v),
              " CREATE VIEW 001_NCC_DUPLICADO (NCC, DUPL) as  SELECT trat.ncc, COUNT(1) as dupl    "
              "FROM Tratamento trat   GROUP BY trat.ncc  HAVING (count(1) > 1)");
    EXPECT_EQ(MDBReaderSQL(*v),
              " SELECT trat.ncc, COUNT(1) as dupl    FROM Tratamento trat   GROUP BY trat.ncc  "
              "HAVING (count(1) > 1) ORDER BY TRAT.NCC");
    const TXMDBView* status = MDBView(mdkModGabarito, "001_STATUS_CONTROLE_ERRO");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->Created);
    // Mod_Gabarito lists 9 views, counting those not created. The field kind lists none.
    EXPECT_EQ(MDBViews(mdkModGabarito).size(), 9u);
    EXPECT_TRUE(MDBViews(mdkCampo).empty());
    EXPECT_STREQ(VERSION_MDB, "01.000");
}

} // namespace
