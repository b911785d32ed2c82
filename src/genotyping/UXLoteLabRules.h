#pragma once
// The rules of the laboratory batches without a window: the statements of the batch screens, what the
// batch list's buttons show, what the batch record lets the user do and save, and the verdicts of the
// batch and plate checks that guard adding and removing plates. Texts are Windows-1252.

#include <cstdint>
#include <string>
#include <vector>

class TXSQL;
struct TXChainStep;

// Batch status (LOTE_LAB.STATUS).
enum TXLoteLabStatus : int64_t { llEmpty = 0, llHoldsPlates = 1, llClosed = 2 };

// What the batch list shows for the selected row.
struct TXLoteLabButtons {
    bool LotePlaca = false;  // "Lote x Placa": editing the plates
    bool Relatorios = false; // "Relatórios": the files of the batch
};

// What the batch record allows for an operation: cadOp numbers as the registration frame's
// (1 inclusion, 2 change, 3 consultation, 4 deletion).
struct TXLoteLabCadState {
    bool CheckVisible = true;
    bool CheckEnabled = false;
    bool ConfirmEnabled = false;
    std::string Message; // shown on opening
};

// A field the batch record refuses to save, with its message.
struct TXLoteLabMissing {
    std::string Field;
    std::string Message;
};

class TXLoteLabRules {
public:
    static constexpr const char* kRights = "LLOTELAB";
    static constexpr const char* kFrameCaption = "Lotes para Laborat\xf3rio";
    static constexpr const char* kPlateCaption = " Lote x Placa ";
    static constexpr const char* kExportCaption = " Exportar Lote ";

    // ---- statements
    // The batch list (its parts, for the selection frame's builder).
    static const char* const kListSelect;
    static const char* const kListFrom;
    static const char* const kListWhere;
    static const char* const kListOrder;
    // The batch record ("lote_lab"; :id_genotipagem, :id_lote_lab, :id_lote_lab_placa).
    static const char* const kSQLRecord;
    // "upd.ll.st" (:status, :id_lote_lab).
    static const char* const kSQLRecordStatus;
    // The plates of a batch ("lote_lab"; :id_lote_lab).
    static const char* const kSQLPlates;
    // "chk.ltl" (:id_lote_lab_qte, :id_genotipagem, :id_lote_lab).
    static const char* const kSQLCheckBatch;
    // "chk.plc" (:id_genotipagem, :codigo_placa).
    static const char* const kSQLCheckPlate;
    // "upd.rela.placa" when adding (:id_lote_lab, :status, :id_genotipagem, :nome) and removing.
    static const char* const kSQLPlateAdd;
    static const char* const kSQLPlateRemove;
    // "upd.st.lotelab" (:status, :id_lote_lab).
    static const char* const kSQLBatchStatus;
    // "st.placa": the plate's treatment wells still without a treatment (:id_genotipagem, :placa, :amostra).
    static const char* const kSQLEmptyWells;

    // ---- the batch list
    static TXLoteLabButtons Buttons(bool hasRow, int64_t status);

    // ---- the batch record
    static TXLoteLabCadState CadState(int cadOp, int64_t status, int64_t plates);
    // The values refused when saving (each with its message, in the order of the screen).
    // (Whether the person exists is asked of the server by the screen.)
    static std::vector<TXLoteLabMissing> Validate(const std::string& nome, bool finalizar, bool hasPerson,
                                                  bool hasDate);
    // The status "upd.ll.st" writes before the save commits; -1: none is written.
    static int64_t StatusToWrite(int cadOp, bool finalizar);

    // ---- the checks of adding and removing
    // "chk.ltl": refused (message) or accepted; statusMustChange tells whether the batch moves
    // (0 -> 1 when adding to an empty batch, 1 -> 0 when removing its only plate).
    static TXChainStep CheckBatch(TXSQL& rows, bool adding, bool& statusMustChange);
    // "chk.plc" for adding (the plate's status and batch looked at) and for removing (the plate must be
    // in batch idLoteLab).
    static TXChainStep CheckPlate(TXSQL& rows, bool adding, int64_t idLoteLab);
    // The plate's status once it leaves a batch: 2 when every treatment well has its treatment, else 1.
    static int64_t StatusAfterRemoval(int64_t emptyTreatmentWells) {
        return emptyTreatmentWells == 0 ? 2 : 1;
    }
    // The code as it is looked up and stored.
    static std::string PlateCode(const std::string& typed);
};
