/*
 * Opens, creates and runs SQL against SQLite files that stand in for Jet exchange databases, with
 * all texts crossing the interface in Windows-1252 and converted to UTF-8 only at the SQLite
 * calls. Open parses a connection string, checks the file's header, opens the file with SQLite,
 * probes the schema, optionally takes an exclusive lock and then verifies the password row.
 * Execute splits a script into statements, and each one passes through the CREATE TABLE, WITH
 * PRIMARY and digit-name rewrites before it is prepared and stepped. Password rows and
 * primary-index names live in two helper tables, _XMDB_PASSWORD and _XMDB_PRIMARY, inside the
 * file. Every failure is thrown as EXMDBError.
 */
#include "exchange/UXMDBConnection.h"

#include "foundation/UCp1252.h"
#include "foundation/UXText.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <vector>

namespace {

// Passed to sqlite3_busy_timeout, so a statement waits up to five seconds for another connection's
// lock before it fails with a busy error.
constexpr int kBusyTimeoutMs = 5000;
// Iteration count written with each new password; a check reads the count back from the file
// instead.
constexpr int kHashIterations = 20000;
constexpr int kMaxHashIterations = 1000000; // a file's own count is not trusted beyond this
constexpr int kApplicationId = 0x53564D44;  // marks files created by this layer

// The single throw point of the file; callers must already have converted the text to
// Windows-1252.
[[noreturn]] void Fail(const std::string& cp1252Text) {
    throw EXMDBError(cp1252Text);
}

// A null handle comes from sqlite3_open_v2 failing to allocate one, so there is no handle to ask
// for a message.
std::string SqliteMessage(sqlite3* db) {
    return Utf8ToCp1252(db ? sqlite3_errmsg(db) : "out of memory");
}

std::string PathText(const std::string& path) {
    return Utf8ToCp1252(path);
}

// Whether the file's header asks for the write-ahead log.
bool IsWalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[20] = {};
    in.read(head, sizeof head);
    // Bytes 18 and 19 of an SQLite header are the write and read format versions, and 2 selects
    // the write-ahead log; a file shorter than 20 bytes counts as not WAL.
    return in.gcount() == 20 && (head[18] == 2 || head[19] == 2);
}

std::string UriPath(const std::string& path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // Only the characters that would end or split a URI path are escaped, so "a?b" becomes
        // "a%3Fb" and the rest of the path passes through unchanged.
        if (c == '%' || c == '?' || c == '#' || u < 0x20) {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string BadFileMessage(const std::string& path) {
    return Utf8ToCp1252("O arquivo " + path + " não é um banco de dados de intercâmbio do sistema.");
}

// Runs statements that return nothing the caller needs.
void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // sqlite3_exec's own message is preferred and must be freed before Fail throws, or it
        // would leak.
        std::string msg = Utf8ToCp1252(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        Fail(msg);
    }
}

// One statement with its finalisation.
class TXStmt {
public:
    // Preparation errors throw at once, so a constructed TXStmt always holds a statement.
    TXStmt(sqlite3* db, const std::string& utf8Sql) : mDb(db) {
        if (sqlite3_prepare_v2(db, utf8Sql.c_str(), static_cast<int>(utf8Sql.size()), &mSt, nullptr) !=
            SQLITE_OK)
            Fail(SqliteMessage(db));
    }
    // Finalising in the destructor also releases the statement when Step or a caller throws.
    ~TXStmt() { sqlite3_finalize(mSt); }
    TXStmt(const TXStmt&) = delete;
    TXStmt& operator=(const TXStmt&) = delete;
    // Returns true once per result row and false at the end; any other result code throws with the
    // connection's message.
    bool Step() {
        const int rc = sqlite3_step(mSt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail(SqliteMessage(mDb));
        return false;
    }
    void BindText(int i, const std::string& utf8) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the argument may be a temporary.
        sqlite3_bind_text64(mSt, i, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    std::string Text(int k) const {
        // The text pointer is fetched before the byte count, and the count keeps embedded zero
        // bytes; a NULL column gives an empty string.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(mSt, k));
        return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(mSt, k))) : std::string();
    }
    int64_t Int(int k) const { return sqlite3_column_int64(mSt, k); }

private:
    sqlite3* mDb;
    sqlite3_stmt* mSt = nullptr;
};

bool TableExists(sqlite3* db, const char* name) {
    // The name is bound rather than spliced into the SQL, so any table name is looked up
    // literally.
    TXStmt st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    st.BindText(1, name);
    return st.Step();
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Each byte becomes two upper-case digits, so 0xAB gives "AB"; the output is always twice
        // the input's length.
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

bool FromHex(const std::string& text, std::vector<unsigned char>& out) {
    // Odd lengths and texts over 1024 digits, that is over 512 bytes, are rejected before anything
    // is decoded.
    if (text.size() % 2 != 0 || text.size() > 1024)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            v <<= 4;
            // Both cases are accepted, so "0aFF" decodes to {0x0A, 0xFF}; any other character
            // makes the whole text invalid.
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else
                return false;
        }
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

std::vector<unsigned char> Pbkdf2(const std::string& password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> out(32);
    // Derives a 32-byte key with HMAC-SHA256, matching the 32-byte hash length required by
    // CheckPassword.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        Fail("PBKDF2 failed");
    return out;
}

std::string InvalidPassword() {
    // One message serves both a wrong password and a malformed password row, so the two cases look
    // the same to the user.
    return Utf8ToCp1252("Senha do banco de dados inválida.");
}

// "key=value;key=value" with optional double quotes around a value ("" inside stands for one quote).
std::map<std::string, std::string> ParseConnectionString(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ';' || text[i] == ' ') {
            ++i;
            continue;
        }
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            break;
        // Keys are trimmed and lower-cased, so "Data Source" and " data source " both land under
        // "data source".
        const std::string key = LowerCase(Trim(text.substr(i, eq - i)));
        size_t j = eq + 1;
        while (j < text.size() && text[j] == ' ')
            ++j;
        std::string value;
        // A quoted value may hold ";" and doubled quotes: Data Source="a;""b.mdb";Mode=12 yields
        // a;"b.mdb and 12; anything after the closing quote up to the next ";" is dropped.
        if (j < text.size() && text[j] == '"') {
            ++j;
            while (j < text.size()) {
                if (text[j] == '"') {
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        value += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            const size_t semi = text.find(';', j);
            i = semi == std::string::npos ? text.size() : semi + 1;
        } else {
            const size_t semi = text.find(';', j);
            value = Trim(text.substr(j, semi == std::string::npos ? std::string::npos : semi - j));
            i = semi == std::string::npos ? text.size() : semi + 1;
        }
        // A repeated key keeps the last value, and a pair with an empty key is skipped.
        if (!key.empty())
            out[key] = value;
    }
    return out;
}

bool IsIdentChar(char c) {
    // Bytes at or above 0x80 count as name characters, so accented letters in either encoding stay
    // inside one word.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A word made of letters, digits and "_" that starts with a digit but is no number: a Jet name such as
// 001_FAIXA_PLACA_ERRO, which the file's engine only takes quoted.
bool IsDigitLeadingName(const std::string& w) {
    // "12", "1.5", "1e5" and "0x1F" are numbers and are left alone, while "001_X" and "12abc" are
    // names.
    static const std::regex number(R"(^(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$|^0[xX][0-9a-fA-F]+$)");
    if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0])))
        return false;
    if (std::regex_match(w, number))
        return false;
    for (char c : w)
        if (!IsIdentChar(c))
            return false;
    return true;
}

// One past the end of the quoted text, bracketed name or comment that starts at i; i itself when none
// starts there. A doubled quote stays inside its text; an unclosed one runs to the end.
size_t SkipLiteral(const std::string& sql, size_t i) {
    const size_t n = sql.size();
    const char c = sql[i];
    // A line comment ends just before its newline, which is then copied by the caller as ordinary
    // text.
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
        const size_t e = sql.find('\n', i);
        return e == std::string::npos ? n : e;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
        const size_t e = sql.find("*/", i + 2);
        return e == std::string::npos ? n : e + 2;
    }
    if (c != '\'' && c != '"' && c != '`' && c != '[')
        return i;
    const char close = c == '[' ? ']' : c;
    for (size_t j = i + 1; j < n; ++j) {
        if (sql[j] != close)
            continue;
        // Quotes and backquotes escape themselves by doubling ('it''s' is one literal); brackets
        // have no escape, so the first "]" closes them.
        if (close != ']' && j + 1 < n && sql[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

// Quotes the digit-leading names outside strings, quoted names and comments.
std::string QuoteDigitNames(const std::string& sql) {
    std::string out;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (const size_t e = SkipLiteral(sql, i); e > i) {
            out.append(sql, i, e - i);
            i = e;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && (i == 0 || !IsIdentChar(sql[i - 1]))) {
            size_t j = i;
            // The scan also takes dots and an exponent sign followed by a digit, so "1e+5" and
            // "001_X.COL" are each read as one word.
            while (j < n && (IsIdentChar(sql[j]) || sql[j] == '.' ||
                             ((sql[j] == '+' || sql[j] == '-') && (sql[j - 1] == 'e' || sql[j - 1] == 'E') &&
                              j + 1 < n && std::isdigit(static_cast<unsigned char>(sql[j + 1])))))
                ++j;
            const std::string word = sql.substr(i, j - i);
            // "SELECT * FROM 001_X WHERE V = 1.5" becomes "SELECT * FROM "001_X" WHERE V = 1.5";
            // dotless words that are numbers pass through unchanged.
            if (IsDigitLeadingName(word) || word.find('.') == std::string::npos) {
                out += IsDigitLeadingName(word) ? TXMDBConnection::QuoteName(word) : word;
            } else {
                // "001_X.col" or a decimal number
                static const std::regex number(R"(^(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)");
                if (std::regex_match(word, number)) {
                    out += word;
                } else {
                    // Each dotted part is judged on its own, so "001_X.COL" becomes "001_X".COL
                    // with only the table part quoted.
                    size_t p = 0;
                    while (true) {
                        const size_t dot = word.find('.', p);
                        const std::string part =
                            word.substr(p, dot == std::string::npos ? std::string::npos : dot - p);
                        out += IsDigitLeadingName(part) ? TXMDBConnection::QuoteName(part) : part;
                        if (dot == std::string::npos)
                            break;
                        out += '.';
                        p = dot + 1;
                    }
                }
            }
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Splits at the commas outside parentheses, quotes, brackets and comments.
std::vector<std::string> SplitTopLevel(const std::string& body) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (size_t i = 0; i < body.size();) {
        if (const size_t e = SkipLiteral(body, i); e > i) {
            cur.append(body, i, e - i);
            i = e;
            continue;
        }
        const char c = body[i++];
        // Parentheses inside literals never reach this count, because SkipLiteral consumed those
        // spans first.
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        // "A TEXT(10), B INT" splits into "A TEXT(10)" and " B INT"; the comma inside the
        // parentheses stays.
        if (c == ',' && depth == 0) {
            parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    parts.push_back(cur);
    return parts;
}

// A column definition with the Jet text types given the affinity and comparison they had there.
std::string TranslateColumn(const std::string& def) {
    static const std::regex constraint(R"(^\s*(CONSTRAINT|PRIMARY|UNIQUE|CHECK|FOREIGN)\b)",
                                       std::regex::icase);
    // Table constraints carry no column type and are returned untouched.
    if (std::regex_search(def, constraint))
        return def;
    // the column name: bracketed, quoted or a plain word
    size_t i = 0;
    while (i < def.size() && std::isspace(static_cast<unsigned char>(def[i])))
        ++i;
    // A bracketed or quoted name may hold spaces, so the name ends at its closing mark; an
    // unclosed one takes the whole definition.
    if (i < def.size() && (def[i] == '[' || def[i] == '"' || def[i] == '`')) {
        const char close = def[i] == '[' ? ']' : def[i];
        const size_t e = def.find(close, i + 1);
        i = e == std::string::npos ? def.size() : e + 1;
    } else {
        while (i < def.size() && !std::isspace(static_cast<unsigned char>(def[i])))
            ++i;
    }
    const std::string name = def.substr(0, i);
    std::string rest = def.substr(i);
    static const std::regex collate(R"(\bCOLLATE\b)", std::regex::icase);
    // A definition that already names a collation is kept as written.
    if (std::regex_search(rest, collate))
        return def;
    static const std::regex memo(R"(^\s*(MEMO|LONGTEXT)\b)", std::regex::icase);
    static const std::regex textN(R"(^\s*TEXT\s*\(\s*(\d+)\s*\))", std::regex::icase);
    static const std::regex text(R"(^\s*TEXT\b)", std::regex::icase);
    std::smatch m;
    // "OBS MEMO" becomes "OBS TEXT COLLATE NOCASE" and "NOME TEXT(40) NOT NULL" becomes "NOME
    // TEXT(40) COLLATE NOCASE NOT NULL", so text comparisons ignore case.
    if (std::regex_search(rest, m, memo))
        rest = " TEXT COLLATE NOCASE" + m.suffix().str();
    else if (std::regex_search(rest, m, textN))
        rest = " TEXT(" + m[1].str() + ") COLLATE NOCASE" + m.suffix().str();
    else if (std::regex_search(rest, m, text))
        rest = " TEXT(255) COLLATE NOCASE" + m.suffix().str(); // Jet's TEXT without a size
    return name + rest;
}

// The column list runs from the first "(" to the last ")"; for "CREATE TABLE T (A TEXT, B INT)"
// only A gains TEXT(255) COLLATE NOCASE and the rest of the text is kept.
std::string TranslateCreateTable(const std::string& sql) {
    static const std::regex head(R"(^\s*CREATE\s+TABLE\s)", std::regex::icase);
    if (!std::regex_search(sql, head))
        return sql;
    const size_t open = sql.find('(');
    const size_t close = sql.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return sql;
    std::string out = sql.substr(0, open + 1);
    bool first = true;
    for (const std::string& def : SplitTopLevel(sql.substr(open + 1, close - open - 1))) {
        if (!first)
            out += ',';
        first = false;
        out += TranslateColumn(def);
    }
    return out + sql.substr(close);
}

// Removes one pair of surrounding brackets or double quotes: "[PK]" gives "PK", and a doubled
// quote inside is left as it is.
std::string StripName(std::string name) {
    name = Trim(name);
    if (name.size() >= 2 &&
        ((name.front() == '[' && name.back() == ']') || (name.front() == '"' && name.back() == '"')))
        name = name.substr(1, name.size() - 2);
    return name;
}

// "CREATE [UNIQUE] INDEX i ON t (cols) WITH PRIMARY": the engine has no such clause; the index becomes
// unique and the file remembers it as the primary key.
std::string TranslateIndex(const std::string& sql, std::string* primaryIndex) {
    static const std::regex withPrimary(
        R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\[[^\]]*\]|"[^"]*"|\S+)\s+ON\s+([\s\S]*?)\s*WITH\s+PRIMARY\s*;?\s*$)",
        std::regex::icase);
    std::smatch m;
    // "CREATE INDEX PK ON T (A) WITH PRIMARY" becomes "CREATE UNIQUE INDEX PK ON T (A)", and "PK"
    // is reported through primaryIndex.
    if (!std::regex_match(sql, m, withPrimary))
        return sql;
    if (primaryIndex)
        *primaryIndex = StripName(m[1].str());
    return "CREATE UNIQUE INDEX " + m[1].str() + " ON " + m[2].str();
}

// The statements of a text, split at the ";" outside quotes, brackets and comments.
std::vector<std::string> SplitStatements(const std::string& sql) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < sql.size();) {
        if (const size_t e = SkipLiteral(sql, i); e > i) {
            cur.append(sql, i, e - i);
            i = e;
            continue;
        }
        const char c = sql[i++];
        if (c == ';') {
            // Pieces made only of blanks, such as the text after a trailing ";", are dropped.
            if (!Trim(cur).empty())
                out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!Trim(cur).empty())
        out.push_back(cur);
    return out;
}

std::string Translate(const std::string& sql, std::string* primaryIndex) {
    // Quoting runs last, so it also covers digit-leading names inside the rewritten CREATE TABLE
    // and CREATE INDEX texts.
    return QuoteDigitNames(TranslateIndex(TranslateCreateTable(sql), primaryIndex));
}

} // namespace

TXMDBConnection::TXMDBConnection() : TXObject("TXMDBConnection") {}

TXMDBConnection::~TXMDBConnection() {
    Close();
}

std::string TXMDBConnection::QuoteName(const std::string& name) {
    std::string out = "\"";
    // Only double quotes are doubled, so a"b becomes "a""b".
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string TXMDBConnection::TranslateSQL(const std::string& sql) {
    return Translate(sql, nullptr);
}

std::string TXMDBConnection::CheckFileKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[100] = {};
    if (!in)
        return BadFileMessage(path);
    in.read(head, sizeof head);
    const auto got = in.gcount();
    // A Jet or ACE signature at offset 4 gets its own message, which explains that such files
    // cannot be read.
    if (got >= 20 && (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 ||
                      std::memcmp(head + 4, "Standard ACE DB", 15) == 0))
        return Utf8ToCp1252(
            "O arquivo " + path +
            " é um banco de dados do MS Access (Jet/ACE), que o sistema não lê.\r\nO sistema lê "
            "somente os bancos de dados de intercâmbio no formato que ele mesmo gera.");
    // The 16-byte comparison includes the literal's closing zero, and a file shorter than the
    // 100-byte SQLite header is rejected.
    if (got < 100 || std::memcmp(head, "SQLite format 3", 16) != 0)
        return BadFileMessage(path);
    return {};
}

void TXMDBConnection::Open(const std::string& connectionString) {
    Close();
    const auto params = ParseConnectionString(connectionString);
    const auto get = [&](const char* key) {
        const auto it = params.find(key);
        return it == params.end() ? std::string() : it->second;
    };
    const std::string file = get("data source");
    const std::string mode = LowerCase(get("mode"));
    // Mode is compared after lower-casing, so "Share Exclusive" and "12" both ask for an exclusive
    // lock; any other value opens read-write and shared.
    const bool exclusive = mode == "12" || mode == "share exclusive";
    const bool readOnly = mode == "1" || mode == "read";
    if (file.empty())
        Fail(Utf8ToCp1252("Nome do Banco de Dados não definido."));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        Fail(Utf8ToCp1252("Arquivo do Banco de Dados não encontrado.\r\nArquivo: ") + PathText(file));
    if (std::string bad = CheckFileKind(file); !bad.empty())
        Fail(bad);

    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's per-connection locking, so one connection must not be used from two
    // threads at once.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    std::string target = file;
    // The immutable form is used only for read-only opens of a WAL file that has no "-wal" file
    // beside it.
    if (readOnly && IsWalFile(file) && !std::filesystem::exists(file + "-wal", ec)) {
        // a write-ahead-log file (made by another tool) would get -wal and -shm files beside it even when
        // only read; closed cleanly it has nothing outside the file, so it is read as unchanging
        target = "file:" + UriPath(file) + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    if (sqlite3_open_v2(target.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string msg = SqliteMessage(db);
        sqlite3_close(db);
        Fail(msg);
    }
    // The handle is stored before the remaining steps so that Close in the catch below can release
    // it on any failure.
    mDb = db;
    mFileName = file;
    mConnectionString = connectionString;
    mReadOnly = readOnly;
    mExclusive = false;
    try {
        // outside files are not trusted: no schema function with side effects, no writes to the schema
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        try {
            // Opening does not read the file, so this first query is what exposes a file that is
            // not a database or is damaged.
            TXStmt probe(db, "SELECT count(*) FROM sqlite_master");
            probe.Step();
        } catch (const EXMDBError&) {
            const int rc = sqlite3_errcode(db);
            // Those two codes become the "not an exchange file" message; any other error is
            // rethrown unchanged.
            if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)
                Fail(BadFileMessage(file));
            throw;
        }
        if (exclusive && !readOnly) {
            // In exclusive locking mode SQLite keeps the locks it takes, so the empty exclusive
            // transaction gets a lock that is held until the connection closes.
            Exec(db, "PRAGMA locking_mode = EXCLUSIVE");
            Exec(db, "BEGIN EXCLUSIVE; COMMIT");
            mExclusive = true;
        }
        // The password is checked last, on the fully configured connection; a wrong password
        // closes the connection through the catch.
        CheckPassword(get("jet oledb:database password"));
    } catch (...) {
        Close();
        throw;
    }
    // Counted only after every step has succeeded.
    ++mOpenCount;
}

void TXMDBConnection::Reopen() {
    if (mConnectionString.empty())
        Fail("Connection never opened");
    // A copy is made because Open assigns mConnectionString while still reading its argument.
    const std::string text = mConnectionString;
    Open(text);
}

void TXMDBConnection::BeginTrans() {
    if (!mDb)
        Fail("Connection not open");
    Exec(mDb, "BEGIN");
}

void TXMDBConnection::CommitTrans() {
    if (!mDb)
        Fail("Connection not open");
    Exec(mDb, "COMMIT");
}

void TXMDBConnection::RollbackTrans() {
    if (!mDb)
        Fail("Connection not open");
    Exec(mDb, "ROLLBACK");
}

bool TXMDBConnection::InTransaction() const {
    // SQLite reports autocommit as off while an explicit transaction is open.
    return mDb && sqlite3_get_autocommit(mDb) == 0;
}

void TXMDBConnection::Close() {
    if (mDb) {
        // sqlite3_close_v2 finishes closing once any still-unfinalised statements are gone, so the
        // handle can be dropped here either way.
        sqlite3_close_v2(mDb);
        mDb = nullptr;
    }
    mExclusive = false;
}

void TXMDBConnection::CheckPassword(const std::string& password) {
    if (!TableExists(mDb, "_XMDB_PASSWORD"))
        return; // a file without a password opens with any
    TXStmt st(mDb, "SELECT ALGORITHM, ITERATIONS, SALT, HASH FROM _XMDB_PASSWORD");
    // A password table with no rows also accepts any password; AlterPassword leaves it that way
    // when the new password is empty.
    if (!st.Step())
        return;
    std::vector<unsigned char> salt, hash;
    const int64_t iterations = st.Int(1);
    // Any unexpected algorithm, an iteration count outside 1 to 1,000,000, bad hex or a hash that
    // is not 32 bytes counts as a wrong password.
    if (st.Text(0) != "PBKDF2-SHA256" || iterations < 1 || iterations > kMaxHashIterations ||
        !FromHex(st.Text(2), salt) || !FromHex(st.Text(3), hash) || hash.size() != 32)
        Fail(InvalidPassword());
    const auto got = Pbkdf2(password, salt, static_cast<int>(iterations));
    if (got != hash)
        Fail(InvalidPassword());
}

void TXMDBConnection::AlterPassword(const std::string& newPassword, const std::string& oldPassword) {
    // Changing the password requires the lock taken in Open, so no other connection can read the
    // file while the row is rewritten.
    if (!mExclusive)
        Fail(Utf8ToCp1252(
            "A senha do banco de dados só pode ser alterada com o arquivo aberto em modo exclusivo."));
    CheckPassword(oldPassword);
    // BEGIN IMMEDIATE takes the write lock before the table is touched, so the delete and insert
    // land together or not at all.
    Exec(mDb, "BEGIN IMMEDIATE");
    try {
        Exec(mDb, "CREATE TABLE IF NOT EXISTS _XMDB_PASSWORD (ALGORITHM TEXT NOT NULL, ITERATIONS INTEGER "
                  "NOT NULL, "
                  "SALT TEXT NOT NULL, HASH TEXT NOT NULL)");
        Exec(mDb, "DELETE FROM _XMDB_PASSWORD");
        if (!newPassword.empty()) {
            // A fresh 16-byte random salt is used for each new password and stored as 32 hex
            // digits, with the 64-digit hash beside it.
            std::vector<unsigned char> salt(16);
            if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
                Fail("RAND_bytes failed");
            const auto hash = Pbkdf2(newPassword, salt, kHashIterations);
            TXStmt ins(
                mDb,
                "INSERT INTO _XMDB_PASSWORD (ALGORITHM, ITERATIONS, SALT, HASH) VALUES ('PBKDF2-SHA256', " +
                    std::to_string(kHashIterations) + ", ?1, ?2)");
            ins.BindText(1, Hex(salt.data(), salt.size()));
            ins.BindText(2, Hex(hash.data(), hash.size()));
            ins.Step();
        }
        Exec(mDb, "COMMIT");
    } catch (...) {
        // The rollback's own result is ignored so that the first error is the one rethrown.
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TXMDBConnection::RecordPrimary(const std::string& indexName) {
    // The NOCASE key makes "PK" and "pk" one row, and INSERT OR REPLACE lets the same index be
    // recorded twice without error.
    Exec(mDb, "CREATE TABLE IF NOT EXISTS _XMDB_PRIMARY (INDEX_NAME TEXT COLLATE NOCASE PRIMARY KEY)");
    TXStmt ins(mDb, "INSERT OR REPLACE INTO _XMDB_PRIMARY (INDEX_NAME) VALUES (?1)");
    ins.BindText(1, Cp1252ToUtf8(indexName));
    ins.Step();
}

bool TXMDBConnection::IsPrimaryIndex(const std::string& indexName) {
    // A closed connection, or a file without the table, reports no primary indexes.
    if (!mDb || !TableExists(mDb, "_XMDB_PRIMARY"))
        return false;
    TXStmt st(mDb, "SELECT 1 FROM _XMDB_PRIMARY WHERE INDEX_NAME = ?1");
    st.BindText(1, Cp1252ToUtf8(indexName));
    return st.Step();
}

int64_t TXMDBConnection::Execute(const std::string& sql) {
    if (!mDb)
        Fail("Connection not open");
    static const std::regex alter(
        R"(^\s*ALTER\s+DATABASE\s+PASSWORD\s+(\[[^\]]*\]|\S+)\s+(\[[^\]]*\]|\S+)\s*$)", std::regex::icase);
    const int64_t before = sqlite3_total_changes64(mDb);
    for (const std::string& one : SplitStatements(sql)) {
        std::smatch m;
        if (std::regex_match(one, m, alter)) {
            auto value = [](const std::string& token) {
                const std::string v = StripName(token);
                // A NULL token stands for no password, so "ALTER DATABASE PASSWORD [abc] NULL"
                // sets abc on a file that has none.
                return SameText(v, "null") ? std::string() : v;
            };
            AlterPassword(value(m[1].str()), value(m[2].str()));
            continue;
        }
        std::string primary;
        const std::string text = Cp1252ToUtf8(Translate(one, &primary));
        const char* tail = text.c_str();
        const char* end = text.c_str() + text.size();
        while (tail < end) {
            sqlite3_stmt* st = nullptr;
            // Preparation advances tail past each statement, so everything left in the translated
            // text is also run in turn.
            if (sqlite3_prepare_v2(mDb, tail, static_cast<int>(end - tail), &st, &tail) != SQLITE_OK)
                Fail(SqliteMessage(mDb));
            if (!st)
                break; // only blanks or comments were left
            int rc;
            // Result rows are stepped through and discarded; only the effect of the statement
            // matters here.
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                Fail(SqliteMessage(mDb));
        }
        // The index is recorded only after its CREATE has run without error.
        if (!primary.empty())
            RecordPrimary(primary);
    }
    // The difference of SQLite's running change counter, so two single-row INSERTs return 2; rows
    // written by a password statement are counted as well.
    return sqlite3_total_changes64(mDb) - before;
}

void TXMDBConnection::CreateFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        Fail(Utf8ToCp1252("Banco de Dados ") + PathText(path) + Utf8ToCp1252(" já existe."));
    sqlite3* db = nullptr;
    // OPEN_CREATE is passed, but the check above has already refused a path that exists.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        if (rc != SQLITE_OK)
            Fail(SqliteMessage(db));
        // rollback journal: one file and nothing beside it once closed
        Exec(db, "PRAGMA journal_mode = DELETE");
        Exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        // Created up front so that primary-index lookups on a new file find an empty table.
        Exec(db, "CREATE TABLE _XMDB_PRIMARY (INDEX_NAME TEXT COLLATE NOCASE PRIMARY KEY)");
        if (sqlite3_close(db) != SQLITE_OK)
            Fail(SqliteMessage(db));
    } catch (...) {
        sqlite3_close(db);
        // A failed creation removes the partial file, so a later attempt at the same path is not
        // refused as existing.
        std::filesystem::remove(path, ec);
        throw;
    }
}
