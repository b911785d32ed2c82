// The exchange-file layer over real files: connecting, passwords, the engine behaviour the exchange
// formats rely on, bad files and the statement helpers.

#include "UExchangeFixture.h"

#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"

#include <sqlite3.h>

namespace {

// Fixture for the exchange-file layer, with helpers to create a template model file and to read
// values straight from the engine.
class MDBLayer : public ExchangeTest {
protected:
    // A new template model file (with its views) at name, left closed.
    std::string NewGabarito(const std::string& name = "MODELO.MDB") {
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(Path(name));
        // EXPECT rather than ASSERT: the path is returned even if creation failed, and the test's
        // later steps then fail on the missing file.
        EXPECT_TRUE(CreateMDBFile(db, mdkModGabarito)) << LastError();
        return Path(name);
    }
    // One value read straight through the engine, bypassing the layer.
    static std::string RawText(const std::string& file, const std::string& sql) {
        sqlite3* db = nullptr;
        // Opened read-only so the check itself cannot change the file.
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        std::string out = "<error>";
        // Returns "<error>" when the statement fails or yields no row, and "<null>" for a NULL
        // value; finalizing a null statement is a no-op in sqlite.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out = t ? t : "<null>";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
};

// Jet SQL is rewritten for the engine: WITH PRIMARY is dropped and the index made UNIQUE even
// without UNIQUE; extra spaces inside the index statement are collapsed; names starting with a
// digit are double-quoted except inside strings, brackets, quotes and comments; numeric literals
// such as 1.5e+3 and 0x1F are left alone.
TEST(MDBTranslate, JetFormsBecomeTheFileEngineForms) {
    struct Case {
        const char* jet;
        const char* engine;
    } cases[] = {
        {"CREATE  UNIQUE  INDEX [PK_T] ON [T] (A,B)  WITH PRIMARY ",
         "CREATE UNIQUE INDEX [PK_T] ON [T] (A,B)"},
        {"CREATE  INDEX [PK_T] ON [T] (A)  WITH PRIMARY ", "CREATE UNIQUE INDEX [PK_T] ON [T] (A)"},
        {" CREATE VIEW 001_X (a) as SELECT a FROM T", " CREATE VIEW \"001_X\" (a) as SELECT a FROM T"},
        {"SELECT * FROM 100_INFO v WHERE v.a = 1.5e+3 AND b = 0x1F AND c = '001_X'",
         "SELECT * FROM \"100_INFO\" v WHERE v.a = 1.5e+3 AND b = 0x1F AND c = '001_X'"},
        {"SELECT 001_X.a FROM 001_X", "SELECT \"001_X\".a FROM \"001_X\""},
        {"SELECT [001_X].a, \"002_Y\".b FROM t -- 003_Z", "SELECT [001_X].a, \"002_Y\".b FROM t -- 003_Z"},
        {"CREATE TABLE T(A TEXT(10)  NOT NULL , B MEMO  NULL , C LONG  NULL , D FLOAT  NULL , E TEXT  NULL )",
         "CREATE TABLE T(A TEXT(10) COLLATE NOCASE  NOT NULL , B TEXT COLLATE NOCASE  NULL , C LONG  NULL , "
         "D FLOAT  "
         "NULL , E TEXT(255) COLLATE NOCASE  NULL )"},
        {"CREATE TABLE T(MEMO LONG  NULL , TEXT_X TEXT(5) COLLATE BINARY)",
         "CREATE TABLE T(MEMO LONG  NULL , TEXT_X TEXT(5) COLLATE BINARY)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXMDBConnection::TranslateSQL(c.jet), c.engine) << c.jet;
}

TEST_F(MDBLayer, CreatedFileIsAPlainRollbackJournalFileWithItsLayerTablesHidden) {
    const std::string file = NewGabarito();
    // journal_mode "delete" shows a rollback-journal file, and the file list shows nothing was
    // left beside the model file.
    EXPECT_EQ(RawText(file, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(Files(), std::set<std::string>{"MODELO.MDB"});

    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    ASSERT_TRUE(db.LoadStructure());
    // Only Mod_Gabarito is reported; the layer's own tables are hidden from the loaded structure.
    ASSERT_EQ(db.TableCount(), 1);
    EXPECT_EQ(db.Table(0).Name, "Mod_Gabarito");
    const TIndex_Struct* pk = db.Table(0).IndexByName("PK_Mod_Gabarito");
    ASSERT_NE(pk, nullptr);
    EXPECT_TRUE(pk->Primary);
    EXPECT_TRUE(pk->Unique);
    // Index columns are reported comma-separated, in key order.
    EXPECT_EQ(pk->Columns, "PLACA,POCO");
}

TEST_F(MDBLayer, TextComparesWithoutCaseAsTheExchangeFilesExpect) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    ASSERT_TRUE(db.Connect());
    conn.Execute("INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, 'A1', 't', NULL)");
    // the primary key index is unique and compares "a1" equal to "A1"
    EXPECT_THROW(conn.Execute("INSERT INTO Mod_Gabarito VALUES (1, 2, 1, 2, 'a1', 'T', NULL)"), EXMDBError);
    conn.Execute("INSERT INTO Mod_Gabarito VALUES (1, 2, 1, 2, 'A2', 'x', NULL)");

    // lower-case "t" passes the control-kind check; "x" does not
    auto q = MDBSelectSQL(&conn, MDBReaderSQL(*MDBView(mdkModGabarito, "001_STATUS_CONTROLE_ERRO")));
    ASSERT_TRUE(q);
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("amostra").AsString(), "x");
    q->Next();
    EXPECT_TRUE(q->Eof());
}

TEST_F(MDBLayer, DeclaredTypesKeepTextAsTextAndReadBackExactly) {
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(Path("TIPOS.MDB"));
    auto t = std::make_unique<TTab_Struct>();
    // One field of each declared type, so the reload below can check every type and the text size
    // survives the round trip.
    t->AddField("A", mftAutoInc, false);
    t->AddField("T", mftText, true, 12);
    t->AddField("L", mftLong, true);
    t->AddField("F", mftFloat, true);
    t->AddField("D", mftDateTime, true);
    t->AddField("M", mftMemo, true);
    // Index columns are given separated by ';' and read back separated by ','.
    t->AddIndex("T;L", "IX_T", false, false);
    ASSERT_TRUE(db.AddTable("Tipos", std::move(t)));
    ASSERT_TRUE(db.CreateDatabase());
    ASSERT_TRUE(db.CreateTables()) << LastError();

    auto ins = MDBPrepareSQL(&conn, "INSERT INTO Tipos (A, T, L, F, D, M) VALUES (:a, :t, :l, :f, :d, :m)");
    ASSERT_TRUE(ins);
    // Parameter names match without case: "A" and "t" bind :a and :t.
    ins->SetInteger("A", 1);
    // "0012" is stored in text and memo columns and must read back as "0012", not as the number
    // 12.
    ins->SetText("t", "0012");
    ins->SetInteger("l", 7);
    ins->SetFloat("f", 2.5);
    ins->SetText("d", "2024-01-02 10:00:00");
    ins->SetText("m", "0012");
    EXPECT_EQ(ins->ExecSQL(), 1);
    auto q = MDBSelectSQL(&conn, "SELECT T, M, L, F FROM Tipos");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Field(0).AsString(), "0012");
    EXPECT_EQ(q->Field(1).AsString(), "0012");
    EXPECT_EQ(q->Field(2).AsInt64(), 7);
    EXPECT_DOUBLE_EQ(q->Field(3).AsDouble(), 2.5);
    // The open query is dropped before the structure is loaded through the same connection.
    q.reset();

    TDB_Struct back;
    back.SetConnection(&conn);
    back.SetFileName(db.FileName());
    ASSERT_TRUE(back.LoadStructure());
    // The table is found by its upper-case name although it was created as "Tipos".
    const TTab_Struct* got = back.TableByName("TIPOS");
    ASSERT_NE(got, nullptr);
    const int want[][2] = {{mftAutoInc, 0}, {mftText, 12},    {mftLong, 0},
                           {mftFloat, 0},   {mftDateTime, 0}, {mftMemo, 0}};
    ASSERT_EQ(got->FieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got->Field(i).Type, want[i][0]) << got->Field(i).Name;
        EXPECT_EQ(got->Field(i).Size, want[i][1]) << got->Field(i).Name;
    }
    EXPECT_FALSE(got->Field(0).Nullable);
    EXPECT_TRUE(got->Field(1).Nullable);
    ASSERT_NE(got->IndexByName("IX_T"), nullptr);
    EXPECT_EQ(got->IndexByName("IX_T")->Columns, "T,L");
    EXPECT_FALSE(got->IndexByName("IX_T")->Primary);
}

TEST_F(MDBLayer, TypesDeclaredByOtherToolsMapByTheirAffinity) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(Path("OUTRO.MDB").c_str(), &raw), SQLITE_OK);
    // A table declared by plain sqlite with types the layer never writes, to check how each
    // declared type is mapped.
    ASSERT_EQ(
        sqlite3_exec(raw,
                     "CREATE TABLE Outro (a INTEGER PRIMARY KEY, b VARCHAR(20), c REAL, d DOUBLE, e TEXT, "
                     "f BLOB, g DATE, h NUMERIC(10,2), i)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(Path("OUTRO.MDB"));
    ASSERT_TRUE(db.LoadStructure()) << LastError();
    const TTab_Struct& t = db.Table(0);
    // INTEGER maps to Long, VARCHAR(20) to Text of size 20, REAL, DOUBLE and NUMERIC(10,2) to
    // Float, TEXT and BLOB to Memo, DATE to DateTime, and a column without a type to None.
    const int want[][2] = {{mftLong, 0}, {mftText, 20},    {mftFloat, 0}, {mftFloat, 0}, {mftMemo, 0},
                           {mftMemo, 0}, {mftDateTime, 0}, {mftFloat, 0}, {mftNone, 0}};
    ASSERT_EQ(t.FieldCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t.Field(i).Type, want[i][0]) << t.Field(i).Name;
        EXPECT_EQ(t.Field(i).Size, want[i][1]) << t.Field(i).Name;
    }
}

TEST_F(MDBLayer, Windows1252TextIsStoredAsUtf8AndReadBack) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    ASSERT_TRUE(db.Connect());
    // The value is given to the layer in Windows-1252, the form the rest of the code passes.
    const std::string info = Utf8ToCp1252("ÇÃ€é");
    auto ins = MDBPrepareSQL(&conn, "INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, :poco, 'C', :info)");
    ASSERT_TRUE(ins);
    ins->SetText("poco", "A1");
    ins->SetText("info", info);
    ins->ExecSQL();
    // The literal inside the WHERE is also Windows-1252, so the statement text is converted along
    // with bound parameters; otherwise no row would match.
    auto q =
        MDBSelectSQL(&conn, "SELECT INFO_CONTROLE FROM Mod_Gabarito WHERE INFO_CONTROLE = '" + info + "'");
    ASSERT_TRUE(q);
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Field(0).AsString(), info);
    q.reset();
    conn.Close();
    // Read directly through the engine after closing, the stored text is UTF-8.
    EXPECT_EQ(RawText(file, "SELECT INFO_CONTROLE FROM Mod_Gabarito"), "ÇÃ€é");
}

TEST_F(MDBLayer, ViewsNamedWithADigitAreCreatedInOrderAndSelectable) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    ASSERT_TRUE(db.Connect());
    std::vector<std::string> names;
    // rowid order is creation order, so the view list checks both which views exist and the order
    // they were created in.
    for (auto q = MDBSelectSQL(&conn, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY rowid");
         !q->Eof(); q->Next())
        names.push_back(q->Field(0).AsString());
    const std::vector<std::string> want = {
        "001_FAIXA_PLACA_ERRO",        "001_FAIXA_SEQ_COLETA_ERRO", "001_FAIXA_SEQ_COLETA_REP_ERRO",
        "001_COORDENADA_REP_ERRO",     "001_POCO_REP_ERRO",         "001_PLACA_INCOMPLETA",
        "100_INFO_PLACA_LINHA_COLUNA", "100_INFO_PLACA_POCO"};
    EXPECT_EQ(names, want);
    conn.Execute("INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, 'A1', 'T', NULL)");
    // A view whose name starts with a digit is selected unquoted; the translation quotes it.
    auto q = MDBSelectSQL(&conn, "SELECT v.placa, v.qte_pocos FROM 100_INFO_PLACA_POCO v");
    ASSERT_TRUE(q) << LastError();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Field(1).AsInt64(), 1);
}

TEST_F(MDBLayer, AScriptSplitsAtTheSemicolonsOutsideTextsNamesAndComments) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    conn.Open("Data Source=" + file);
    // One Execute call runs a script of three inserts and returns their summed row count, 3.
    const int64_t rows = conn.Execute(
        "INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, 'A;1', 'T', 'it''s');\n"
        "/* the next one; with a \"quote\" and a 'quote */\n"
        "INSERT INTO [Mod_Gabarito] VALUES (1, 2, 1, 2, 'A2', 'T', '--;'); -- the last; one\n"
        "INSERT INTO Mod_Gabarito VALUES (1, 3, 1, 3, 'A3', 'T', '/*;') /* trailing; */");
    EXPECT_EQ(rows, 3);
    auto q = MDBSelectSQL(&conn, "SELECT poco, info_controle FROM Mod_Gabarito ORDER BY sequencia_coleta");
    ASSERT_TRUE(q) << LastError();
    std::vector<std::string> got;
    for (; !q->Eof(); q->Next())
        got.push_back(q->Field(0).AsString() + "|" + q->Field(1).AsString());
    EXPECT_EQ(got, (std::vector<std::string>{"A;1|it's", "A2|--;", "A3|/*;"}));
}

// The password is checked on connect; the connection-string forms of the original engine stay.
TEST_F(MDBLayer, ConnectAndPasswordTable) {
    const std::string plain = NewGabarito("SEM.MDB");
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(Path("COM.MDB"));
    ASSERT_TRUE(CreateMDBFile(db, mdkCampo)) << LastError();
    // A field-type file is created with kFieldDBPassword as its password.
    EXPECT_EQ(db.Password(), kFieldDBPassword);
    const std::string secured = Path("COM.MDB");

    struct Case {
        std::string file, password;
        bool opens;
    } cases[] = {
        {plain, "", true},    {plain, "QUALQUER", true}, // a file without a password opens with any
        {secured, "", false}, {secured, "ERRADA1", false}, {secured, kFieldDBPassword, true},
    };
    for (const auto& c : cases) {
        Dialogs.Clear();
        TXMDBConnection k;
        TDB_Struct s;
        s.SetConnection(&k);
        s.SetFileName(c.file);
        s.SetPassword(c.password);
        EXPECT_EQ(s.Connect(), c.opens) << c.file << " / " << c.password;
        if (!c.opens) {
            // A refused password gives this one message, wrapped in the layer's error type.
            EXPECT_EQ(LastError(), "Tipo: EXMDBError\r\nErro: Senha do banco de dados inválida.");
        }
    }
}

TEST_F(MDBLayer, SettingThePasswordReconnectsOnlyWhenItChanges) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    // Surrounding spaces are trimmed from the password.
    db.SetPassword("  ABC ");
    EXPECT_EQ(db.Password(), "ABC");
    ASSERT_TRUE(db.Connect());
    // OpenCount shows the reconnects: setting the same password keeps 1 open, a different one
    // reconnects to 2 and leaves the connection up.
    EXPECT_EQ(conn.OpenCount(), 1);
    db.SetPassword("ABC");
    EXPECT_EQ(conn.OpenCount(), 1);
    db.SetPassword("XYZ");
    EXPECT_EQ(conn.OpenCount(), 2);
    EXPECT_TRUE(conn.Connected());
    // The password is passed in the connection string in its Jet form.
    EXPECT_NE(db.ConnectionString().find("Jet OLEDB:DataBase Password=XYZ"), std::string::npos);
}

TEST_F(MDBLayer, ChangePasswordSetsOneOnlyOnAFileWithoutAndNeverLeavesItExclusive) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    // An empty new password is accepted without touching the file.
    EXPECT_TRUE(db.ChangePassword("")); // nothing to do
    ASSERT_TRUE(db.ChangePassword("S3NHA"));
    // ExtraParams goes back to empty after the change, so the exclusive mode the change needs is
    // not left on the description.
    EXPECT_EQ(db.ExtraParams(), "");
    // a second change is refused: the file already has a password and the statement names none
    Dialogs.Clear();
    EXPECT_FALSE(db.ChangePassword("OUTRA"));
    EXPECT_EQ(LastError(), "Tipo: EXMDBError\r\nErro: Senha do banco de dados inválida.");
    EXPECT_EQ(db.ExtraParams(), "");
    // later connections share the file
    db.SetPassword("S3NHA");
    ASSERT_TRUE(db.Connect());
    TXMDBConnection other;
    TDB_Struct second;
    second.SetConnection(&other);
    second.SetFileName(file);
    second.SetPassword("S3NHA");
    EXPECT_TRUE(second.Connect()) << LastError();
    EXPECT_FALSE(conn.Exclusive());
    // the password table is the layer's own
    ASSERT_TRUE(second.LoadStructure());
    // The password table is hidden, so only the model table is counted.
    EXPECT_EQ(second.TableCount(), 1);
}

TEST_F(MDBLayer, PasswordIsOnlyChangedInExclusiveMode) {
    const std::string file = NewGabarito();
    TXMDBConnection conn;
    conn.Open("Data Source=" + file);
    // ALTER DATABASE PASSWORD is refused on a shared connection; Mode=12 opens the file
    // exclusively, which the change needs.
    EXPECT_THROW(conn.Execute("ALTER DATABASE PASSWORD abc null"), EXMDBError);
    conn.Open("Data Source=" + file + ";Mode=12");
    EXPECT_TRUE(conn.Exclusive());
    conn.Execute("ALTER DATABASE PASSWORD abc null");
    conn.Close();
    // Once the password is set, opening without it throws and opening with the Jet password form
    // succeeds.
    EXPECT_THROW(conn.Open("Data Source=" + file), EXMDBError);
    conn.Open("Data Source=" + file + ";Jet OLEDB:DataBase Password=abc");
}

TEST_F(MDBLayer, ReadersOpenReadOnlyAndLeaveNothingBesideTheFile) {
    const std::string file = NewGabarito();
    const std::string before = ReadBytes(file);
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    // kMDBReadOnly opens the connection read-only, so reads and validation work while the insert
    // fails.
    db.SetExtraParams(kMDBReadOnly);
    ASSERT_TRUE(db.Connect());
    EXPECT_TRUE(conn.ReadOnly());
    ASSERT_TRUE(ValidateMDBStructure(db, mdkModGabarito));
    EXPECT_TRUE(MDBSelectSQL(&conn, "SELECT * FROM 001_FAIXA_PLACA_ERRO") != nullptr);
    EXPECT_FALSE(MDBExecSQL(&conn, "INSERT INTO Mod_Gabarito VALUES (1, 1, 1, 1, 'A1', 'T', NULL)"));
    EXPECT_EQ(Files(), std::set<std::string>{"MODELO.MDB"});
    // Connect(false) disconnects; the bytes and the file list are compared after it to show
    // nothing was written or left beside the file.
    db.Connect(false);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Files(), std::set<std::string>{"MODELO.MDB"});
}

TEST_F(MDBLayer, AWriteAheadLogFileFromAnotherToolIsReadWithoutFilesBesideIt) {
    // The name holds '#' and '?', so the file must be opened by its exact name rather than read as
    // anything special.
    const std::string file = Path("WAL #1?.MDB");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // The file is written in WAL mode by plain sqlite, then closed, so only the main file exists
    // before the layer reads it.
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA journal_mode = WAL; CREATE TABLE Planta (NCC FLOAT, NC FLOAT, REP INT); "
                           "INSERT INTO Planta VALUES (1, 2, 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_EQ(Files(), std::set<std::string>{"WAL #1?.MDB"});
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(file);
    db.SetExtraParams(kMDBReadOnly);
    ASSERT_TRUE(db.Connect()) << LastError();
    auto q = MDBSelectSQL(&conn, "SELECT REP FROM Planta");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Field(0).AsInt64(), 3);
    q.reset();
    db.Connect(false);
    // Reading it read-only left no -wal or -shm files beside it.
    EXPECT_EQ(Files(), std::set<std::string>{"WAL #1?.MDB"});
}

TEST_F(MDBLayer, ExclusiveModeKeepsOtherConnectionsOut) {
    const std::string file = NewGabarito();
    TXMDBConnection owner;
    // Mode=12 opens exclusively: other connections are refused until the owner closes.
    owner.Open("Data Source=" + file + ";Mode=12;");
    TXMDBConnection other;
    EXPECT_THROW(other.Open("Data Source=" + file), EXMDBError);
    owner.Close();
    other.Open("Data Source=" + file);
}

// A chosen file that is not an exchange file gets one message naming it and is left as it was.
TEST_F(MDBLayer, BadFilesAreRefusedWithOneMessageNamingThem) {
    // Fake Access files: zero bytes with the Jet or ACE signature text at offset 4.
    std::string jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    std::string ace(2048, '\0');
    ace.replace(4, 15, "Standard ACE DB");
    std::string random;
    // Deterministic bytes, so every run tests the same content.
    for (int i = 0; i < 5000; ++i)
        random += static_cast<char>((i * 7919 + 13) % 251);
    // A valid sqlite header followed by filler that is not a valid database.
    std::string damaged = std::string("SQLite format 3") + '\0' + std::string(4080, '\x5A');
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"JET.MDB", jet, "MS Access (Jet/ACE)"},
        {"ACE.MDB", ace, "MS Access (Jet/ACE)"},
        {"VAZIO.MDB", "", "não é um banco de dados de intercâmbio"},
        {"ALEATORIO.MDB", random, "não é um banco de dados de intercâmbio"},
        {"TEXTO.MDB", "NCC;NC;REP\r\n1;2;3\r\n", "não é um banco de dados de intercâmbio"},
        {"DANIFICADO.MDB", damaged, "não é um banco de dados de intercâmbio"},
    };
    for (const auto& c : cases) {
        Dialogs.Clear();
        const std::string file = Path(c.name);
        // Each case writes its bytes, expects validation to fail with exactly one message naming
        // the file and its kind, and checks the bytes are untouched.
        WriteBytes(file, c.bytes);
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(file);
        EXPECT_FALSE(ValidateMDBStructure(db, mdkTratamento)) << c.name;
        ASSERT_EQ(Errors().size(), 1u) << c.name;
        EXPECT_NE(LastError().find(file), std::string::npos) << LastError();
        EXPECT_NE(LastError().find(c.says), std::string::npos) << LastError();
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name;
        // creating tables on it fails before any statement
        Dialogs.Clear();
        // After registering the tables, CreateTables also fails on the bad file and leaves its
        // bytes unchanged.
        RegisterMDBTables(db, mdkTratamento);
        EXPECT_FALSE(db.CreateTables());
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name;
        std::filesystem::remove(file);
        EXPECT_TRUE(Files().empty()) << c.name;
    }
}

TEST_F(MDBLayer, CreateDatabaseUsesExactlyTheNameGiven) {
    TXMDBConnection conn;
    TDB_Struct db;
    // Refusals are checked in order: no connection first, then no file name, then a blank name.
    EXPECT_FALSE(db.CreateDatabase());
    EXPECT_EQ(LastError(), "ADOConn não definido.");
    db.SetConnection(&conn);
    EXPECT_FALSE(db.CreateDatabase());
    EXPECT_EQ(LastError(), "Nome do Banco de Dados não Definido.");
    EXPECT_FALSE(db.SetFileName("   "));
    EXPECT_EQ(LastError(), "Nome do Banco de Dados não pode ser vazio.");

    // A name with spaces and a semicolon is used as given; the file list shows exactly that file
    // was created.
    const std::string spaced = Path("MEU MODELO; 1.MDB");
    ASSERT_TRUE(db.SetFileName(spaced));
    EXPECT_EQ(db.DisplayName(), spaced);
    ASSERT_TRUE(db.CreateDatabase());
    EXPECT_EQ(Files(), std::set<std::string>{"MEU MODELO; 1.MDB"});
    RegisterMDBTables(db, mdkLote);
    EXPECT_TRUE(db.CreateTables()) << LastError();
    EXPECT_TRUE(ValidateMDBStructure(db, mdkLote));

    Dialogs.Clear();
    EXPECT_FALSE(db.CreateDatabase());
    // A second create on an existing file is refused and names it.
    EXPECT_EQ(LastError(), "Banco de Dados " + spaced + " já existe.");

    TDB_Struct quoted;
    quoted.SetConnection(&conn);
    // Surrounding double quotes are removed from the file name.
    quoted.SetFileName("\"" + Path("X Y.MDB") + "\"");
    EXPECT_EQ(quoted.DisplayName(), Path("X Y.MDB"));
}

TEST_F(MDBLayer, DescriptionAndConnectionRefusals) {
    TTab_Struct t("T");
    // A blank field name is refused, while an index is added with its ';' list stored as "A,B".
    EXPECT_FALSE(t.AddField("  ", mftLong, true));
    EXPECT_EQ(LastError(), "Nome do Campo deve ser informado.");
    t.AddIndex("A;B", "IX", true, false);
    EXPECT_EQ(t.Index(0).Columns, "A,B");

    TDB_Struct db;
    EXPECT_FALSE(db.SetConnection(nullptr));
    EXPECT_EQ(LastError(), "ADOConn inválido");
    EXPECT_FALSE(db.AddTable(" ", std::make_unique<TTab_Struct>()));
    EXPECT_EQ(LastError(), "Nome da tabela deve ser informado.");
    EXPECT_FALSE(db.AddTable("T", nullptr));
    EXPECT_EQ(LastError(), "Estrutura da tabela deve ser informado(Objeto TTab_Struct).");
    // Connect reports a missing connection, then a missing name, then a missing file, and creates
    // nothing along the way.
    EXPECT_FALSE(db.Connect());
    EXPECT_EQ(LastError(), "ADOCONNECTION não definido.");
    TXMDBConnection conn;
    db.SetConnection(&conn);
    EXPECT_FALSE(db.Connect());
    EXPECT_EQ(LastError(), "Nome do Banco de Dados não definido.");
    db.SetFileName(Path("NAO.MDB"));
    EXPECT_FALSE(db.Connect());
    EXPECT_EQ(LastError(), "Arquivo do Banco de Dados não encontrado.\r\nArquivo: " + Path("NAO.MDB"));
    EXPECT_FALSE(db.CreateTables("X"));
    EXPECT_TRUE(Files().empty());
}

TEST_F(MDBLayer, CreateTablesReportsTheFailingStepAndKeepsWhatWasCreated) {
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(Path("T.MDB"));
    RegisterMDBTables(db, mdkCampo);
    ASSERT_TRUE(db.CreateDatabase());
    // A table name not registered is refused before any statement runs.
    EXPECT_FALSE(db.CreateTables("Nada"));
    EXPECT_EQ(LastError(), "Tabela Nada não encontrado na lista de tabelas.");
    ASSERT_TRUE(db.CreateTables("Planta"));
    // Creating Planta twice fails, and the message starts with the step and the table before the
    // engine's error.
    EXPECT_FALSE(db.CreateTables("Planta"));
    EXPECT_EQ(LastError().rfind("Erro ao Criar a Tabela: Planta\r\nTipo: EXMDBError\r\nErro: ", 0), 0u)
        << LastError();
    auto bad = std::make_unique<TTab_Struct>();
    bad->AddField("A", mftLong, true);
    // The index names a column the table lacks, so its table is created and then its index fails.
    bad->AddIndex("NADA", "IX_BAD", false, false);
    db.AddTable("Ruim", std::move(bad));
    EXPECT_FALSE(db.CreateTables("Ruim"));
    EXPECT_EQ(LastError().rfind("Erro ao Criar Indice: IX_BAD\r\nTipo: EXMDBError\r\nErro: ", 0), 0u)
        << LastError();
    ASSERT_TRUE(db.LoadStructure());
    // Nothing is undone on failure: Planta and Ruim both remain.
    EXPECT_EQ(db.TableCount(), 2); // Planta and Ruim stay
}

TEST_F(MDBLayer, StatementHelpersReportTheirFailures) {
    // A null connection gives a different message from each helper; a connection never opened
    // fails to connect for a select.
    EXPECT_FALSE(MDBExecSQL(nullptr, "SELECT 1"));
    EXPECT_EQ(LastError(), "[TAdoConnection] deve estar configurado e conectado.");
    EXPECT_EQ(MDBSelectSQL(nullptr, "SELECT 1"), nullptr);
    EXPECT_EQ(LastError(), "TAdoConnection inválido (ADOSelectSQL).");
    TXMDBConnection never;
    EXPECT_EQ(MDBSelectSQL(&never, "SELECT 1"), nullptr);
    EXPECT_EQ(LastError(), "Erro ao conectar ao banco de dados (ADOSelectSQL).");

    const std::string file = NewGabarito();
    TXMDBConnection conn;
    conn.Open("Data Source=" + file);
    EXPECT_FALSE(MDBExecSQL(&conn, "DELETE FROM Nada"));
    // An exec error names the class and engine message; a select error also repeats the SQL.
    EXPECT_EQ(LastError(), "Erro ao Executar Query \r\nClasse: EXMDBError\r\nErro: no such table: Nada");
    EXPECT_EQ(MDBSelectSQL(&conn, "SELECT x FROM Nada"), nullptr);
    EXPECT_EQ(LastError(),
              "Erro ao Executar ADOSelectSQL \r\nClasse: EXMDBError\r\nErro: no such table: Nada\r\nSQL: "
              "SELECT x FROM Nada");
    // a closed connection is opened again for a select
    conn.Close();
    // The select helper reopens a closed connection.
    EXPECT_NE(MDBSelectSQL(&conn, "SELECT count(1) FROM Mod_Gabarito"), nullptr);

    // every parameter needs a value; values stay set across runs
    auto ins = MDBPrepareSQL(&conn, "INSERT INTO Mod_Gabarito VALUES (:p, :s, :l, :c, :poco, :a, :info)");
    ASSERT_TRUE(ins);
    EXPECT_EQ(ins->ParamCount(), 7);
    // Running with any parameter unset throws, and so does setting a name the statement lacks.
    EXPECT_THROW(ins->ExecSQL(), EXMDBError);
    EXPECT_THROW(ins->SetInteger("nada", 1), EXMDBError);
    // "P" binds :p, so parameter names match without case.
    ins->SetInteger("P", 1);
    ins->SetInteger("s", 1);
    ins->SetInteger("l", 1);
    ins->SetInteger("c", 1);
    ins->SetText("poco", "A1");
    ins->SetText("a", "T");
    ins->SetNull("info");
    EXPECT_EQ(ins->ExecSQL(), 1);
    // Only poco and s change; the other values stay bound from the first run.
    ins->SetText("poco", "A2");
    ins->SetInteger("s", 2);
    EXPECT_EQ(ins->ExecSQL(), 1);
    // a transaction around writes: rolled back, nothing stays
    conn.BeginTrans();
    EXPECT_TRUE(conn.InTransaction());
    ins->SetText("poco", "A3");
    ins->SetInteger("s", 3);
    ins->ExecSQL();
    // The row written inside the rolled-back transaction is gone, leaving only A1 and A2.
    conn.RollbackTrans();
    EXPECT_FALSE(conn.InTransaction());
    auto q = MDBSelectSQL(&conn, "SELECT poco, info_controle FROM Mod_Gabarito ORDER BY poco");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->FieldByName("POCO").AsString(), "A1");
    EXPECT_TRUE(q->FieldByName("info_controle").IsNull());
    q->Next();
    EXPECT_EQ(q->FieldByName("POCO").AsString(), "A2");
    q->Next();
    EXPECT_TRUE(q->Eof());
}

} // namespace
