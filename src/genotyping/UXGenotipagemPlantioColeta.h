#pragma once
// What the planting/collection screen does, without a window: a lot of the project goes out to the field
// crews as a field database (the treatments to plant, or the plates and wells still to collect), and the
// file they bring back is checked and imported: plantings in passes of fifty, collected wells plate by
// plate, then the plate and project statuses. Each run is one chain on the screen's session under the
// project semaphore, so every outcome ends through the chain's one path; the field file is closed there.
// Texts are Windows-1252, file names native paths.

#include "exchange/UImp_Coleta.h"
#include "exchange/UImp_Plantio.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXCampoFile;
class TXProjectChain;
class TXSQL;
class TXSQLSessionGUI;
struct TXChainResult;
struct TXChainStep;

enum TXCampoInfo { ciPlantio = 0, ciColeta = 1 };
enum TXCampoOperacao { coImportar = 0, coExportar = 1 };

// The project as the screen loaded it, with the crop and agreement of its panel.
struct TXCampoProject {
    int64_t Id = 0;
    int64_t Status = 0;
    int64_t IdCultura = 0;
    int64_t IdConvenio = 0;
};

class TXGenotipagemPlantioColeta {
public:
    // session must outlive this object (the screen holds it as a member).
    explicit TXGenotipagemPlantioColeta(TXSQLSessionGUI& session);
    ~TXGenotipagemPlantioColeta();
    TXGenotipagemPlantioColeta(const TXGenotipagemPlantioColeta&) = delete;
    TXGenotipagemPlantioColeta& operator=(const TXGenotipagemPlantioColeta&) = delete;

    TXCampoProject Project; // its status follows this screen's own commits
    int64_t IdLote = 0;     // the chosen lot
    int Info = ciPlantio;
    int64_t StatusOut = 0;
    TImp_Plantio Plantio;
    TImp_Coleta Coleta;

    std::function<void(bool enabled)> OnEnable;
    std::function<void(const std::string& stage)> OnWait;    // empty: close the wait panel
    std::function<void(const std::string& line)> OnProgress; // the wait panel's progress line
    std::function<void(const TXChainResult& result)> OnEnd;  // after every run that started

    // The confirm button: checks, then runs. False when refused before anything started (shown).
    bool Run(int operacao, const std::string& fileName);
    bool Running() const;
    TXProjectChain& Chain() { return *mChain; }

private:
    bool Import(const std::string& fileName);
    bool Export(const std::string& fileName);
    void Begin();
    void Wait(const std::string& stage);
    void Progress(const std::string& line);
    void OpenTransaction();
    // export steps
    void AddExportPlantio();
    void AddExportColeta();
    void AddCreateFile();
    // Writes the rows of an answer into the field file with the progress line; a failing row removes the
    // file and ends the export with error + the row's nameField value + "\r\n" + "Erro : " + the reason.
    TXChainStep WriteRows(TXSQL& rows, const std::string& wait, const char* progress, const char* nameField,
                          const std::string& error, const std::function<void(int row)>& write);
    void AddUsers();
    void AddConfig(const char* kind);
    // planting import
    void AddPlantioPass();
    void AddPlantioCheck(int index);
    void AddPlantioEnd();
    // collection import
    void AddPlaca(int index);
    void AddColetaEnd();

    TXSQLSessionGUI& mSession;
    std::unique_ptr<TXCampoFile> mFile;
    std::unique_ptr<TXProjectChain> mChain; // dies before the file it closes
    std::string mFileName;
    bool mTransOpen = false;
    int64_t mChecked = 0; // plantings checked in the run (names of their steps)
    int64_t mWells = 0;   // wells written in the run
    int64_t mMaxRep = 0;
    int64_t mUnrelated = 0; // collected wells of the file without a planting to relate them
    std::vector<campo::TPocoGravado> mStored;
};
