// Treatment and lot list files of arbitrary content through the transfer's import readers: the bytes
// choose the table (or none, or one of the wrong shape) and each row's values by type (integers,
// floats, texts up to a few kilobytes, NULLs, also in the key columns). A file is either refused with a
// message or read whole in passes without an exception, each treatment once; it is never written.
#include "exchange/UXTransfFile.h"
#include "foundation/UXDialogs.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

namespace {

std::string gDir;
TXScriptedDialogs gDialogs;
std::string gModel[2]; // empty treatment and lot list files, made once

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

// One value of any type for a column.
void Bind(sqlite3_stmt* st, int col, TBytes& b) {
    switch (b.Next() % 6) {
    case 0:
        sqlite3_bind_null(st, col);
        break;
    case 1:
        sqlite3_bind_int64(st, col, static_cast<int8_t>(b.Next()) * 1000003LL + b.Next());
        break;
    case 2:
        sqlite3_bind_double(st, col,
                            (static_cast<int8_t>(b.Next()) + b.Next() / 256.0) * (b.Next() % 2 ? 1e15 : 1));
        break;
    case 3: {
        const std::string s(b.Next() * 13u, static_cast<char>('A' + b.Next() % 26));
        sqlite3_bind_text(st, col, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4: {
        static const char* const texts[] = {"12", "1,5", "1.5", " 7 ", "1e400", "-0", "abc", ""};
        sqlite3_bind_text(st, col, texts[b.Next() % 8], -1, SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_int64(st, col, b.Next());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sv-fuzz-transf-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    gDir = tmpl;
    SetDialogService(&gDialogs);
    for (int lots = 0; lots < 2; ++lots) {
        const std::string model = gDir + "/MODELO.MDB";
        if (!TXTransfFile::CreateModel(lots ? mdkLote : mdkTratamento, model))
            std::abort();
        gModel[lots] = ReadAll(model);
        std::filesystem::remove(model);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytes b(data, size);
    const bool lots = b.Next() & 1;
    const TXMDBKind kind = lots ? mdkLote : mdkTratamento;
    const std::string file = gDir + "/LISTA.MDB";
    const uint8_t shape = b.Next() % 8;
    {
        // shape 0: a file of the other kind
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << gModel[shape == 0 ? !lots : lots];
    }
    {
        sqlite3* raw = nullptr;
        if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK)
            std::abort();
        if (shape == 1) // the table of the right name with a column of another type
            sqlite3_exec(raw,
                         lots ? "DROP TABLE Lote; CREATE TABLE Lote (LOTE TEXT, DESCRICAO_LOTE TEXT)"
                              : "DROP TABLE Tratamento; CREATE TABLE Tratamento (NCC TEXT, NC FLOAT)",
                         nullptr, nullptr, nullptr);
        // no key, so that any rows go in and the checks and readers meet them
        sqlite3_exec(raw, lots ? "DROP INDEX IF EXISTS PK_Lote" : "DROP INDEX IF EXISTS PK_Tratamento",
                     nullptr, nullptr, nullptr);
        const char* insert =
            lots ? "INSERT INTO Lote VALUES (?,?,?,?,?,?,?)" : "INSERT INTO Tratamento VALUES (?,?,?,?,?,?)";
        sqlite3_stmt* st = nullptr;
        if (shape > 1 && sqlite3_prepare_v2(raw, insert, -1, &st, nullptr) == SQLITE_OK) {
            const int columns = lots ? 7 : 6;
            for (int row = 0; row < 40 && b.More(); ++row) {
                for (int c = 1; c <= columns; ++c)
                    Bind(st, c, b);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(raw);
    }
    const std::string bytes = ReadAll(file);
    gDialogs.Clear();
    {
        TXTransfFile f(kind);
        if (f.OpenForImport(file)) {
            if (!gDialogs.Calls.empty())
                std::abort(); // accepted files say nothing
            if (lots) {
                int64_t rows = 0;
                f.ReadLotes(rows);
            } else {
                std::set<double> seen;
                std::optional<double> last;
                const int64_t rows = f.CountRows();
                for (;;) {
                    const auto pass = f.ReadTratamentos(last, 10);
                    if (pass.empty())
                        break;
                    for (const auto& t : pass)
                        if (!seen.insert(t.NCC).second)
                            std::abort();
                    last = pass.back().NCC;
                }
                if (static_cast<int64_t>(seen.size()) != rows)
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
