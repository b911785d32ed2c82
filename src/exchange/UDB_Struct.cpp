/*
 * Describes a database as a list of table structures and builds it through a TXMDBConnection: it
 * creates the file and turns each table and its indexes into CREATE TABLE and CREATE INDEX text,
 * or reads them back from the engine's catalog. The connection pointer is stored with its Lifetime
 * value and always reached through Connection(). Connect opens it from the file name, password and
 * extra parameters, and CreateTables and LoadStructure call it when no connection is open.
 * Failures are shown with ShowError and returned as false; exceptions from the connection are
 * caught and turned into text by ErrorText.
 */
#include "exchange/UDB_Struct.h"

#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <filesystem>

namespace {

std::string ErrorText(const std::exception& e) {
    return std::string("Tipo: ") + kMDBErrorClass + "\r\nErro: " + e.what();
}

// A connection-string value; quoted when it would not survive the ";" separated form.
std::string ConnValue(const std::string& v) {
    // Quoting is needed for a value that contains a ";" or a double quote, or that has blanks at
    // its ends. Inner quotes are doubled: a;b"c becomes "a;b""c".
    if (v.find_first_of(";\"") == std::string::npos && Trim(v) == v)
        return v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

TDB_Struct::TDB_Struct() : TXObject("TDB_Struct") {}

TDB_Struct::~TDB_Struct() {
    // A connection still open to this file is closed with the structure.
    if (TXMDBConnection* c = Connection(); c && c->Connected())
        c->Close();
}

// A null connection is refused with a message, and the previous connection stays in place.
bool TDB_Struct::SetConnection(TXMDBConnection* connection) {
    if (!connection) {
        ShowError(Utf8ToCp1252("ADOConn inválido"));
        return false;
    }
    mConnection = connection;
    mConnectionLife = connection->Lifetime();
    return true;
}

bool TDB_Struct::SetFileName(const std::string& fileName) {
    // Blank-only names are refused, but an accepted name is stored untrimmed.
    if (Trim(fileName).empty()) {
        ShowError(Utf8ToCp1252("Nome do Banco de Dados não pode ser vazio."));
        return false;
    }
    // An open connection is closed so it does not stay on the old file; it is not reopened here.
    if (TXMDBConnection* c = Connection(); c && c->Connected())
        c->Close();
    mFileName = fileName;
    return true;
}

std::string TDB_Struct::DisplayName() const {
    // The name without double quotes, for messages: "C:\a b.db" with its quotes prints as C:\a
    // b.db.
    std::string out;
    for (char c : mFileName)
        if (c != '"')
            out += c;
    return out;
}

bool TDB_Struct::AddTable(const std::string& name, std::unique_ptr<TTab_Struct> table) {
    if (Trim(name).empty()) {
        ShowError("Nome da tabela deve ser informado.");
        return false;
    }
    if (!table) {
        ShowError("Estrutura da tabela deve ser informado(Objeto TTab_Struct).");
        return false;
    }
    // The given name replaces the table's own name. Duplicates are not checked, and TableByName
    // returns the first match.
    table->Name = name;
    mTables.push_back(std::move(table));
    return true;
}

TTab_Struct* TDB_Struct::TableByName(const std::string& name) const {
    for (const auto& t : mTables)
        if (SameText(t->Name, name))
            return t.get();
    return nullptr;
}

bool TDB_Struct::IsConnected() const {
    return Connection() && Connection()->Connected();
}

std::string TDB_Struct::ConnectionString() const {
    // The password entry is added only when one is set, and extra parameters follow after another
    // ";". Example: with neither, the string ends with "Persist Security Info=False;".
    std::string s = "Data Source=" + ConnValue(mFileName) + ";" + "Persist Security Info=False";
    s += ";";
    if (!mPassword.empty())
        s += "Jet OLEDB:DataBase Password=" + ConnValue(mPassword);
    if (!mExtraParams.empty())
        s += ";" + mExtraParams;
    return s;
}

bool TDB_Struct::Connect(bool open) {
    // Closing succeeds even with no connection set.
    if (!open) {
        if (Connection())
            Connection()->Close();
        return true;
    }
    if (!Connection()) {
        ShowError(Utf8ToCp1252("ADOCONNECTION não definido."));
        return false;
    }
    if (mFileName.empty()) {
        ShowError(Utf8ToCp1252("Nome do Banco de Dados não definido."));
        return false;
    }
    std::error_code ec;
    // The error_code overload makes a path that cannot be checked count as missing rather than
    // throw.
    if (!std::filesystem::is_regular_file(mFileName, ec)) {
        ShowError(Utf8ToCp1252("Arquivo do Banco de Dados não encontrado.\r\nArquivo: " + mFileName));
        return false;
    }
    // Any earlier connection is closed first, so Open always starts from the current string.
    Connection()->Close();
    try {
        Connection()->Open(ConnectionString());
        return true;
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
        return false;
    }
}

void TDB_Struct::SetPassword(const std::string& password) {
    // The password is trimmed before the comparison, so " p " and "p" count as the same value and
    // do not reconnect.
    const std::string trimmed = Trim(password);
    if (trimmed == mPassword)
        return;
    const bool wasOpen = IsConnected();
    if (wasOpen)
        Connection()->Close();
    mPassword = trimmed;
    if (wasOpen)
        Connect(true);
}

bool TDB_Struct::CreateDatabase() {
    if (!Connection()) {
        ShowError(Utf8ToCp1252("ADOConn não definido."));
        return false;
    }
    if (mFileName.empty()) {
        ShowError(Utf8ToCp1252("Nome do Banco de Dados não Definido."));
        return false;
    }
    std::error_code ec;
    // An existing file is never overwritten.
    if (std::filesystem::exists(mFileName, ec)) {
        ShowError(Utf8ToCp1252("Banco de Dados " + DisplayName() + " já existe."));
        return false;
    }
    // The name is used exactly as given, blanks included: no quoting is needed to reach a path here.
    try {
        TXMDBConnection::CreateFile(mFileName);
        return true;
    } catch (const std::exception& e) {
        ShowError(Utf8ToCp1252("Erro ao criar o Banco de Dados " + DisplayName() + "\r\n") + ErrorText(e));
        return false;
    }
}

std::string TDB_Struct::CreateTableSQL(const TTab_Struct& table) {
    std::string sql = "CREATE TABLE " + table.Name + "(";
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TField_Struct& f = table.Field(i);
        if (i > 0)
            sql += ", ";
        // Example: table T with A nullable and B not nullable gives "CREATE TABLE T(A <type>  NULL
        // , B <type>  NOT NULL )", where <type> is DDLTypeText's output.
        sql += f.Name + " " + DDLTypeText(f.Type, f.Size) + " " + (f.Nullable ? " NULL " : " NOT NULL ");
    }
    return sql + ")";
}

std::vector<std::string> TDB_Struct::CreateIndexSQL(const TTab_Struct& table) {
    std::vector<std::string> out;
    for (int i = 0; i < table.IndexCount(); ++i) {
        const TIndex_Struct& x = table.Index(i);
        // One statement per index, in index order. Example: a unique primary index PK on T over
        // A,B gives "CREATE  UNIQUE  INDEX [PK] ON [T] (A,B)  WITH PRIMARY ".
        out.push_back(std::string("CREATE ") + (x.Unique ? " UNIQUE " : "") + " INDEX [" + x.Name + "] ON [" +
                      table.Name + "] (" + x.Columns + ") " + (x.Primary ? " WITH PRIMARY " : ""));
    }
    return out;
}

bool TDB_Struct::CreateTable(const TTab_Struct& table) {
    try {
        Connection()->Execute(CreateTableSQL(table));
    } catch (const std::exception& e) {
        ShowError("Erro ao Criar a Tabela: " + table.Name + "\r\n" + ErrorText(e));
        return false;
    }
    const std::vector<std::string> indexes = CreateIndexSQL(table);
    // The vector follows index order, so i names the index that failed. The first failure stops
    // the rest, and the table and any earlier indexes stay created.
    for (size_t i = 0; i < indexes.size(); ++i) {
        try {
            Connection()->Execute(indexes[i]);
        } catch (const std::exception& e) {
            ShowError("Erro ao Criar Indice: " + table.Index(static_cast<int>(i)).Name + "\r\n" + ErrorText(e));
            return false;
        }
    }
    return true;
}

bool TDB_Struct::CreateTables(const std::string& name) {
    if (!IsConnected() && !Connect(true))
        return false;
    if (name.empty()) {
        // Tables are created in list order and stop at the first failure; tables created before it
        // remain.
        for (const auto& t : mTables)
            if (!CreateTable(*t))
                return false;
        return true;
    }
    // The name is looked up without regard to case.
    const TTab_Struct* t = TableByName(name);
    if (!t) {
        ShowError(Utf8ToCp1252("Tabela ") + name + Utf8ToCp1252(" não encontrado na lista de tabelas."));
        return false;
    }
    return CreateTable(*t);
}

bool TDB_Struct::ChangePassword(const std::string& newPassword) {
    // An empty password changes nothing and counts as success.
    if (newPassword.empty())
        return true;
    if (Connection())
        Connection()->Close();
    // The extra parameters take part only in this connect, through ConnectionString.
    mExtraParams = "Mode=12;";
    bool ok = false;
    if (Connect(true)) {
        try {
            Connection()->Execute("ALTER DATABASE PASSWORD " + newPassword + " null");
            ok = true;
        } catch (const std::exception& e) {
            ShowError(ErrorText(e));
        }
    }
    // never leave later connections exclusive, whatever happened above
    mExtraParams.clear();
    if (Connection())
        Connection()->Close();
    return ok;
}

bool TDB_Struct::LoadStructure() {
    if (!IsConnected() && !Connect(true))
        return false;
    // The list is emptied first and again on any error, so a failed load leaves no tables rather
    // than part of them.
    ClearTables();
    try {
        std::vector<std::string> names;
        {
            TXMDBQuery tables(*Connection(),
                              "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
            for (tables.Open(); !tables.Eof(); tables.Next()) {
                const std::string name = tables.Field(0).AsString();
                const std::string upper = UpperCase(name);
                // the engine's own tables and the layer's (leading "_") are not exchange tables
                if (upper.empty() || upper[0] < 'A' || upper[0] > 'Z' || upper.rfind("SQLITE_", 0) == 0)
                    continue;
                names.push_back(name);
            }
        }
        for (const std::string& name : names) {
            auto tab = std::make_unique<TTab_Struct>(name);
            const std::string quoted = TXMDBConnection::QuoteName(name);
            TXMDBQuery cols(*Connection(), "PRAGMA table_info(" + quoted + ")");
            for (cols.Open(); !cols.Eof(); cols.Next()) {
                int type = 0, size = 0;
                // Type code and size come from the declared type text; a column is nullable when
                // notnull is 0.
                DeclaredTypeCode(cols.FieldByName("type").AsString(), type, size);
                const std::string colName = cols.FieldByName("name").AsString();
                if (Trim(colName).empty())
                    continue;
                tab->AddField(colName, type, cols.FieldByName("notnull").AsInt64() == 0, size);
            }
            // Names, unique flags and origins are gathered first in parallel vectors, so i indexes
            // both; the index list query is closed before the per-index queries run.
            std::vector<std::pair<std::string, bool>> indexes; // name, unique
            std::vector<bool> origins;
            {
                TXMDBQuery list(*Connection(), "PRAGMA index_list(" + quoted + ")");
                for (list.Open(); !list.Eof(); list.Next()) {
                    indexes.emplace_back(list.FieldByName("name").AsString(),
                                         list.FieldByName("unique").AsInt64() != 0);
                    origins.push_back(list.FieldByName("origin").AsString() == "pk");
                }
            }
            for (size_t i = 0; i < indexes.size(); ++i) {
                std::string columns;
                TXMDBQuery info(*Connection(),
                                "PRAGMA index_info(" + TXMDBConnection::QuoteName(indexes[i].first) + ")");
                for (info.Open(); !info.Eof(); info.Next()) {
                    if (!columns.empty())
                        columns += ",";
                    // A column with no name in the index information is shown as "?".
                    columns += info.FieldByName("name").IsNull() ? "?" : info.FieldByName("name").AsString();
                }
                // An index from the table's primary key counts as primary; any other is judged by
                // the connection.
                const bool primary = origins[i] || Connection()->IsPrimaryIndex(indexes[i].first);
                tab->AddIndex(columns, indexes[i].first, indexes[i].second, primary);
            }
            mTables.push_back(std::move(tab));
        }
        return true;
    } catch (const std::exception& e) {
        ClearTables();
        ShowError(ErrorText(e));
        return false;
    }
}
