// A chosen exchange file made of arbitrary bytes: opened for reading, its structure loaded and compared.
// Odd first bytes apply the rest as byte patches to a real field database, so the engine gets past the
// header and the fuzzer reaches the schema and the layer's own tables.
#include "exchange/UDB_Struct.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBConnection.h"
#include "foundation/UXDialogs.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string gDir;
std::string gTemplate;
TXScriptedDialogs gDialogs;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sv-fuzz-mdb-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    gDir = tmpl;
    SetDialogService(&gDialogs);
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(gDir + "/MODELO.MDB");
    if (!CreateMDBFile(db, mdkCampo))
        std::abort();
    db.Connect(false);
    // the same password row with one hash iteration, so that each run checks it cheaply
    const unsigned char salt[16] = {};
    unsigned char hash[32];
    const std::string pw = kFieldDBPassword;
    PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()), salt, sizeof salt, 1, EVP_sha256(), sizeof hash,
                      hash);
    std::string hex;
    for (unsigned char b : hash) {
        static const char* d = "0123456789ABCDEF";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    sqlite3* raw = nullptr;
    sqlite3_open((gDir + "/MODELO.MDB").c_str(), &raw);
    const std::string sql = "UPDATE _XMDB_PASSWORD SET ITERATIONS = 1, SALT = '" + std::string(32, '0') +
                            "', HASH = '" + hex + "'";
    if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || sqlite3_changes(raw) != 1)
        std::abort();
    sqlite3_close(raw);
    gTemplate = ReadAll(gDir + "/MODELO.MDB");
    std::filesystem::remove(gDir + "/MODELO.MDB");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes;
    if (size > 0 && (data[0] & 1)) {
        bytes = gTemplate;
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % bytes.size();
            bytes[at] = static_cast<char>(data[i + 2]);
        }
    } else {
        bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    const std::string file = gDir + "/CAMPO.MDB";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    gDialogs.Clear();
    {
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(file);
        db.SetPassword(kFieldDBPassword);
        db.SetExtraParams(kMDBReadOnly);
        std::vector<std::string> findings;
        if (db.Connect())
            CheckMDBStructure(db, mdkCampo, findings);
    }
    // a reader never writes: the file is as it was and nothing lies beside it
    if (ReadAll(file) != bytes)
        std::abort();
    std::filesystem::remove(file);
    if (!std::filesystem::is_empty(gDir))
        std::abort();
    return 0;
}
