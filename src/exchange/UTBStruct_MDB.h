#pragma once
// The four kinds of exchange file: their tables (columns, types, sizes, required columns, primary keys),
// their check views in order, the readers' queries and the constants of the field database.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDB_Struct;
class TXMDBConnection;
class TXMDBQuery;
class TTab_Struct;

enum TXMDBKind {
    mdkModGabarito, // template model file
    mdkTratamento,  // treatment list file
    mdkLote,        // lot list file
    mdkCampo        // field database (planting / collection)
};

// A check query: created as a view (when Created) and run by the readers with OrderBy appended.
struct TXMDBView {
    std::string Name;
    std::string Columns; // the view's column list
    std::string Select;
    std::string OrderBy;
    bool Created = true;
};

inline constexpr const char* VERSION_MDB = "01.000";
inline constexpr int CB_NCC = 0;
inline constexpr int CB_NC_PLANTIO = 0;
inline constexpr int INFO_DB_PLANTIO = 0;
inline constexpr int INFO_DB_COLETA = 1;
// The database password of every field database.
extern const char* const kFieldDBPassword;
// Counts the treatments of a treatment list file.
extern const char* const kSQLQteTratamento;

// The tables of a kind, in creation order.
std::vector<std::unique_ptr<TTab_Struct>> MDBTables(TXMDBKind kind);
// Registers the tables of a kind in db, in order (replacing those registered before).
bool RegisterMDBTables(TDB_Struct& db, TXMDBKind kind);
// The check queries of a kind in creation order (those not created included).
const std::vector<TXMDBView>& MDBViews(TXMDBKind kind);
const TXMDBView* MDBView(TXMDBKind kind, const std::string& name);
// " CREATE VIEW " + name and column list + " as " + the SELECT.
std::string MDBCreateViewSQL(const TXMDBView& view);
// The SELECT followed by its ORDER BY, as the readers run it.
std::string MDBReaderSQL(const TXMDBView& view);
// Creates the views of a kind on db's open file, in order; false (after the message) at the first failure.
bool CreateMDBViews(TDB_Struct& db, TXMDBKind kind);

// Runs a check query of a kind on an open file: true when it found no row; else false after showing
// message(rows) (or, when the query failed, the layer's own message).
bool PassesMDBCheck(TXMDBConnection& connection, TXMDBKind kind, const std::string& view,
                    const std::function<std::string(TXMDBQuery&)>& message);

// Creates a new file of a kind at db's file name: the file, its tables, its views and, for the field
// database, its password. db must have its connection; it is left closed.
bool CreateMDBFile(TDB_Struct& db, TXMDBKind kind);

enum TXMDBCheck { mdcOk, mdcReadError, mdcDifferent };
// Reads db's structure (db connected or connectable) and compares it with the kind's tables: each
// expected table must be there ("Tabela: X não encontada.") with each expected column of the same type
// and size; nullability, indexes, extra tables, columns and views are not compared.
TXMDBCheck CheckMDBStructure(TDB_Struct& db, TXMDBKind kind, std::vector<std::string>& findings);
// The same with the readers' messages shown; true when the file fits.
bool ValidateMDBStructure(TDB_Struct& db, TXMDBKind kind);
