#pragma once
// The work of the collection plates screen without its window: the check before each operation, the
// generation of a project's plates and wells from its template (plate after plate, each committed by
// itself), the placement of a Manual project's treatments in the wells with its planting lot, and the
// deletion. Generation and deletion are steps of the project chain, which ends every outcome the same
// way. Texts are Windows-1252.

#include "genotyping/plates/UTGabarito.h"
#include "genotyping/plates/UTTrat_Manual.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TXProjectChain;
class TXSQL;
struct TXChainStep;

namespace gabarito {

enum TOperacao { opGerar = 0, opExcluir = 1, opExportar = 2 };

// What the check before an operation decided: a refusal to show, a question to ask, or the project's
// laboratory batches to count first (CheckLabBatches then decides).
struct TCheck {
    std::string Refusal;
    std::string Question;
    bool LabBatches = false;
};
TCheck CheckOperation(int operacao, const std::string& tipoColeta, int64_t status);
TCheck CheckLabBatches(int64_t batches);

// The project as the screen loaded it ("M", "R" or "C" for the collection type).
struct TProjeto {
    int64_t Id = 0;
    std::string ProjetoCodigo;
    int64_t SequenciaInicial = 0;
    std::string TipoColeta;
    int64_t Status = 0;
    std::optional<int64_t> TotalPlaca;
    int64_t IdGabarito = 0;
    bool Manual() const { return TipoColeta == "M"; }
};

// The statements the screen runs outside the chain.
extern const char* const kSQLProjeto;     // the screen values, :id
extern const char* const kSQLLoteLab;     // "cnt.lotelab", :id_genotipagem
extern const char* const kSQLTratamentoT; // the template's treatment wells, :id_gabarito, :amostra
extern const char* const kSQLExpoManual;  // "expo.gabarito", :id_gabarito, :id_genotipagem
extern const char* const kSQLExpoModelo;  // "expo.gabarito", :id_gabarito

// New texts of this system (the mends): a template without treatment wells, a Manual project that
// already holds planting lots.
extern const std::string kSemPocosTratamento;
extern const std::string kLoteExistente;

class TXGenotipagemGabarito {
public:
    TProjeto Projeto;
    int64_t UserId = 0;
    // line 1: the stage, line 2: the progress.
    std::function<void(int line, const std::string& text)> OnWait;

    // Describe the operation on chain (its steps are replaced) and start it; false when it runs.
    bool Gerar(TXProjectChain& chain);
    bool Excluir(TXProjectChain& chain);

    // The parameters of the export query of the project (kSQLExpoManual or kSQLExpoModelo).
    const char* ExportSQL() const;
    void ExportParams(TXSQL& sql) const;

    const TInfo_Placa& InfoPlaca() const { return mInfo; }
    const TGabarito& Gabarito() const { return mGabarito; }
    const TTrat_Manual& TratManual() const { return mTrat; }

private:
    void Start(TXProjectChain& chain);
    void AddStatusRead(TXProjectChain& chain);
    TXChainStep NextRound(TXProjectChain& chain);
    void AddRound(TXProjectChain& chain);
    void AddPlacement(TXProjectChain& chain);
    void AddPlacementWrites(TXProjectChain& chain);
    void AddStatusUpdate(TXProjectChain& chain, int64_t status, const std::string& message,
                         bool startTransaction);
    void Wait(int line, const std::string& text) const;

    TInfo_Placa mInfo;
    TGabarito mGabarito;
    TTrat_Manual mTrat;
    std::string mAgora; // the time written by the Manual placement
};

} // namespace gabarito
