#pragma once
// Statement helpers on an exchange-file connection and the structure comparison. Each failure is shown
// to the user at once and returned as false or as no result.

#include <memory>
#include <string>
#include <vector>

class TXMDBConnection;
class TXMDBQuery;
class TTab_Struct;

// The DDL text of a type code: "AutoInc", "TEXT(n)", "LONG ", "FLOAT ", "DATETIME", "MEMO", else empty.
std::string DDLTypeText(int type, int size);
// The type code and text size of a column type declared in a file (by this layer or another tool).
void DeclaredTypeCode(const std::string& declared, int& type, int& size);

// Runs a statement on an open connection.
bool MDBExecSQL(TXMDBConnection* connection, const std::string& sql);
// Opens a query (a closed connection is opened again first);
// nullptr on failure. The result is released by destroying it.
std::unique_ptr<TXMDBQuery> MDBSelectSQL(TXMDBConnection* connection, const std::string& sql);
// Prepares a command with named parameters; nullptr (after the message) on failure.
std::unique_ptr<TXMDBQuery> MDBPrepareSQL(TXMDBConnection* connection, const std::string& sql);

// Adds a line per expected column that is missing or has another type or text size; true when none.
// Nullability, indexes and extra columns are not compared.
bool CompareTabStruct(const TTab_Struct* expected, const TTab_Struct* actual,
                      std::vector<std::string>& lines);
// The readers' form: on a difference adds "Tabela: " + name and then the lines.
bool CheckTabStruct(const TTab_Struct* expected, const TTab_Struct* actual, std::vector<std::string>& list);
