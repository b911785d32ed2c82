/*
 * Wraps one field database file for the planting and collection screen. An import runs
 * OpenForImport (read-only connect plus structure check), then CheckContent, then the readers,
 * each of which builds its own queries on the shared mConn. An export runs BeginExport (create,
 * restrict, reopen writable, start a transaction), then Write calls that reuse statements cached
 * in mInserts, then Finish to commit or Abort to delete. mExportFile is set only between a
 * successful create and the end of the export, and it is what makes Abort remove the file.
 */
#include "exchange/UXCampoFile.h"

#include "exchange/UDB_Struct.h"
#include "exchange/UImp_Coleta.h"
#include "exchange/UImp_Plantio.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBValue.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <filesystem>

namespace {

// Message literals are written in UTF-8 here and converted to Windows-1252, the encoding of every
// text this class shows.
std::string U(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// Selects the plantings not yet imported, those with a null origem_plantio. It stops after the
// WHERE clause so callers can append a key range and their own ORDER BY.
const char* const kSQLPlantio =
    "SELECT id_slote, nc_plantio, ncc, id_user, data_plantio  FROM Plantio p  WHERE "
    "(origem_plantio is null) ";
// Columns 0 to 4 match kSQLPlantio, so ReadPlantio reads these rows too; columns 5 and 6 are the
// exclusion's user and date.
const char* const kSQLPlantioExc =
    "SELECT id_slote, nc_plantio, ncc, id_user, data_plantio, user_plantio_exc, "
    "data_plantio_exc   FROM Plantio_Exc p  ORDER BY nc_plantio ";
// DISTINCT is needed because a plate comes back once per well that is collected, not yet imported
// and tied to a planting.
const char* const kSQLPlacas =
    "SELECT DISTINCT pc.id_placa, pc.placa   FROM Placa_Poco pc  WHERE "
    "(pc.origem_coleta IS NULL)    AND (pc.nc_plantio IS NOT NULL )  ORDER BY pc.id_placa ";
// The query is bound per plate through :id_placa. The LEFT JOIN with pl.ncc not null keeps only
// wells whose planting exists in the file; the orphans are what CountUnrelated counts.
const char* const kSQLPocos =
    "SELECT pc.id_placa, pc.placa, pc.poco, pc.status_poco, pl.ncc, pl.origem_plantio, pc.data_coleta,       "
    " "
    "pc.user_coleta, pc.amostra, pl.id_slote   FROM Placa_Poco pc LEFT OUTER JOIN Plantio pl             ON "
    "(pc.nc_plantio = pl.nc_plantio)  WHERE ((pc.id_placa = :id_placa)    AND (pc.amostra = 'T')   AND "
    "(pl.ncc "
    "is not null)   AND (pc.origem_coleta is null)) ORDER BY pc.poco ";

// A planting row of either table, from column 0 on.
void ReadPlantio(const TXMDBQuery& q, TPlantio& p) {
    // The key is read first so that each later conversion error can name the row it came from.
    p.NC_PLANTIO = MDBNumber(q.Field(1), "NC_PLANTIO", {}, true);
    const std::string where = " (NC_PLANTIO " + MDBNumberText(p.NC_PLANTIO) + ")";
    p.ID_SLOTE = MDBInteger(q.Field(0), "ID_SLOTE", where);
    p.NCC = MDBNumber(q.Field(2), "NCC", where, true);
    p.ID_USER = MDBInteger(q.Field(3), "ID_USER", where);
    p.DATA_PLANTIO = MDBText(q.Field(4), "DATA_PLANTIO", where, 20);
}

// Reads the shared planting columns through ReadPlantio, then the two exclusion columns, which may
// be null.
std::unique_ptr<TPlantioExc> ReadPlantioExc(const TXMDBQuery& q) {
    auto e = std::make_unique<TPlantioExc>();
    ReadPlantio(q, *e);
    const std::string where = " (NC_PLANTIO " + MDBNumberText(e->NC_PLANTIO) + ")";
    e->USER_PLANTIO_EXC = MDBOptInteger(q.Field(5), "USER_PLANTIO_EXC", where);
    e->DATA_PLANTIO_EXC = MDBOptText(q.Field(6), "DATA_PLANTIO_EXC", where, 20);
    return e;
}

campo::TPocoArquivo ReadPoco(const TXMDBQuery& q) {
    campo::TPocoArquivo w;
    // The well name is read first so it can label the errors of the other columns.
    w.Poco = MDBText(q.Field(2), "POCO", {}, 5);
    const std::string where = " (POCO " + w.Poco + ")";
    w.Placa = MDBInteger(q.Field(1), "PLACA", where);
    // STATUS_POCO is converted only to check its type; the value is discarded.
    MDBInteger(q.Field(3), "STATUS_POCO", where);
    w.NCC = MDBNumber(q.Field(4), "NCC", where, true);
    w.OrigemPlantio = MDBText(q.Field(5), "ORIGEM_PLANTIO", where, 40);
    w.DataColeta = MDBText(q.Field(6), "DATA_COLETA", where, 20);
    w.UserColeta = MDBOptInteger(q.Field(7), "USER_COLETA", where);
    // Column 8, amostra, is not read because the query already limits it to 'T'.
    w.IdSlote = MDBInteger(q.Field(9), "ID_SLOTE", where);
    return w;
}

} // namespace

TXCampoFile::TXCampoFile() = default;

TXCampoFile::~TXCampoFile() {
    // Abort is used rather than Close, so an export left unfinished also loses its file when the
    // object dies.
    Abort();
}

const char* TXCampoFile::AccessError() {
    // Built once on first use, so the returned pointer stays valid for the rest of the program.
    static const std::string text =
        U("Erro ao acessar as informações do Banco de Dados.\r\nEnvie o banco de dados ao Suporte Técnico.");
    return text.c_str();
}

bool TXCampoFile::IsOpen() const {
    return mConn && mConn->Connected();
}

void TXCampoFile::Close() {
    // The cached statements refer to *mConn, so they go first. mDb closes the connection before
    // mConn frees it.
    mInserts.clear();
    mDb.reset(); // closes the connection
    mConn.reset();
}

bool TXCampoFile::Connect(const std::string& fileName, bool readOnly) {
    // Any previous file is closed first, so one object holds at most one file. On failure
    // everything is released and IsOpen is false.
    Close();
    mConn = std::make_unique<TXMDBConnection>();
    mDb = std::make_unique<TDB_Struct>();
    mDb->SetConnection(mConn.get());
    mDb->SetFileName(fileName);
    mDb->SetPassword(kFieldDBPassword);
    if (readOnly)
        mDb->SetExtraParams(kMDBReadOnly);
    if (!mDb->Connect(true))
        return Close(), false;
    return true;
}

bool TXCampoFile::OpenForImport(const std::string& fileName) {
    if (!Connect(fileName, true))
        return false;
    if (OnWait)
        OnWait(U("Verificando Estrutura de Tabelas."));
    // A structure that does not fit closes the file, so no reader can run on it.
    if (!ValidateMDBStructure(*mDb, mdkCampo))
        return Close(), false;
    return true;
}

bool TXCampoFile::CheckContent(int64_t idLote, int info, int64_t idGenotipagem) {
    if (OnWait)
        OnWait(U("Verificando Informações a Importar."));
    // Each refusal warns and closes the file, so after false the caller must open it again. A
    // conversion error thrown while reading goes to the outer catch with the same effect.
    auto refuse = [this](const std::string& text) {
        ShowWarning(text);
        Close();
        return false;
    };
    try {
        TXCampoConfig cfg;
        {
            TXMDBQuery q(*mConn, "SELECT id_lote, descricao_lote, info_db, id_genotipagem, maquina   FROM "
                                 "Configuracao WHERE (id = 1)");
            try {
                q.Open();
            } catch (const EXMDBError&) {
                return refuse(AccessError());
            }
            if (q.Eof())
                return refuse(U("Não foi encontrado informação de configuração do banco de dados.\r\nEnvie o "
                                "banco de dados ao Suporte Técnico."));
            cfg.IdLote = MDBInteger(q.Field(0), "ID_LOTE", {});
            cfg.DescricaoLote = MDBOptText(q.Field(1), "DESCRICAO_LOTE", {}, 20).value_or("");
            cfg.InfoDb = MDBInteger(q.Field(2), "INFO_DB", {});
            cfg.IdGenotipagem = MDBInteger(q.Field(3), "ID_GENOTIPAGEM", {});
            cfg.Maquina = MDBOptText(q.Field(4), "MAQUINA", {}, 40).value_or("");
        }
        // Checks run lot, kind, project, machine, and only the first mismatch is reported. For
        // example, a collection file chosen for a planting transfer passes the lot check and is
        // then refused on InfoDb, which names "Coleta".
        if (cfg.IdLote != idLote)
            return refuse(
                U("Lote selecionado não confere com o lote a ser importado.\r\nLote a ser importado:[") +
                cfg.DescricaoLote + "]");
        if (cfg.InfoDb != info)
            return refuse(
                U("Dados a transferir selecionado não confere com os dados  a ser importado.\r\nBANCO "
                  "DE DADOS CONTÉM A INFORMAÇÃO DE :[") +
                (cfg.InfoDb == INFO_DB_PLANTIO ? "Plantio" : "Coleta") + "]");
        if (cfg.IdGenotipagem != idGenotipagem)
            return refuse(U("Dados a transferir não confere com o projeto selecionado."));
        // A machine made only of spaces is refused like a missing one.
        if (Trim(cfg.Maquina).empty())
            return refuse(U("Banco de dados sem informação do Computador utilizado no Plantio/Coleta."));
        {
            TXMDBQuery q(*mConn,
                         info == INFO_DB_PLANTIO
                             ? "SELECT count(1) as nimport   FROM Plantio WHERE (origem_plantio IS NULL) "
                             : "SELECT count(1) as nimport   FROM Placa_Poco WHERE (origem_coleta IS "
                               "NULL) AND (nc_plantio IS NOT NULL) ");
            try {
                q.Open();
            } catch (const EXMDBError&) {
                return refuse(AccessError());
            }
            // Both a missing row and a count of zero mean there is nothing to import.
            if (q.Eof() || q.Field(0).AsInt64() <= 0)
                return refuse(info == INFO_DB_PLANTIO
                                  ? U("Não há dados de plantio a serem importados nesse banco de dados.")
                                  : U("Não há dados de COLETA a serem importados nesse banco de dados."));
        }
        // Every row the import will take, once, for its types: a damaged file stops here, before the
        // project is taken.
        if (info == INFO_DB_PLANTIO) {
            // Uses the same filter and order as the first pass of ReadPlantioPass, so the rows
            // checked here are the rows the passes will read.
            TXMDBQuery p(*mConn, std::string(kSQLPlantio) + " ORDER BY nc_plantio, ncc");
            TPlantio row;
            for (p.Open(); !p.Eof(); p.Next())
                ReadPlantio(p, row);
            TXMDBQuery e(*mConn, kSQLPlantioExc);
            for (e.Open(); !e.Eof(); e.Next())
                ReadPlantioExc(e);
        } else {
            TXMDBQuery p(*mConn, kSQLPlacas);
            // The wells query is built once, then rebound and reopened for each plate, and closed
            // before the next id is set.
            TXMDBQuery w(*mConn, kSQLPocos);
            for (p.Open(); !p.Eof(); p.Next()) {
                const int64_t id = MDBInteger(p.Field(0), "ID_PLACA", {});
                MDBInteger(p.Field(1), "PLACA", " (ID_PLACA " + std::to_string(id) + ")");
                w.SetInteger("id_placa", id);
                for (w.Open(); !w.Eof(); w.Next())
                    ReadPoco(w);
                w.Close();
            }
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
        Close();
        return false;
    }
    return true;
}

void TXCampoFile::ReadConfig(int info, std::string& maquina, int64_t& idLote, int64_t& rows) {
    if (!IsOpen())
        throw EXMDBError(AccessError());
    // Cross-joining the single configuration row with the rows still to import makes count(1) the
    // number of those rows. With none, no group comes out, Eof holds and the access error is
    // thrown.
    TXMDBQuery q(*mConn,
                 info == INFO_DB_PLANTIO
                     ? "SELECT cfg.maquina, cfg.id_lote, count(1) AS QTE_IMP  FROM Configuracao cfg, "
                       "Plantio p  WHERE (p.origem_plantio IS NULL)  GROUP BY cfg.maquina, cfg.id_lote "
                     : "SELECT cfg.maquina, cfg.id_lote, count(1) AS QTE_IMP  FROM Configuracao cfg, "
                       "Placa_Poco p  WHERE (p.origem_coleta IS NULL)    AND (p.nc_plantio IS NOT NULL)  "
                       "GROUP BY cfg.maquina, cfg.id_lote ");
    q.Open();
    if (q.Eof())
        throw EXMDBError(AccessError());
    maquina = MDBText(q.Field(0), "MAQUINA", {}, 40);
    idLote = MDBInteger(q.Field(1), "ID_LOTE", {});
    rows = MDBInteger(q.Field(2), "QTE_IMP", {});
}

void TXCampoFile::ReadPlantioPass(TImp_Plantio& imp) {
    // The previous pass is cleared first, so when Exhausted reports true the pass is left empty.
    imp.ClearPass();
    if (imp.Exhausted())
        return;
    if (!IsOpen())
        throw EXMDBError(AccessError());
    // The bound is the file's key (relation key, then treatment) passed as values, never pasted. The range
    // on the relation key alone lets the engine walk the key's index; the rows of the last key already
    // taken are passed over here.
    const bool first = !imp.Started;
    imp.Started = true;
    std::string sql = kSQLPlantio;
    if (!first)
        sql += "   AND (nc_plantio >= :k) ";
    sql += " ORDER BY nc_plantio, ncc";
    TXMDBQuery q(*mConn, sql);
    if (!first)
        q.SetFloat("k", imp.LastKey);
    q.Open();
    // The bound is copied because the loop moves imp.LastKey and imp.LastNcc forward as it takes
    // rows.
    const double lastKey = imp.LastKey;
    const double lastNcc = imp.LastNcc;
    for (; !q.Eof() && imp.Count() < TImp_Plantio::kPassSize; q.Next()) {
        auto p = std::make_unique<TPlantio>();
        ReadPlantio(q, *p);
        // Exact double comparison holds here because both values come from the same column through
        // the same conversion.
        if (!first && p->NC_PLANTIO == lastKey && p->NCC <= lastNcc)
            continue;
        imp.LastKey = p->NC_PLANTIO;
        imp.LastNcc = p->NCC;
        imp.Add(std::move(p));
    }
    // A full pass with rows left returns here, so the excluded plantings are added only once, in
    // the pass that reaches the end.
    if (!q.Eof())
        return;
    q.Close();
    try {
        // These rows are appended beyond the kPassSize limit, so the final pass can exceed it.
        TXMDBQuery e(*mConn, kSQLPlantioExc);
        for (e.Open(); !e.Eof(); e.Next())
            imp.Add(ReadPlantioExc(e));
    } catch (const EXMDBError&) {
        throw EXMDBError(U("Erro ao acessar as informações do Banco de Dados (Plantio_Excluido).\r\nEnvie o "
                           "banco de dados ao Suporte Técnico."));
    }
    imp.LastKey = -1;
}

void TXCampoFile::ReadPlacas(TImp_Coleta& imp) {
    if (!IsOpen())
        throw EXMDBError(AccessError());
    TXMDBQuery q(*mConn, kSQLPlacas);
    for (q.Open(); !q.Eof(); q.Next()) {
        const int64_t id = MDBInteger(q.Field(0), "ID_PLACA", {});
        imp.Add(id, MDBInteger(q.Field(1), "PLACA", " (ID_PLACA " + std::to_string(id) + ")"));
    }
}

// Uses the same filter as the collection queries but keeps the wells whose join found no planting,
// which ReadPocos leaves out.
int64_t TXCampoFile::CountUnrelated() {
    if (!IsOpen())
        throw EXMDBError(AccessError());
    TXMDBQuery q(*mConn,
                 "SELECT COUNT(1) FROM Placa_Poco pc LEFT OUTER JOIN Plantio pl ON (pc.nc_plantio = "
                 "pl.nc_plantio) WHERE (pc.origem_coleta IS NULL) AND (pc.nc_plantio IS NOT NULL) AND "
                 "(pc.amostra = 'T') AND (pl.ncc IS NULL)");
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInt64();
}

std::vector<campo::TPocoArquivo> TXCampoFile::ReadPocos(int64_t idPlaca) {
    if (!IsOpen())
        throw EXMDBError(AccessError());
    TXMDBQuery q(*mConn, kSQLPocos);
    q.SetInteger("id_placa", idPlaca);
    std::vector<campo::TPocoArquivo> out;
    for (q.Open(); !q.Eof(); q.Next())
        out.push_back(ReadPoco(q));
    return out;
}

bool TXCampoFile::BeginExport(const std::string& fileName) {
    Abort();
    if (OnWait)
        OnWait("Criando BD Access");
    {
        // The file is created through its own short-lived connection, closed at the end of this
        // block, before Connect reopens it for writing.
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(fileName);
        if (!CreateMDBFile(db, mdkCampo)) // shows its own message
            return false;
    }
    // Set only after the creation succeeds, so a failed create never deletes a file this call did
    // not make.
    mExportFile = fileName;
    // it carries the field users' stored passwords
    std::error_code ec;
    // A failure to change the permissions is caught in ec and ignored, and the export goes on.
    std::filesystem::permissions(fileName,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    try {
        if (!Connect(fileName, false))
            return Abort(), false;
        // Every Write until Finish goes into this one transaction.
        mConn->BeginTrans();
    } catch (const std::exception& e) {
        ShowError(e.what());
        Abort();
        return false;
    }
    return true;
}

TXMDBQuery& TXCampoFile::Prepared(const std::string& sql) {
    if (!IsOpen())
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    // Statements are cached by their exact SQL text. Repeated Write calls with the same text reuse
    // one prepared query, while a text that differs even in spacing makes a new one.
    auto& q = mInserts[sql];
    if (!q)
        q = std::make_unique<TXMDBQuery>(*mConn, sql);
    return *q;
}

void TXCampoFile::Write(const std::string& sql,
                        const std::vector<std::pair<std::string, TXVariant>>& values) {
    TXMDBQuery& q = Prepared(sql);
    for (const auto& [name, v] : values) {
        // Empty or null binds as null and strings bind as text. Double, single and currency bind
        // as floats; any other variant type goes through AsInt64.
        if (v.IsEmptyOrNull())
            q.SetNull(name);
        else if (v.IsString())
            q.SetText(name, v.AsString());
        else if (v.Type() == varDouble || v.Type() == varSingle || v.Type() == varCurrency)
            q.SetFloat(name, v.AsDouble());
        else
            q.SetInteger(name, v.AsInt64());
    }
    // Runs at once inside the open transaction; nothing is committed before Finish.
    q.ExecSQL();
}

bool TXCampoFile::Finish() {
    try {
        if (!IsOpen())
            throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
        // The cached statements are released before the commit and the close.
        mInserts.clear();
        mConn->CommitTrans();
        Close();
        // Cleared only after the commit succeeded. If the commit throws, the catch calls Abort
        // while mExportFile is still set, and the file is deleted.
        mExportFile.clear();
        return true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        Abort();
        return false;
    }
}

void TXCampoFile::Abort() {
    Close();
    // a half-written field database is no file a crew should take to the field
    if (!mExportFile.empty()) {
        std::error_code ec;
        // A removal error is caught in ec, so this step does not throw inside the destructor.
        std::filesystem::remove(mExportFile, ec);
        mExportFile.clear();
    }
}
