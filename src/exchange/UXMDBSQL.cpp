/*
 * Maps column type codes to and from DDL text and wraps statement execution and query opening.
 * Every failure in these wrappers is shown to the user and returned as false or nullptr. The file
 * also compares an expected table structure with one read from a file: CompareTabStruct collects
 * one line per difference, and CheckTabStruct puts the table name before them.
 */
#include "exchange/UXMDBSQL.h"

#include "exchange/UTab_Struct.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <regex>

// LONG and FLOAT texts end in a blank, and an unknown code gives empty text. For example, mftText
// with size 50 gives TEXT(50).
std::string DDLTypeText(int type, int size) {
    switch (type) {
    case mftAutoInc:
        return "AutoInc";
    case mftText:
        return "TEXT(" + std::to_string(size) + ")";
    case mftLong:
        return "LONG ";
    case mftFloat:
        return "FLOAT ";
    case mftDateTime:
        return "DATETIME";
    case mftMemo:
        return "MEMO";
    default:
        return {};
    }
}

// The checks run in order and the first match wins. 'LONG' alone is long, while 'BIGINT' and
// 'INTEGER' match INT. 'VARCHAR(50)' is text of size 50, and a bare 'TEXT' becomes memo. A type
// matching nothing gives mftNone.
void DeclaredTypeCode(const std::string& declared, int& type, int& size) {
    const std::string t = UpperCase(Trim(declared));
    size = 0;
    const auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
    // Takes the first number after an opening parenthesis that is followed by a comma or closing
    // parenthesis, so 'CHAR( 20 )' gives 20. Nine digits at most keep stoi within int.
    static const std::regex sized(R"(\(\s*(\d{1,9})\s*[,)])");
    std::smatch m;
    if (has("AUTOINC") || has("COUNTER"))
        type = mftAutoInc;
    else if (t == "LONG")
        type = mftLong;
    else if (has("MEMO"))
        type = mftMemo;
    else if (has("INT"))
        type = mftLong;
    else if (has("CHAR") || has("CLOB") || has("TEXT")) {
        if (std::regex_search(t, m, sized)) {
            type = mftText;
            size = std::stoi(m[1].str());
        } else {
            type = mftMemo;
        }
    } else if (has("BLOB"))
        type = mftMemo;
    else if (has("REAL") || has("FLOA") || has("DOUB"))
        type = mftFloat;
    else if (has("DATE") || has("TIME"))
        type = mftDateTime;
    else if (has("NUMERIC") || has("DECIMAL") || has("CURRENCY"))
        type = mftFloat;
    else
        type = mftNone;
}

// Unlike the query helpers below, this does not try to reopen a closed connection.
bool MDBExecSQL(TXMDBConnection* connection, const std::string& sql) {
    if (!connection || !connection->Connected()) {
        ShowError("[TAdoConnection] deve estar configurado e conectado.");
        return false;
    }
    try {
        connection->Execute(sql);
        return true;
    } catch (const std::exception& e) {
        ShowError(std::string("Erro ao Executar Query \r\nClasse: ") + kMDBErrorClass +
                  "\r\nErro: " + e.what());
        return false;
    }
}

namespace {

// Shared by the select and prepare helpers. A closed connection is reopened once, and any
// exception from preparing or opening becomes a message with the SQL text and a nullptr result.
std::unique_ptr<TXMDBQuery> OpenQuery(TXMDBConnection* connection, const std::string& sql, bool open) {
    if (!connection) {
        ShowError(Utf8ToCp1252("TAdoConnection inválido (ADOSelectSQL)."));
        return nullptr;
    }
    if (!connection->Connected()) {
        try {
            connection->Reopen();
        } catch (const std::exception&) {
            ShowError("Erro ao conectar ao banco de dados (ADOSelectSQL).");
            return nullptr;
        }
    }
    try {
        auto query = std::make_unique<TXMDBQuery>(*connection, sql);
        if (open)
            query->Open();
        return query;
    } catch (const std::exception& e) {
        ShowError(std::string("Erro ao Executar ADOSelectSQL \r\nClasse: ") + kMDBErrorClass +
                  "\r\nErro: " + e.what() + "\r\nSQL: " + sql);
        return nullptr;
    }
}

} // namespace

std::unique_ptr<TXMDBQuery> MDBSelectSQL(TXMDBConnection* connection, const std::string& sql) {
    return OpenQuery(connection, sql, true);
}

std::unique_ptr<TXMDBQuery> MDBPrepareSQL(TXMDBConnection* connection, const std::string& sql) {
    return OpenQuery(connection, sql, false);
}

bool CompareTabStruct(const TTab_Struct* expected, const TTab_Struct* actual,
                      std::vector<std::string>& lines) {
    if (!expected || !actual) {
        ShowError("As estruturas (TTab_Struct) devem estar instanciadas.");
        return false;
    }
    // Messages use the actual table's name, or the expected one's when that name is empty.
    const std::string& table = actual->Name.empty() ? expected->Name : actual->Name;
    bool same = true;
    // Only expected columns are walked, so extra actual columns add no line. Size is compared only
    // for text columns, so TEXT(20) against TEXT(30) differs while two LONG columns never do.
    for (int i = 0; i < expected->FieldCount(); ++i) {
        const TField_Struct& want = expected->Field(i);
        const TField_Struct* got = actual->FieldByName(want.Name);
        if (!got) {
            lines.push_back(Utf8ToCp1252("Campo: " + want.Name + " não encontrado na tabela ") + table + ".");
            same = false;
        } else if (got->Type != want.Type || (want.Type == mftText && got->Size != want.Size)) {
            lines.push_back("Campo: " + want.Name + ". " +
                            " Estrutura Esperada: " + DDLTypeText(want.Type, want.Size) +
                            "  Estrutura retornada: " + DDLTypeText(got->Type, got->Size));
            same = false;
        }
    }
    return same;
}

bool CheckTabStruct(const TTab_Struct* expected, const TTab_Struct* actual, std::vector<std::string>& list) {
    std::vector<std::string> lines;
    if (CompareTabStruct(expected, actual, lines))
        return true;
    // Null structures were already reported by CompareTabStruct and add nothing to the list.
    if (expected && actual) {
        list.push_back("Tabela: " + (actual->Name.empty() ? expected->Name : actual->Name));
        list.insert(list.end(), lines.begin(), lines.end());
    }
    return false;
}
