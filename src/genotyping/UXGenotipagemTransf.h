#pragma once
// What the transfer screen does, without a window: the status gate of an import or deletion, the checks
// of the chosen file, and the four operations (import, delete, export, model file) for a project's
// treatment list or lot list. Writes run as one chain on the screen's session under the project
// semaphore, so every outcome ends through the chain's one path; the exchange file is closed there too.
// Texts are Windows-1252, file names native paths.

#include "exchange/UTransf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TInfo_Lote;
class TInfo_Trat;
class TXProjectChain;
class TXSQL;
class TXSQLSessionGUI;
class TXTransfFile;
struct TXChainResult;

enum TXTransfInfo { tiTratamento = 0, tiLote = 1 };
enum TXTransfOperacao { toImportar = 0, toExcluir = 1, toExportar = 2, toGerar = 3 };

// The screen values loaded from the project.
struct TXTransfProject {
    int64_t Id = 0;
    std::string TipoColeta; // "M", "R", "C"
    int64_t Status = 0;
    int64_t TipoAmostra = 0; // 2: pan
    int64_t PlacaGerada = 0;
};

// What the status table says of an operation.
struct TXTransfGate {
    enum TKind { gkGo, gkRefuse, gkAsk };
    TKind Kind = gkGo;
    std::string Text;
};

class TXGenotipagemTransf {
public:
    // session must outlive this object (the screen holds it as a member).
    explicit TXGenotipagemTransf(TXSQLSessionGUI& session);
    ~TXGenotipagemTransf();
    TXGenotipagemTransf(const TXGenotipagemTransf&) = delete;
    TXGenotipagemTransf& operator=(const TXGenotipagemTransf&) = delete;

    TXTransfProject Project; // the loaded values; status and plates follow this screen's own commits
    int Info = tiTratamento; // only Relacional projects transfer lots
    int64_t StatusOut = 0;   // the status the last import or deletion wrote
    TTransf Counters;

    std::function<void(bool enabled)> OnEnable;
    std::function<void(const std::string& stage)> OnWait; // empty: close the wait panel
    std::function<void(const std::string& counters)> OnProgress;
    std::function<void(const std::string& records)> OnRecords; // the export's "Registros: (n) / (total)"
    // After every run that started; StatusChanged/Deleted ask the screen to close.
    std::function<void(const TXChainResult& result)> OnEnd;

    static TXTransfGate StatusGate(const std::string& tipoColeta, int operacao, int64_t status);
    // "tratamento", or "tratamento_chipper" for Chipper projects.
    std::string Table() const;
    bool IsChipper() const { return Project.TipoColeta == "C"; }
    int EffectiveInfo() const { return Project.TipoColeta == "R" ? Info : tiTratamento; }

    // The confirm button: checks, then runs. False when refused before anything started (shown);
    // true when the operation ran to its end or its chain started (its end comes through OnEnd).
    bool Run(int operacao, const std::string& fileName);
    bool Running() const;
    TXProjectChain& Chain() { return *mChain; }

private:
    bool Import(const std::string& fileName);
    bool Delete();
    bool Export(const std::string& fileName);
    bool Generate(const std::string& fileName);
    void AddStatusReread();
    void Begin();
    // the import's steps
    void AddPass();
    void MergePass();
    void AddStatusStep();
    void AddStatusUpdate(int64_t status);
    void AddLotInserts(const std::vector<TInfo_Lote>& lotes, bool count);
    void Progress();

    TXSQLSessionGUI& mSession;
    std::unique_ptr<TXTransfFile> mFile;
    std::unique_ptr<TXProjectChain> mChain; // dies before the file it closes
    std::vector<TInfo_Trat> mPass;
    std::vector<TInfo_Trat> mStored; // the project's treatments in the file's NCC range, by NCC
    std::vector<TInfo_Lote> mLotes;
    std::optional<double> mLastNcc; // none before the first pass: no lower bound
    bool mTransOpen = false;
    int64_t mNewStatus = 0;
};
