// Field databases of arbitrary content through the planting/collection import readers: the bytes choose
// the kind and fill Configuracao (lot, kind, project, machine) and the rows of Plantio, Plantio_Exc and
// Placa_Poco with values of any type (integers, floats, texts up to a few kilobytes, numbers written as
// text, NULLs, also in the key columns). A file is either refused with a message or read whole without
// an exception: every planting once across the passes, every plate's wells. It is never written.
#include "exchange/UDB_Struct.h"
#include "exchange/UImp_Coleta.h"
#include "exchange/UImp_Plantio.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXCampoFile.h"
#include "exchange/UXMDBConnection.h"
#include "foundation/UXDialogs.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

namespace {

std::string gDir;
std::string gModel; // an empty field database whose password row is cheap to check
TXScriptedDialogs gDialogs;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TBytes {
public:
    TBytes(const uint8_t* d, size_t n) : mD(d), mN(n) {}
    bool More() const { return mI < mN; }
    uint8_t Next() { return mI < mN ? mD[mI++] : 0; }

private:
    const uint8_t* mD;
    size_t mN;
    size_t mI = 0;
};

// Mostly small whole numbers (so that rows meet each other), sometimes anything.
void Bind(sqlite3_stmt* st, int col, TBytes& b) {
    switch (b.Next() % 8) {
    case 0:
        sqlite3_bind_null(st, col);
        break;
    case 1:
        sqlite3_bind_double(st, col,
                            (static_cast<int8_t>(b.Next()) + b.Next() / 256.0) * (b.Next() % 2 ? 1e17 : 1));
        break;
    case 2: {
        const std::string s(b.Next() * 13u, static_cast<char>('A' + b.Next() % 26));
        sqlite3_bind_text(st, col, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case 3: {
        static const char* const texts[] = {
            "1", "1,5", "2.0", " 3 ", "1e400", "-0", "1) OR (1=1", "", "2025-01-01 00:00:00", "T", "A1"};
        sqlite3_bind_text(st, col, texts[b.Next() % 11], -1, SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_int64(st, col, b.Next() % 4);
        break;
    }
}

void Fill(sqlite3* raw, const char* insert, int columns, int rows, TBytes& b) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, insert, -1, &st, nullptr) != SQLITE_OK)
        std::abort();
    for (int row = 0; row < rows && b.More(); ++row) {
        for (int c = 1; c <= columns; ++c)
            Bind(st, c, b);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sv-fuzz-campo-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    gDir = tmpl;
    SetDialogService(&gDialogs);
    const std::string model = gDir + "/MODELO.MDB";
    {
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(model);
        if (!CreateMDBFile(db, mdkCampo))
            std::abort();
        db.Connect(false);
    }
    // the same password with one hash iteration, so that each run checks it cheaply
    const unsigned char salt[16] = {};
    unsigned char hash[32];
    const std::string pw = kFieldDBPassword;
    PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()), salt, sizeof salt, 1, EVP_sha256(), sizeof hash,
                      hash);
    std::string hex;
    for (unsigned char c : hash) {
        static const char* d = "0123456789ABCDEF";
        hex += d[c >> 4];
        hex += d[c & 15];
    }
    sqlite3* raw = nullptr;
    sqlite3_open(model.c_str(), &raw);
    const std::string sql = "UPDATE _XMDB_PASSWORD SET ITERATIONS = 1, SALT = '" + std::string(32, '0') +
                            "', HASH = '" + hex + "'";
    if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || sqlite3_changes(raw) != 1)
        std::abort();
    sqlite3_close(raw);
    gModel = ReadAll(model);
    std::filesystem::remove(model);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytes b(data, size);
    const int info = b.Next() & 1;
    const uint8_t shape = b.Next();
    const std::string file = gDir + "/CAMPO.MDB";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << gModel;
    }
    {
        sqlite3* raw = nullptr;
        if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK)
            std::abort();
        if (shape & 1) // keys gone: duplicate rows reach the readers
            sqlite3_exec(raw, "DROP INDEX IF EXISTS PK_Plantio; DROP INDEX IF EXISTS PK_Placa_Poco", nullptr,
                         nullptr, nullptr);
        if (shape & 2) // a well-formed configuration, so that the rows are reached
            sqlite3_exec(
                raw,
                ("INSERT INTO Configuracao (id, maquina, rela_inicial, rela_final, id_lote, descricao_lote, "
                 "info_db, id_genotipagem, version_mdb, cb_ncc, cb_nc_plantio) VALUES (1, 'M1', 1, 99, 1, "
                 "'L', " +
                 std::to_string(info) + ", 1, '01.000', 0, 0)")
                    .c_str(),
                nullptr, nullptr, nullptr);
        else
            Fill(raw,
                 "INSERT INTO Configuracao (id, maquina, rela_inicial, rela_final, id_lote, descricao_lote, "
                 "info_db, "
                 "id_genotipagem, version_mdb, cb_ncc, cb_nc_plantio) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                 11, 2, b);
        Fill(raw,
             "INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio, origem_plantio) VALUES "
             "(?,?,?,?,?,?)",
             6, 30, b);
        Fill(raw,
             "INSERT INTO Plantio_Exc (id_slote, nc_plantio, ncc, id_user, data_plantio, origem_plantio, "
             "user_plantio_exc, data_plantio_exc) VALUES (?,?,?,?,?,?,?,?)",
             8, 5, b);
        Fill(
            raw,
            "INSERT INTO Placa_Poco (id_placa, placa, poco, linha, coluna, seq_coleta, amostra, status_poco, "
            "nc_plantio, user_coleta, data_coleta, origem_coleta) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
            12, 30, b);
        sqlite3_close(raw);
    }
    const std::string bytes = ReadAll(file);
    gDialogs.Clear();
    {
        TXCampoFile f;
        if (f.OpenForImport(file) && f.CheckContent(1, info, 1)) {
            if (!gDialogs.Calls.empty())
                std::abort(); // accepted files say nothing
            try {
                std::string maquina;
                int64_t lote = 0, rows = 0;
                f.ReadConfig(info, maquina, lote, rows);
                if (info == 0) {
                    TImp_Plantio imp;
                    std::set<std::pair<double, double>> seen;
                    int64_t plantings = 0;
                    for (;;) {
                        f.ReadPlantioPass(imp);
                        if (imp.Count() == 0)
                            break;
                        for (int i = 0; i < imp.Count(); ++i)
                            if (!imp.Item(i).Excluido()) {
                                ++plantings;
                                seen.insert({imp.Item(i).NC_PLANTIO, imp.Item(i).NCC});
                            }
                    }
                    // with the file's key every planting comes once; without it, none is skipped
                    if ((shape & 1) == 0 && static_cast<int64_t>(seen.size()) != plantings)
                        std::abort();
                    if ((shape & 3) == 2 && plantings != rows)
                        std::abort();
                } else {
                    TImp_Coleta imp;
                    f.ReadPlacas(imp);
                    for (int i = 0; i < imp.Count(); ++i)
                        f.ReadPocos(imp.Placa(i).IdPlaca);
                }
            } catch (const std::exception&) {
                // with the one configuration row the checks read, what they accepted reads whole
                if (shape & 2)
                    std::abort();
            }
        } else if (gDialogs.Calls.empty()) {
            std::abort(); // every refusal has its message
        }
    }
    // a reader never writes: the file is as it was and nothing lies beside it
    if (ReadAll(file) != bytes)
        std::abort();
    std::filesystem::remove(file);
    if (!std::filesystem::is_empty(gDir))
        std::abort();
    return 0;
}
