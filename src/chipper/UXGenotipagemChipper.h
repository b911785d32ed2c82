#pragma once
// What the chipper screen does, without a window: the operation choice, the file names, the checks and
// questions, and the sampler operations (11: the production order sent to the production server or
// written to a file; 12: its result read into treatments, plantings, collected wells and plate
// statuses) and the selector's (21: the seed selection imported; 22/23: merge orders and their results).
// Every operation runs as one project chain on the screen's session under "SMF_PRJ", so every outcome ends
// through the chain's one path. Texts are Windows-1252, file names native paths.

#include "chipper/UTTavrin_Production_Create.h"
#include "chipper/UTTavrin_Production_Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDateTime;
class TXChainSequence;
class TXProjectChain;
class TXSQL;
class TXMergeOrderRun;
class TXSQLSessionGUI;
class TXSelectionImport;
class TXWaitLines;
struct TXChainResult;
struct TXChainStep;

// The screen's record (one row, never saved by the screen).
struct TXChipperRecord {
    int64_t Id = 0;
    std::string ProjetoCodigo;
    int64_t SequenciaInicial = 0;
    std::string TipoColeta;
    int64_t Status = 0;
    int64_t StatusProd = 0; // null read as 0
    int64_t StatusMerge = 0;
    int64_t TipoAmostra = 0;
    int Info = 0;     // equipment index
    int Operacao = 0; // operation index within the equipment
    std::string DBFile;
    int64_t LastNcc = 0;
    int64_t PlacaGerada = 0;
    int64_t IdApiServers = 0;
    std::string NomeApiServers;
    int64_t IdApiModelo = 0;
    std::string EnderecoHttp;
    std::string PrefixToken;
    std::string SufixToken;
    int64_t StatusApiServer = -1; // -1: no server row found
};

class TXGenotipagemChipper {
public:
    enum TOperation {
        opProdCreate = 11,
        opProdResult = 12,
        opSelImport = 21,
        opMergeCreate = 22,
        opMergeResult = 23
    };

    // session must outlive this object (the screen holds it as a member).
    explicit TXGenotipagemChipper(TXSQLSessionGUI& session);
    ~TXGenotipagemChipper();
    TXGenotipagemChipper(const TXGenotipagemChipper&) = delete;
    TXGenotipagemChipper& operator=(const TXGenotipagemChipper&) = delete;

    TXChipperRecord Record;
    bool FileMode = false; // "Utilizar Arquivo"
    int64_t UserId = 0;
    TXWaitLines* Wait = nullptr; // not owned; lines 1 and 2 of the screen's wait panel

    TXTavrin_Production_Create Order;
    TXTavrin_Production_Result Result;
    // The notes of the last result: the inconsistencies that stopped it, or what was done per plate.
    std::string LogText;
    int CommittedPlates = 0; // plates written by the last result

    std::function<void(bool enabled)> OnEnable; // the screen's DenyEdits/AllowEdit (its wait panel)
    // The notes of a result that stopped on inconsistencies: the screen shows them over itself.
    std::function<void(const std::string& log)> OnInconsistent;
    // After every run that started; StatusChanged/Deleted ask the screen to close.
    std::function<void(const TXChainResult& result)> OnEnd;
    // After a selector operation committed: the screen reads the project's statuses again.
    std::function<void()> OnReread;

    // The equipment and operation texts; the code of (info, operacao).
    static std::vector<std::string> EquipmentTexts();
    static std::vector<std::string> OperationTexts(int info);
    static int OperationCode(int info, int operacao) { return (info + 1) * 10 + (operacao + 1); }
    int Operation() const { return OperationCode(Record.Info, Record.Operacao); }
    // The confirm button's caption for the operation and mode ("&" marks included).
    static std::string ConfirmCaption(int operation, bool fileMode);
    // The file panel: shown to "ADM" users, and always for the seed-selection import; the check box
    // never for that import.
    static bool FilePanelVisible(int operation, bool adm) { return adm || operation == opSelImport; }
    static bool FileCheckVisible(int operation, bool adm) { return adm && operation != opSelImport; }

    // The file dialog of an operation: save (11, 22, 23) or open; its filter; the proposed name.
    static bool SavesFile(int operation);
    static std::string FileFilter(int operation);
    std::string ProposedFileName(int operation, const QDateTime& now) const;
    // The chosen name as stored: trimmed, its own name upper-cased with the operation's extension, the
    // folder as chosen; an opened file keeps its exact path.
    static std::string ChosenFileName(int operation, const std::string& chosen);

    // Copies the row of "SELECT id, nome, endereco, id_api_modelo, prefix_token, sufix_token, status
    // FROM api_servers" (none: the server is not valid).
    void SetServer(const TXSQL* rows);
    static constexpr const char* kNoActiveServer = "Selecione um Servidor API ativo.";
    // kNoActiveServer or "Informe o nome do arquivo."; empty when valid.
    std::string ServerError() const;

    // The confirm button: checks and questions, then the operation's chain. False when it stopped before
    // the chain started (the reason shown); its end comes through OnEnd.
    bool Run();
    bool Running() const;
    TXProjectChain& Chain() { return *mChain; }
    TXSelectionImport& Import() { return *mImport; }
    TXMergeOrderRun& Merge() { return *mMerge; }

    // Keeps the last 255 characters: the column holds no more and the file's own name is at the end.
    static std::string LogPath(const std::string& path);

private:
    bool Check();
    bool RunSelector(int operation);
    void Begin(const std::string& firstLine);
    void SetLine(int line, const std::string& text);
    TXChainStep StatusRow(TXSQL& rows);
    void AddLogRow(int operation, const std::string& fullPath, const std::string& request,
                   const std::string& reply);
    // operation 11
    void AddOrderSteps();
    TXChainStep SendOrder();
    // operation 12
    void AddResultSteps();
    TXChainStep FetchResult();
    TXChainStep CheckResult();
    void AddLotSteps();
    void AddPlate(int index);
    TXChainStep PlateRows(int index, TXSQL& rows);
    void AddTreatment(int plate, int treatment);
    TXChainStep TreatmentRows(int plate, int treatment, TXSQL& rows);
    void AddPlateWrites(int plate);
    void AddProjectUpdate();
    std::string PlateNotes(bool errors);

    TXSQLSessionGUI& mSession;
    std::unique_ptr<TXProjectChain> mChain;
    std::unique_ptr<TXChainSequence> mSequence; // the log row's key
    // Use the chain: they go before it.
    std::unique_ptr<TXSelectionImport> mImport;
    std::unique_ptr<TXMergeOrderRun> mMerge;
    std::string mAcquireWaitText; // the chain's own, for 11 and 12
    int64_t mPocoPlaca = 0;
    int64_t mLogKey = 0;
    bool mRefused = false;
    std::vector<std::vector<std::string>> mPlanted; // per plate: material codes already planted
};
