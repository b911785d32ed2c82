/*
 * Reads and writes one transfer file of the given kind, holding its connection, its structure
 * object and, while exporting, a prepared insert. Import connects read-only, validates the table
 * structure and runs the content checks. It then reads every row once to prove each value
 * converts, and any failure closes the file. Export creates a model file, connects, prepares the
 * insert for the kind and begins a transaction. Each Write call runs that insert, Finish commits,
 * and Abort closes and deletes the partly written file. The destructor calls Abort, so an
 * unfinished export is removed when the object is destroyed.
 */
#include "exchange/UXTransfFile.h"

#include "exchange/UDB_Struct.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "exchange/UXMDBValue.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"

#include <filesystem>

namespace {

// Counts the remaining rows by stepping, which leaves the query at its end.
int64_t RowCount(TXMDBQuery& q) {
    int64_t n = 0;
    for (; !q.Eof(); q.Next())
        ++n;
    return n;
}

} // namespace

TXTransfFile::TXTransfFile(TXMDBKind kind) : mKind(kind) {}

TXTransfFile::~TXTransfFile() {
    Abort();
}

std::optional<double> TXTransfFile::ParseNumber(const std::string& text) {
    return MDBParseNumber(text);
}

bool TXTransfFile::IsOpen() const {
    return mConn && mConn->Connected();
}

void TXTransfFile::Close() {
    // The insert statement is released before the structure and connection it was prepared on.
    mInsert.reset();
    mDb.reset(); // closes the connection
    mConn.reset();
}

bool TXTransfFile::Connect(const std::string& fileName, bool readOnly) {
    Close();
    mConn = std::make_unique<TXMDBConnection>();
    mDb = std::make_unique<TDB_Struct>();
    mDb->SetConnection(mConn.get());
    mDb->SetFileName(fileName);
    if (readOnly)
        mDb->SetExtraParams(kMDBReadOnly);
    // A failed connect releases the new objects again, so IsOpen stays false.
    if (!mDb->Connect(true))
        return Close(), false;
    return true;
}

bool TXTransfFile::OpenForImport(const std::string& fileName) {
    Close();
    auto wait = [this](const char* s) {
        if (OnWait)
            OnWait(Utf8ToCp1252(s));
    };
    // The connection is opened with the read-only parameter.
    if (!Connect(fileName, true))
        return false;
    wait("Verificando Estrutura de Tabelas.");
    if (!ValidateMDBStructure(*mDb, mKind))
        return Close(), false;
    wait("Verificando Informações a Importar.");
    if (!ContentChecks())
        return Close(), false;
    // The rows read here are dropped; reading them proves every value converts, so a bad value is
    // reported while opening.
    try {
        if (mKind == mdkTratamento) {
            ReadTratamentos(std::nullopt, -1);
        } else {
            int64_t rows = 0;
            ReadLotes(rows);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
        return Close(), false;
    }
    return true;
}

bool TXTransfFile::Check(const char* wait, const char* view,
                         const std::function<std::string(TXMDBQuery&)>& message) {
    if (OnWait)
        OnWait(Utf8ToCp1252(wait));
    return PassesMDBCheck(*mConn, mKind, view, message);
}

bool TXTransfFile::ContentChecks() {
    const std::string see = Utf8ToCp1252("Verifique as informações na consulta [");
    // The checks are chained with &&, so they run in order and stop at the first failure.
    // Treatment files run only the two duplicate checks, and lot files only the three lot checks.
    if (mKind == mdkTratamento) {
        return Check("Verificando NCC Duplicada.", "001_NCC_DUPLICADO",
                     [&](TXMDBQuery& q) {
                         // RowCount steps through the query passed to the message, giving the
                         // number of duplicate rows shown.
                         return Utf8ToCp1252("Há ") + std::to_string(RowCount(q)) +
                                " valores no campo NCC duplicado(s)." + "\r\n" + see + "001_NCC_DUPLICADO].";
                     }) &&
               Check("Verificando NC e Rep Duplicada.", "001_NC_REP_DUPLICADO", [&](TXMDBQuery& q) {
                   return Utf8ToCp1252("Há ") + std::to_string(RowCount(q)) +
                          " valores nos campos NC e REP duplicado(s)." + "\r\n" + see +
                          "001_NC_REP_DUPLICADO].";
               });
    }
    return Check("Verificando Dados do Lote.", "001_LOTE_RELA_DUPLICADO",
                 [&](TXMDBQuery&) {
                     return Utf8ToCp1252("Há lotes com informações divergentes.\r\n") + see +
                            "001_LOTE_RELA_DUPLICADO].";
                 }) &&
           Check("Verificando Dados do Lote.", "001_LOTE_SUBLOTE_DUPLICADO",
                 [&](TXMDBQuery&) {
                     return Utf8ToCp1252("Há Sublote(s) duplicado(s).\r\n") + see +
                            "001_LOTE_SUBLOTE_DUPLICADO].";
                 }) &&
           Check("Verificando Dados do Lote.", "002_LOTE_SUBLOTE_FALTA_NRELA", [&](TXMDBQuery&) {
               return Utf8ToCp1252("Há mais tratamentos a plantar que chaves de relacionamentos [RELA] "
                                   "disponibilizados.\r\n") +
                      see + "002_LOTE_SUBLOTE_FALTA_NRELA].";
           });
}

std::vector<TInfo_Trat> TXTransfFile::ReadTratamentos(std::optional<double> after, int limit) {
    if (!IsOpen())
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    // The position is a bound value: no locale, no digits lost, no text of the file in the SQL.
    std::string sql = "SELECT ncc, nc, rep, ordem_coleta, linhagem, genealogia   FROM Tratamento";
    // Rows come in ncc order, and with after set they start strictly above it, so a caller can
    // continue from the last NCC of a previous call.
    if (after)
        sql += " WHERE ncc > :last_ncc";
    sql += " ORDER BY ncc";
    TXMDBQuery q(*mConn, sql);
    if (after)
        q.SetFloat("last_ncc", *after);
    q.Open();
    std::vector<TInfo_Trat> out;
    // A limit of 0 returns an empty list, and a negative limit reads to the end.
    for (; !q.Eof() && (limit < 0 || static_cast<int>(out.size()) < limit); q.Next()) {
        TInfo_Trat t;
        const TXVariant& ncc = q.Field(0);
        // NCC is read first so the other fields' refusals can name the row, for example ' (NCC
        // 1234)'.
        t.NCC = MDBNumber(ncc, "NCC", {}, true);
        const std::string where = " (NCC " + MDBNumberText(t.NCC) + ")";
        t.NC = MDBNumber(q.Field(1), "NC", where, true);
        t.REP = MDBOptInteger(q.Field(2), "REP", where);
        t.ORDEM_COLETA = MDBOptInteger(q.Field(3), "ORDEM_COLETA", where);
        // LINHAGEM holds at most 50 characters and GENEALOGIA at most 200; longer text throws.
        t.LINHAGEM = MDBOptText(q.Field(4), "LINHAGEM", where, 50);
        t.GENEALOGIA = MDBOptText(q.Field(5), "GENEALOGIA", where, 200);
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<double> TXTransfFile::MaxNcc() {
    if (!IsOpen())
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    TXMDBQuery q(*mConn, "SELECT MAX(ncc) FROM Tratamento");
    q.Open();
    // MAX over an empty table gives one NULL row, which becomes nullopt.
    if (q.Eof() || q.Field(0).IsNull())
        return std::nullopt;
    return MDBNumber(q.Field(0), "NCC", {}, true);
}

int64_t TXTransfFile::CountRows() {
    if (!IsOpen())
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    TXMDBQuery q(*mConn,
                 mKind == mdkTratamento ? "SELECT COUNT(1) FROM Tratamento" : "SELECT COUNT(1) FROM Lote");
    q.Open();
    // COUNT without GROUP BY returns one row, which holds an integer.
    return q.Eof() ? 0 : q.Field(0).AsInt64();
}

std::vector<TInfo_Lote> TXTransfFile::ReadLotes(int64_t& rows) {
    if (!IsOpen())
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    // Ordering by lote and then sublote keeps the rows of one lote together, so they group into a
    // single entry below.
    TXMDBQuery q(*mConn, "SELECT lote, descricao_lote, rela_inicial, rela_final,        sublote, "
                         "descricao_sublote, qte_tratamento   FROM Lote ORDER BY lote, sublote");
    q.Open();
    std::vector<TInfo_Lote> out;
    rows = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        const int64_t lote = MDBInteger(q.Field(0), "LOTE", {});
        const std::string where = " (Lote " + std::to_string(lote) + ")";
        // A new entry starts whenever the lote number changes. Its description and RELA range come
        // from its first row, and later rows of the same lote add only sublotes.
        if (out.empty() || out.back().Numero != lote) {
            TInfo_Lote l;
            l.Numero = lote;
            l.Descricao = MDBText(q.Field(1), "DESCRICAO_LOTE", where, 20);
            l.RelaInicial = MDBNumber(q.Field(2), "RELA_INICIAL", where, true);
            l.RelaFinal = MDBNumber(q.Field(3), "RELA_FINAL", where, true);
            out.push_back(std::move(l));
        }
        TInfo_SLote s;
        s.Numero = MDBInteger(q.Field(4), "SUBLOTE", where);
        s.Descricao = MDBText(q.Field(5), "DESCRICAO_SUBLOTE", where, 20);
        s.QteTratamento = MDBInteger(q.Field(6), "QTE_TRATAMENTO", where);
        // A repeated sublote number within one lote replaces the earlier entry.
        out.back().SubLotes[s.Numero] = std::move(s);
    }
    return out;
}

bool TXTransfFile::CreateModel(TXMDBKind kind, const std::string& fileName) {
    // This connection and structure serve only the creation and are released on return, before
    // BeginExport connects again.
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(fileName);
    return CreateMDBFile(db, kind); // shows its own message on failure
}

bool TXTransfFile::BeginExport(const std::string& fileName) {
    // Removes any earlier unfinished export first.
    Abort();
    if (!CreateModel(mKind, fileName))
        return false;
    // The name is recorded before connecting, so any later failure deletes the created file
    // through Abort.
    mExportFile = fileName;
    try {
        if (!Connect(fileName, false))
            return Abort(), false;
        mInsert = std::make_unique<TXMDBQuery>(
            *mConn, mKind == mdkTratamento
                        ? "INSERT INTO Tratamento     ( ncc, nc, rep, ordem_coleta, linhagem, genealogia )   "
                          "VALUES      (:ncc,:nc,:rep,:ordem_coleta,:linhagem,:genealogia ) "
                        : "INSERT INTO Lote     ( lote, descricao_lote, rela_inicial, rela_final, sublote, "
                          "descricao_sublote, qte_tratamento )   VALUES      (:lote,:descricao_lote,"
                          ":rela_inicial,:rela_final,:sublote,:descricao_sublote,:qte_tratamento ) ");
        // Every insert runs inside this transaction until Finish commits it.
        mConn->BeginTrans();
    } catch (const std::exception& e) {
        ShowError(e.what());
        Abort();
        return false;
    }
    return true;
}

namespace {
template <class T>
void SetOpt(TXMDBQuery& q, const char* name, const std::optional<T>& v) {
    // An empty optional binds NULL. Otherwise strings go through SetText and other types through
    // SetInteger.
    if (!v)
        q.SetNull(name);
    else if constexpr (std::is_same_v<T, std::string>)
        q.SetText(name, *v);
    else
        q.SetInteger(name, *v);
}
} // namespace

void TXTransfFile::WriteTratamento(const TInfo_Trat& t) {
    if (!mInsert)
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    // NCC and NC are doubles and are bound as floats.
    mInsert->SetFloat("ncc", t.NCC);
    mInsert->SetFloat("nc", t.NC);
    SetOpt(*mInsert, "rep", t.REP);
    SetOpt(*mInsert, "ordem_coleta", t.ORDEM_COLETA);
    SetOpt(*mInsert, "linhagem", t.LINHAGEM);
    SetOpt(*mInsert, "genealogia", t.GENEALOGIA);
    // Each call inserts one row, which stays uncommitted until Finish.
    mInsert->ExecSQL();
}

void TXTransfFile::WriteLote(const TInfo_Lote& lote, const TInfo_SLote& sublote) {
    if (!mInsert)
        throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
    mInsert->SetInteger("lote", lote.Numero);
    mInsert->SetText("descricao_lote", lote.Descricao);
    mInsert->SetFloat("rela_inicial", lote.RelaInicial);
    mInsert->SetFloat("rela_final", lote.RelaFinal);
    mInsert->SetInteger("sublote", sublote.Numero);
    mInsert->SetText("descricao_sublote", sublote.Descricao);
    mInsert->SetInteger("qte_tratamento", sublote.QteTratamento);
    mInsert->ExecSQL();
}

bool TXTransfFile::Finish() {
    try {
        if (!mInsert)
            throw EXMDBError("Banco de dados MDB n\xe3o conectado.");
        // The statement is finalized before the commit and the close.
        mInsert.reset();
        mConn->CommitTrans();
        Close();
        // Clearing the name after a successful commit keeps the destructor's Abort from deleting
        // the finished file.
        mExportFile.clear();
        return true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        // A failed commit leaves no file behind, because Abort closes and deletes it.
        Abort();
        return false;
    }
}

void TXTransfFile::Abort() {
    Close();
    // A half-written export is no file anyone should take for the list.
    if (!mExportFile.empty()) {
        std::error_code ec;
        // The error-code overload reports through ec instead of throwing, which matters when this
        // runs from the destructor.
        std::filesystem::remove(mExportFile, ec);
        mExportFile.clear();
    }
}
