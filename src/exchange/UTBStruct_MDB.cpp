/*
 * Describes the tables and check views that each kind of exchange file must have, and uses them to
 * create, check and validate those files. MDBTables builds new table descriptions for a kind, and
 * RegisterMDBTables loads them into a TDB_Struct. CreateMDBFile chains registering, creating the
 * file, connecting, creating the tables and creating the views, then sets the field database
 * password. CheckMDBStructure and ValidateMDBStructure compare the structure read from a file with
 * a freshly built description. Each view carries a name, its columns, a select, an order-by and a
 * flag telling whether it is created inside the file. PassesMDBCheck runs a view's select and
 * treats any returned row as a failed check.
 */
#include "exchange/UTBStruct_MDB.h"

#include "exchange/UDB_Struct.h"
#include "exchange/UTab_Struct.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

// Once CreateMDBFile has built a field database (mdkCampo), it sets this as that database's
// password.
const char* const kFieldDBPassword = "K7CAMPO";
// Counts the Tratamento rows into one column named qte_tratamento.
const char* const kSQLQteTratamento = " SELECT count(1) as qte_tratamento    FROM Tratamento trat ";

namespace {

// AddField's flag means nullable, so a required column passes false; these names keep the table
// definitions readable.
constexpr bool kRequired = false; // the nullable flag of a required column
constexpr bool kOptional = true;

// A table with its primary key "PK_" + name.
std::unique_ptr<TTab_Struct> Table(const std::string& name, const std::string& key) {
    auto t = std::make_unique<TTab_Struct>(name);
    // Each table built through here gets exactly one index, its primary key, named "PK_" plus the
    // table name; for example, Tratamento gets PK_Tratamento on NCC.
    t->AddIndex(key, "PK_" + name, true, true);
    return t;
}

std::unique_ptr<TTab_Struct> ModGabarito() {
    // The layout model has one row per well of a template plate, keyed by plate and well.
    auto t = Table("Mod_Gabarito", "PLACA,POCO");
    t->AddField("PLACA", mftLong, kRequired);
    t->AddField("SEQUENCIA_COLETA", mftLong, kRequired);
    t->AddField("LINHA", mftLong, kRequired);
    t->AddField("COLUNA", mftLong, kRequired);
    // A size is passed only for text columns; for other types the description keeps 0.
    t->AddField("POCO", mftText, kRequired, 10);
    t->AddField("AMOSTRA", mftText, kRequired, 1);
    t->AddField("INFO_CONTROLE", mftText, kOptional, 5);
    return t;
}

std::unique_ptr<TTab_Struct> Tratamento() {
    auto t = Table("Tratamento", "NCC");
    t->AddField("NCC", mftFloat, kRequired);
    t->AddField("NC", mftFloat, kRequired);
    t->AddField("REP", mftLong, kRequired);
    t->AddField("ORDEM_COLETA", mftLong, kRequired);
    t->AddField("LINHAGEM", mftText, kOptional, 50);
    t->AddField("GENEALOGIA", mftText, kOptional, 200);
    return t;
}

std::unique_ptr<TTab_Struct> LoteLista() {
    // There is one row per sub-lot, and the lot columns are repeated on each row; the lot views
    // rely on this repetition.
    auto t = Table("Lote", "LOTE,SUBLOTE");
    t->AddField("LOTE", mftLong, kRequired);
    t->AddField("DESCRICAO_LOTE", mftText, kRequired, 20);
    t->AddField("RELA_INICIAL", mftFloat, kRequired);
    t->AddField("RELA_FINAL", mftFloat, kRequired);
    t->AddField("SUBLOTE", mftLong, kRequired);
    t->AddField("DESCRICAO_SUBLOTE", mftText, kRequired, 20);
    t->AddField("QTE_TRATAMENTO", mftLong, kRequired);
    return t;
}

std::unique_ptr<TTab_Struct> Configuracao() {
    // The first of the nine tables of a field database (mdkCampo).
    auto t = Table("Configuracao", "ID");
    t->AddField("ID", mftLong, kRequired);
    t->AddField("MAQUINA", mftText, kOptional, 40);
    t->AddField("RELA_INICIAL", mftFloat, kRequired);
    t->AddField("RELA_FINAL", mftFloat, kRequired);
    t->AddField("ID_LOTE", mftLong, kRequired);
    t->AddField("DESCRICAO_LOTE", mftText, kRequired, 20);
    t->AddField("INFO_DB", mftLong, kRequired);
    t->AddField("ID_GENOTIPAGEM", mftLong, kRequired);
    t->AddField("VERSION_MDB", mftText, kRequired, 20);
    t->AddField("CB_NCC", mftLong, kRequired);
    t->AddField("CB_NC_PLANTIO", mftLong, kRequired);
    t->AddField("ALERT_SOUND", mftText, kOptional, 100);
    return t;
}

std::unique_ptr<TTab_Struct> LoteCampo() {
    // This table shares the name "Lote" with the lot list's table but is keyed by ID_SLOTE. The
    // two are never registered in the same kind.
    auto t = Table("Lote", "ID_SLOTE");
    t->AddField("ID_SLOTE", mftLong, kRequired);
    t->AddField("NOME", mftText, kRequired, 20);
    t->AddField("QTE_TRATAMENTO", mftLong, kRequired);
    return t;
}

std::unique_ptr<TTab_Struct> Planta() {
    auto t = Table("Planta", "NCC");
    t->AddField("NCC", mftFloat, kRequired);
    t->AddField("NC", mftFloat, kRequired);
    t->AddField("REP", mftLong, kRequired);
    return t;
}

// The planting columns shared by Plantio and Plantio_Exc. Plantio_Exc adds who undid the planting
// and when, and puts that date in its key.
void PlantioColumns(TTab_Struct& t) {
    t.AddField("ID_SLOTE", mftLong, kRequired);
    t.AddField("NC_PLANTIO", mftFloat, kRequired);
    t.AddField("NCC", mftFloat, kRequired);
    t.AddField("ID_USER", mftLong, kRequired);
    t.AddField("DATA_PLANTIO", mftText, kRequired, 20);
    t.AddField("ORIGEM_PLANTIO", mftText, kOptional, 20);
}

std::unique_ptr<TTab_Struct> Plantio() {
    auto t = Table("Plantio", "NC_PLANTIO,NCC");
    PlantioColumns(*t);
    return t;
}

std::unique_ptr<TTab_Struct> PlantioExc() {
    auto t = Table("Plantio_Exc", "NC_PLANTIO,NCC,DATA_PLANTIO_EXC");
    PlantioColumns(*t);
    t->AddField("USER_PLANTIO_EXC", mftLong, kOptional);
    t->AddField("DATA_PLANTIO_EXC", mftText, kOptional, 20);
    return t;
}

std::unique_ptr<TTab_Struct> Placa() {
    auto t = Table("Placa", "ID_PLACA");
    t->AddField("ID_PLACA", mftLong, kRequired);
    t->AddField("PLACA", mftLong, kRequired);
    t->AddField("CODIGO", mftText, kRequired, 20);
    t->AddField("TLINHA", mftLong, kRequired);
    t->AddField("TCOLUNA", mftLong, kRequired);
    return t;
}

// The well columns shared by Placa_Poco and Placa_Poco_Exc. Placa_Poco's key includes STATUS_POCO,
// so one well can hold one row per repetition.
void PlacaPocoColumns(TTab_Struct& t) {
    t.AddField("ID_PLACA", mftLong, kRequired);
    t.AddField("PLACA", mftLong, kRequired);
    t.AddField("POCO", mftText, kRequired, 5);
    t.AddField("LINHA", mftLong, kRequired);
    t.AddField("COLUNA", mftLong, kRequired);
    t.AddField("SEQ_COLETA", mftLong, kRequired);
    t.AddField("AMOSTRA", mftText, kRequired, 1);
    t.AddField("STATUS_POCO", mftLong, kRequired);
    t.AddField("NC_PLANTIO", mftFloat, kOptional);
    t.AddField("USER_COLETA", mftLong, kOptional);
    t.AddField("DATA_COLETA", mftText, kOptional, 20);
    t.AddField("ORIGEM_COLETA", mftText, kOptional, 20);
}

std::unique_ptr<TTab_Struct> PlacaPoco() {
    auto t = Table("Placa_Poco", "ID_PLACA,POCO,STATUS_POCO");
    PlacaPocoColumns(*t);
    return t;
}

std::unique_ptr<TTab_Struct> PlacaPocoExc() {
    auto t = Table("Placa_Poco_Exc", "ID_PLACA,POCO,DATA_COLETA_EXC");
    PlacaPocoColumns(*t);
    t->AddField("USER_COLETA_EXC", mftLong, kOptional);
    t->AddField("DATA_COLETA_EXC", mftText, kOptional, 20);
    return t;
}

std::unique_ptr<TTab_Struct> Usua() {
    auto t = Table("Usua", "ID_USER");
    t->AddField("ID_USER", mftLong, kRequired);
    t->AddField("NOME", mftText, kRequired, 60);
    t->AddField("CODIGO", mftText, kRequired, 15);
    t->AddField("SENHA", mftText, kRequired, 34);
    return t;
}

// The views with HAVING return rows only for groups that break a rule. For example, a plate with
// collection sequences 1, 2 and 4 gives max - min + 1 = 4 against a count of 3 and is listed. A
// plate spanning rows 1 to 8 and columns 1 to 12 with 95 wells gives 96 ≠ 95 and is incomplete.
// The 100_INFO views list information rather than errors. 001_STATUS_CONTROLE_ERRO has its flag
// false, so it is not created in the file, but PassesMDBCheck can still run its select.
const std::vector<TXMDBView> kGabaritoViews = {
    {"001_FAIXA_PLACA_ERRO", "min_placa, max_placa, qte_placa",
     " SELECT MIN(pl.placa) as min_placa, MAX(pl.placa) as max_placa, COUNT(1) as qte_placa    FROM (SELECT "
     "DISTINCT placa FROM Mod_Gabarito) pl  HAVING (MAX(pl.placa) <> 1)",
     "", true},
    {"001_FAIXA_SEQ_COLETA_ERRO", "placa, min_seq_coleta, max_seq_coleta, qte_seq_coleta",
     " SELECT pl.placa, MIN(pl.sequencia_coleta) as min_seq_coleta, MAX(pl.sequencia_coleta) as "
     "max_seq_coleta, COUNT(1) as qte_seq_coleta    FROM (SELECT placa, sequencia_coleta FROM Mod_Gabarito) "
     "pl   GROUP BY pl.placa  HAVING ((MAX(pl.sequencia_coleta) - MIN(pl.sequencia_coleta) + 1) <> COUNT(1))",
     " ORDER BY PL.PLACA, MIN(PL.SEQUENCIA_COLETA)", true},
    {"001_FAIXA_SEQ_COLETA_REP_ERRO", "placa, sequencia_coleta, seq_coleta_rep",
     " SELECT pl.placa, pl.sequencia_coleta, COUNT(1) as seq_coleta_rep    FROM (SELECT placa, "
     "sequencia_coleta FROM Mod_Gabarito) pl   GROUP BY pl.placa, pl.sequencia_coleta  HAVING (COUNT(1) > 1)",
     "", true},
    {"001_COORDENADA_REP_ERRO", "placa, linha, coluna, coord_rep",
     " SELECT pl.placa, pl.linha, pl.coluna, COUNT(1) as coord_rep    FROM (SELECT placa, linha, coluna FROM "
     "Mod_Gabarito) pl   GROUP BY pl.placa, pl.linha, pl.coluna  HAVING (COUNT(1) > 1)",
     "", true},
    {"001_POCO_REP_ERRO", "placa, poco, poco_rep",
     " SELECT pl.placa, pl.poco, COUNT(1) as poco_rep    FROM (SELECT placa, poco FROM Mod_Gabarito) pl   "
     "GROUP BY pl.placa, pl.poco  HAVING (COUNT(1) > 1)",
     "", true},
    {"001_PLACA_INCOMPLETA", "placa, tot_linha, tot_coluna, qte_poco",
     " SELECT pl.placa, (Max(pl.linha) - Min(pl.linha) + 1) as Tot_Linha,         (Max(pl.coluna) - "
     "Min(pl.coluna) + 1) as Tot_Coluna,         count(1) AS Qte_Poco    FROM Mod_Gabarito pl   GROUP BY "
     "pl.placa  HAVING ((Max(pl.linha) - Min(pl.linha) + 1) * (Max(pl.coluna) - Min(pl.coluna) + 1)) <> "
     "COUNT(1) ",
     "  ORDER BY pl.placa ", true},
    {"100_INFO_PLACA_LINHA_COLUNA", "placa, tot_linha, tot_coluna",
     " SELECT pl.placa, (Max(pl.linha) - Min(pl.linha) + 1) as Tot_Linha,         (Max(pl.coluna) - "
     "Min(pl.coluna) + 1) as Tot_Coluna    FROM Mod_Gabarito pl   GROUP BY pl.placa ",
     "  ORDER BY pl.placa ", true},
    {"100_INFO_PLACA_POCO", "placa, amostra, qte_pocos",
     " SELECT pl.placa, pl.amostra, count(1) as QTE_POCOS    FROM Mod_Gabarito pl   GROUP BY pl.placa, "
     "pl.amostra ",
     "  ORDER BY pl.placa ", true},
    {"001_STATUS_CONTROLE_ERRO", "placa, sequencia_coleta, amostra",
     " SELECT pl.placa, pl.sequencia_coleta, pl.amostra    FROM Mod_Gabarito pl  WHERE (not (pl.amostra in "
     "('C','T') )) ",
     "  ORDER BY pl.placa, pl.sequencia_coleta ", false},
};

// These list NCC values that repeat, and NC and REP pairs that repeat.
const std::vector<TXMDBView> kTratamentoViews = {
    {"001_NCC_DUPLICADO", "NCC, DUPL",
     " SELECT trat.ncc, COUNT(1) as dupl    FROM Tratamento trat   GROUP BY trat.ncc  HAVING (count(1) > 1)",
     " ORDER BY TRAT.NCC", true},
    {"001_NC_REP_DUPLICADO", "NC, REP, DUPL",
     " SELECT trat.nc, trat.rep,  COUNT(1) as dupl    FROM Tratamento trat   GROUP BY trat.nc, trat.rep  "
     "HAVING (count(1) > 1)",
     " ORDER BY trat.nc, trat.rep  ", true},
};

// LOTE_RELA_DUPLICADO lists a lot whose description or RELA range differs between its sub-lot
// rows. 002 lists a lot whose sub-lot quantities exceed its range; for example, RELA 1 to 100 with
// sub-lots of 60 and 50 gives 110 > 100.
const std::vector<TXMDBView> kLoteViews = {
    {"001_LOTE_RELA_DUPLICADO", "LOTE, DUPL",
     " SELECT glote.lote, COUNT(1) as dupl    FROM (SELECT DISTINCT lote.lote, lote.descricao_lote, "
     "lote.rela_inicial, lote.rela_final            FROM Lote lote ) glote   GROUP BY glote.lote  HAVING "
     "(count(1) > 1)",
     " ORDER BY GLOTE.LOTE", true},
    {"001_LOTE_SUBLOTE_DUPLICADO", "LOTE, SUBLOTE, DUPL",
     " SELECT lote.lote, lote.sublote, COUNT(1) as dupl    FROM Lote lote   GROUP BY lote.lote, lote.sublote "
     " HAVING (count(1) > 1)",
     " ORDER BY LOTE.LOTE, LOTE.SUBLOTE", true},
    {"002_LOTE_SUBLOTE_FALTA_NRELA",
     "LOTE, DESCRICAO_LOTE, RELA_INICIAL, RELA_FINAL, QTE_RELA, TOT_TRATAMENTO",
     " SELECT lote.lote, lote.descricao_lote, lote.rela_inicial, lote.rela_final,         (lote.rela_final - "
     "lote.rela_inicial + 1) as tot_rela,         SUM(lote.qte_tratamento) as tot_tratamento    FROM Lote "
     "lote   GROUP BY lote.lote, lote.descricao_lote, lote.rela_inicial, lote.rela_final  HAVING "
     "(SUM(lote.qte_tratamento) > (lote.rela_final - lote.rela_inicial + 1))",
     " ORDER BY LOTE.LOTE", true},
};

// Kinds without views get this empty list, so MDBViews can always return a reference.
const std::vector<TXMDBView> kNoViews;

} // namespace

// Every call builds new descriptions that the caller owns. A kind not in the switch gives an empty
// vector.
std::vector<std::unique_ptr<TTab_Struct>> MDBTables(TXMDBKind kind) {
    std::vector<std::unique_ptr<TTab_Struct>> out;
    switch (kind) {
    case mdkModGabarito:
        out.push_back(ModGabarito());
        break;
    case mdkTratamento:
        out.push_back(Tratamento());
        break;
    case mdkLote:
        out.push_back(LoteLista());
        break;
    case mdkCampo:
        out.push_back(Configuracao());
        out.push_back(LoteCampo());
        out.push_back(Planta());
        out.push_back(Plantio());
        out.push_back(PlantioExc());
        out.push_back(Placa());
        out.push_back(PlacaPoco());
        out.push_back(PlacaPocoExc());
        out.push_back(Usua());
        break;
    }
    return out;
}

bool RegisterMDBTables(TDB_Struct& db, TXMDBKind kind) {
    // The tables are cleared first so only this kind's tables are registered. The loop stops at
    // the first table AddTable refuses, and tables added before it stay registered.
    db.ClearTables();
    for (auto& t : MDBTables(kind)) {
        // The name is copied before t is moved into AddTable.
        const std::string name = t->Name;
        if (!db.AddTable(name, std::move(t)))
            return false;
    }
    return true;
}

// The lists are static, so the returned reference stays valid for the whole run.
const std::vector<TXMDBView>& MDBViews(TXMDBKind kind) {
    switch (kind) {
    case mdkModGabarito:
        return kGabaritoViews;
    case mdkTratamento:
        return kTratamentoViews;
    case mdkLote:
        return kLoteViews;
    default:
        return kNoViews;
    }
}

// Returns the first view whose name SameText matches, or null when none does.
const TXMDBView* MDBView(TXMDBKind kind, const std::string& name) {
    for (const auto& v : MDBViews(kind))
        if (SameText(v.Name, name))
            return &v;
    return nullptr;
}

std::string MDBCreateViewSQL(const TXMDBView& view) {
    // For example: " CREATE VIEW 001_NCC_DUPLICADO (NCC, DUPL) as  SELECT ...". The ORDER BY part
    // is left out of the view and added only by MDBReaderSQL.
    return " CREATE VIEW " + view.Name + " (" + view.Columns + ")" + " as " + view.Select;
}

std::string MDBReaderSQL(const TXMDBView& view) {
    return view.Select + view.OrderBy;
}

bool CreateMDBViews(TDB_Struct& db, TXMDBKind kind) {
    // The connection is opened only when needed. Views with the flag false are skipped.
    if (!db.IsConnected() && !db.Connect(true))
        return false;
    for (const auto& v : MDBViews(kind)) {
        if (!v.Created)
            continue;
        try {
            db.Connection()->Execute(MDBCreateViewSQL(v));
        } catch (const std::exception& e) {
            // Errors are shown with kMDBErrorClass. Views created before the one that failed stay
            // in the file.
            ShowError(std::string("Erro ao Executar Query \r\nClasse: ") + kMDBErrorClass +
                      "\r\nErro: " + e.what());
            return false;
        }
    }
    return true;
}

bool PassesMDBCheck(TXMDBConnection& connection, TXMDBKind kind, const std::string& view,
                    const std::function<std::string(TXMDBQuery&)>& message) {
    const TXMDBView* v = MDBView(kind, view);
    // An unknown view name throws logic_error instead of letting the check pass silently.
    if (!v)
        throw std::logic_error("unknown check " + view);
    auto q = MDBSelectSQL(&connection, MDBReaderSQL(*v));
    if (!q)
        return false; // the layer showed why
    if (q->Eof())
        return true;
    // message gets the open query positioned on its first row and builds the warning text from it.
    ShowWarning(message(*q));
    return false;
}

bool CreateMDBFile(TDB_Struct& db, TXMDBKind kind) {
    // The steps run in order, and the first failure stops the chain.
    if (!RegisterMDBTables(db, kind) || !db.CreateDatabase())
        return false;
    // a new file has no password yet
    const std::string password = db.Password();
    // The previous password is kept in password so it can be put back at the end.
    db.SetPassword("");
    bool ok = db.Connect(true) && db.CreateTables() && CreateMDBViews(db, kind);
    // Connect(false) is called whether or not the earlier steps succeeded. The field password is
    // changed only after it.
    db.Connect(false);
    if (ok && kind == mdkCampo)
        ok = db.ChangePassword(kFieldDBPassword);
    // A field file that succeeded keeps the field password; in every other case the previous
    // password is put back.
    db.SetPassword(kind == mdkCampo && ok ? std::string(kFieldDBPassword) : password);
    return ok;
}

TXMDBCheck CheckMDBStructure(TDB_Struct& db, TXMDBKind kind, std::vector<std::string>& findings) {
    if (!db.LoadStructure())
        return mdcReadError;
    bool same = true;
    // Every expected table is checked, so findings lists all differences rather than only the
    // first. CheckTabStruct appends its own findings. Tables in the file that are not expected are
    // not looked at.
    for (const auto& want : MDBTables(kind)) {
        const TTab_Struct* got = db.TableByName(want->Name);
        if (!got) {
            findings.push_back("Tabela: " + want->Name + Utf8ToCp1252(" não encontada."));
            same = false;
            continue;
        }
        if (!CheckTabStruct(want.get(), got, findings))
            same = false;
    }
    return same ? mdcOk : mdcDifferent;
}

bool ValidateMDBStructure(TDB_Struct& db, TXMDBKind kind) {
    if (!db.IsConnected() && !db.Connect(true))
        return false; // the connection's own message names the file
    std::vector<std::string> findings;
    switch (CheckMDBStructure(db, kind, findings)) {
    case mdcOk:
        return true;
    case mdcReadError:
        ShowError("Erro ao ler a estrutura do banco de dados.");
        return false;
    case mdcDifferent:
        break;
    }
    std::string text = "Erro ao Validar a estrutura das tabelas: \r\n";
    // The findings are joined with CRLF into one error message.
    for (size_t i = 0; i < findings.size(); ++i)
        text += (i ? "\r\n" : "") + findings[i];
    ShowError(text);
    return false;
}
