#pragma once
// A field database (planting or collection) as the planting/collection screen uses it. An import opens
// the crew's file read-only with the field password (it is never written, nothing is left beside it),
// checks its structure and contents, and reads it with every value converted by its expected type before
// anything of it reaches the data server. An export creates a new file with the field password and
// writes its rows in one file transaction. Refusals are shown through the dialog service and returned as
// false; readers throw EXMDBError. Texts are Windows-1252, file names native paths.

#include "exchange/UPlacaColeta.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDB_Struct;
class TImp_Coleta;
class TImp_Plantio;
class TPlantio;
class TXMDBConnection;
class TXMDBQuery;
class TXVariant;

// What the crews' application must find in Configuracao, and what it left there.
struct TXCampoConfig {
    int64_t IdLote = 0;
    std::string DescricaoLote;
    int64_t InfoDb = 0;
    int64_t IdGenotipagem = 0;
    std::string Maquina;
};

class TXCampoFile {
public:
    TXCampoFile();
    ~TXCampoFile();
    TXCampoFile(const TXCampoFile&) = delete;
    TXCampoFile& operator=(const TXCampoFile&) = delete;

    std::function<void(const std::string& stage)> OnWait;

    static const char* AccessError(); // "Erro ao acessar as informações do Banco de Dados. ..."

    // Opens read-only with the field password and checks the nine tables ("Verificando Estrutura de
    // Tabelas."). The file stays open when true.
    bool OpenForImport(const std::string& fileName);
    // "Verificando Informações a Importar.": the configuration against the screen's lot, kind and
    // project, the machine, rows left to import, then every such row read once for its types.
    bool CheckContent(int64_t idLote, int info, int64_t idGenotipagem);
    bool IsOpen() const;
    void Close();

    // "Lendo Configuração do MDB.": machine, lot and rows to import of the kind.
    void ReadConfig(int info, std::string& maquina, int64_t& idLote, int64_t& rows);
    // The next pass of at most TImp_Plantio::kPassSize plantings after the last one taken; when the file
    // ends within the pass, every undone planting is appended and the last key becomes -1.
    void ReadPlantioPass(TImp_Plantio& imp);
    // The plates holding collected wells, in id order.
    void ReadPlacas(TImp_Coleta& imp);
    // Collected treatment wells whose relation key names no planting of the file (they are not imported).
    int64_t CountUnrelated();
    // The collected treatment wells of a plate whose planting the file relates.
    std::vector<campo::TPocoArquivo> ReadPocos(int64_t idPlaca);

    // Export: a new field database at fileName (which must not exist), readable by its owner only.
    bool BeginExport(const std::string& fileName);
    void Write(const std::string& sql, const std::vector<std::pair<std::string, TXVariant>>& values);
    bool Finish();
    // A file that did not finish is removed.
    void Abort();

private:
    bool Connect(const std::string& fileName, bool readOnly);
    TXMDBQuery& Prepared(const std::string& sql);

    std::unique_ptr<TXMDBConnection> mConn;
    std::unique_ptr<TDB_Struct> mDb; // dies before the connection it closes
    std::map<std::string, std::unique_ptr<TXMDBQuery>> mInserts;
    std::string mExportFile;
};
