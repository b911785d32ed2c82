/*
 * Adds a collection plate to a lab batch or removes one from it, as a TXProjectChain run under the
 * genotyping project's semaphore. Begin checks the typed code, clears the chain and queues two
 * checks, the batch and then the plate. Only when the plate check goes on does its rows step
 * append the writing steps (AddWrite or AddRemoval), and both finish through AddEnd with an
 * optional batch status update and the commit. The chain's callbacks are relayed to the screen's
 * OnEnable, OnWait and OnEnd, and mOperation holds the operation from Begin until the screen is
 * enabled again.
 */
#include "genotyping/UXRelaPlacaLote.h"

#include "foundation/UXDialogs.h"
#include "genotyping/UXLoteLabRules.h"
#include "sql/UXSQL.h"

namespace {

const char* const kAcquire = "Solicitando Acesso Exclusivo";

} // namespace

TXRelaPlacaLote::TXRelaPlacaLote(TXSQLSessionGUI& session) : mChain(session) {
    mChain.InUseMessage = "Outra sess\xe3o acessando este Projeto.\r\nAguarde alguns segundos e tente a "
                          "atualiza\xe7\xe3o novamente.";
    mChain.AcquireWaitText = kAcquire;
    // Semaphore options (0, 0), as the chain gives for screens other than the registration.
    mChain.FirstOption = false;
    mChain.SecondOption = false;
    // The chain enables the screen once, at its end; mOperation is cleared there before the screen
    // is called.
    mChain.OnEnable = [this](bool enabled) {
        if (enabled)
            mOperation = opNone;
        if (OnEnable)
            OnEnable(enabled);
    };
    // An empty stage closes the wait panel, so it goes out with an empty caption; any other stage
    // is shown under the operation's caption.
    mChain.OnWait = [this](const std::string& stage) {
        if (OnWait)
            OnWait(stage.empty() ? std::string() : mCaption, stage);
    };
}

bool TXRelaPlacaLote::Add(const std::string& typed) {
    return Begin(opAdding, typed);
}

bool TXRelaPlacaLote::Remove(const std::string& typed) {
    return Begin(opRemoving, typed);
}

bool TXRelaPlacaLote::Begin(TOperation op, const std::string& typed) {
    if (Running() || mChain.Running())
        return false;
    const std::string code = TXLoteLabRules::PlateCode(typed);
    const bool adding = op == opAdding;
    // An empty code warns and returns before the chain is touched.
    if (code.empty()) {
        ShowWarning(adding ? "Informe o c\xf3"
                             "digo da placa a ser adicionado ao lote."
                           : "Informe o c\xf3"
                             "digo da placa a ser exclu\xed"
                             "do do lote.");
        return false;
    }
    mCode = code;
    mCaption = adding ? "Inclus\xe3o de Placa no Lote" : "Exclus\xe3o de Placa no Lote";
    // Reset on each run; the batch check is given this flag, and AddEnd reads it when the writing
    // steps are appended.
    mStatusMustChange = false;
    mChain.ClearSteps();
    mChain.AddSelect(
        "chk.ltl", TXLoteLabRules::kSQLCheckBatch,
        [this](TXSQL& sql) {
            sql.ParamInteger("id_lote_lab_qte", IdLoteLab);
            sql.ParamInteger("id_genotipagem", IdGenotipagem);
            sql.ParamInteger("id_lote_lab", IdLoteLab);
        },
        [this, adding](TXSQL& rows) { return TXLoteLabRules::CheckBatch(rows, adding, mStatusMustChange); },
        "Valida\xe7\xe3o do Lote de Envio.");
    mChain.AddSelect(
        "chk.plc", TXLoteLabRules::kSQLCheckPlate,
        [this](TXSQL& sql) {
            sql.ParamInteger("id_genotipagem", IdGenotipagem);
            sql.ParamString("codigo_placa", mCode);
        },
        [this, adding](TXSQL& rows) {
            // The chain calls a copy of this callback, so steps may be appended here; they go to
            // the end of the list and run after this select.
            TXChainStep verdict = TXLoteLabRules::CheckPlate(rows, adding, IdLoteLab);
            if (verdict.End == ceNone) {
                if (adding)
                    AddWrite();
                else
                    AddRemoval();
            }
            return verdict;
        },
        "Valida\xe7\xe3o da Placa de Coleta.");
    mChain.OnEnd = [this, op, code](const TXChainResult& r) {
        // Done only when the run succeeded and committed; a check that finished early without
        // writing reports not done.
        const bool done = r.End == ceSuccess && r.Committed;
        if (done && op == opRemoving)
            ShowInfo("Placa removido do lote com sucesso.");
        if (OnEnd)
            OnEnd(op, code, done);
    };
    mOperation = op;
    // Start refuses only a chain already running; the operation is then cleared again.
    if (!mChain.Start(IdGenotipagem)) {
        mOperation = opNone;
        return false;
    }
    return true;
}

void TXRelaPlacaLote::AddWrite() {
    mChain.AddStartTransaction();
    mChain.AddCommand(
        "upd.rela.placa", TXLoteLabRules::kSQLPlateAdd,
        [this](TXSQL& sql) {
            sql.ParamInteger("id_lote_lab", IdLoteLab);
            sql.ParamInteger("status", 3);
            sql.ParamInteger("id_genotipagem", IdGenotipagem);
            sql.ParamString("nome", mCode);
        },
        "Cadastramento da Placa de Coleta no Lote.");
    AddEnd(llHoldsPlates);
}

// The batch's new status when it moves, and the commit.
void TXRelaPlacaLote::AddEnd(int64_t batchStatus) {
    // The status update is queued only when the batch check asked for it, inside the same
    // transaction before the commit.
    if (mStatusMustChange)
        mChain.AddCommand(
            "upd.st.lotelab", TXLoteLabRules::kSQLBatchStatus,
            [this, batchStatus](TXSQL& sql) {
                sql.ParamInteger("status", batchStatus);
                sql.ParamInteger("id_lote_lab", IdLoteLab);
            },
            "Atualiza\xe7\xe3o do Status do Lote.");
    mChain.AddCommit("comm.rela", "Gravando as informa\xe7\xf5"
                                  "es do Banco de Dados.");
}

void TXRelaPlacaLote::AddRemoval() {
    // Asked after both checks and before the transaction starts, so "no" ends as ceDeclined with
    // nothing written.
    mChain.AddAction("confirma", [this] {
        if (!Confirm("Confirma a exclus\xe3o da Placa [" + mCode + "] do lote de envio?"))
            return TXChainStep::Stop(ceDeclined);
        return TXChainStep::Next();
    });
    mChain.AddStartTransaction();
    mChain.AddSelect(
        "st.placa", TXLoteLabRules::kSQLEmptyWells,
        [this](TXSQL& sql) {
            sql.ParamInteger("id_genotipagem", IdGenotipagem);
            sql.ParamString("placa", mCode);
            sql.ParamString("amostra", "T");
        },
        [this](TXSQL& rows) {
            // No row, or a null count, counts as 0 empty wells.
            const TXVariant& n = rows.RecordCount() > 0 ? rows.FieldValueAt(0, "poco_vazio") : TXVariant();
            mPlateStatus = TXLoteLabRules::StatusAfterRemoval(n.IsEmptyOrNull() ? 0 : n.AsInt64());
            return TXChainStep::Next();
        });
    // Its parameters are filled when the step runs, after st.placa has set mPlateStatus.
    mChain.AddCommand("upd.rela.placa", TXLoteLabRules::kSQLPlateRemove, [this](TXSQL& sql) {
        sql.ParamInteger("status", mPlateStatus);
        sql.ParamInteger("id_genotipagem", IdGenotipagem);
        sql.ParamString("nome", mCode);
    });
    AddEnd(llEmpty);
}
