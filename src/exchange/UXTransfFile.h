#pragma once
// A treatment or lot list file as the transfer screen uses it: opened read-only for an import (the
// crew's file is never written, nothing is left beside it), checked (structure, then the check views),
// read with every value converted by its expected type, and written by an export into a new file.
// Refusals are shown through the dialog service and returned as false; a value that does not convert
// throws EXMDBError with the text for the user. Texts are Windows-1252, file names native paths.

#include "exchange/UInfo_Lote.h"
#include "exchange/UInfo_Trat.h"
#include "exchange/UTBStruct_MDB.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDB_Struct;
class TXMDBConnection;
class TXMDBQuery;

class TXTransfFile {
public:
    // kind: mdkTratamento or mdkLote.
    explicit TXTransfFile(TXMDBKind kind);
    ~TXTransfFile();
    TXTransfFile(const TXTransfFile&) = delete;
    TXTransfFile& operator=(const TXTransfFile&) = delete;

    TXMDBKind Kind() const { return mKind; }
    std::function<void(const std::string& stage)> OnWait;

    // Opens the file read-only and runs the structure check ("Verificando Estrutura de Tabelas.") and
    // the content checks ("Verificando Informações a Importar."), then reads every row once so that a
    // value of a wrong type is refused before anything is written. The file stays open when true.
    bool OpenForImport(const std::string& fileName);
    bool IsOpen() const;
    void Close();

    // Treatments above after (none: from the lowest), ordered by NCC, at most limit of them.
    std::vector<TInfo_Trat> ReadTratamentos(std::optional<double> after, int limit);
    // The highest NCC of the treatments (none in an empty file).
    std::optional<double> MaxNcc();
    int64_t CountRows();
    // Every lot with its sub-lots, ordered by lot; rows: the file's rows.
    std::vector<TInfo_Lote> ReadLotes(int64_t& rows);

    // An empty file of the kind (tables and check views) at fileName, which must not exist.
    static bool CreateModel(TXMDBKind kind, const std::string& fileName);

    // Export: creates the model file quietly and opens it for the rows; Finish commits and closes. A
    // file that did not finish is removed by Abort (or the destructor).
    bool BeginExport(const std::string& fileName);
    void WriteTratamento(const TInfo_Trat& t);
    void WriteLote(const TInfo_Lote& lote, const TInfo_SLote& sublote);
    bool Finish();
    void Abort();

    // A number as the file's float columns hold it, parsed with "." whatever the locale; nullopt when
    // text does not convert.
    static std::optional<double> ParseNumber(const std::string& text);

private:
    bool Connect(const std::string& fileName, bool readOnly);
    bool ContentChecks();
    bool Check(const char* wait, const char* view, const std::function<std::string(TXMDBQuery&)>& message);

    TXMDBKind mKind;
    std::unique_ptr<TXMDBConnection> mConn;
    std::unique_ptr<TDB_Struct> mDb; // dies before the connection it closes
    std::unique_ptr<TXMDBQuery> mInsert;
    std::string mExportFile;
};
