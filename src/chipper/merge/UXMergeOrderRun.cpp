/*
 * Drives the merge-order create and result operations as a project chain. A first query loads the
 * project's packages, and its handler queues either the create steps or the result steps. Create
 * runs per-package seed queries and one transmission, then writes logs and package statuses in one
 * transaction. Result runs one transmission, then handles each answered package's seeds, log and
 * statuses in a transaction of its own. Steps are queued from the handlers of earlier steps, so
 * each later part relies on data those steps left in MergeOrder. In file mode the chain stops
 * right after the transmission and writes nothing to the database.
 */
#include "chipper/merge/UXMergeOrderRun.h"

#include "chipper/UXWaitLines.h"
#include "chipper/merge/UXMergeTexts.h"
#include "chipper/merge/UXSelectionImport.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

namespace {

// Every column is bound by AddLogRow; operation receives 3 from the create steps and 4 from the
// result steps.
const char* const kLogInsert =
    "INSERT INTO LOG_API_JSON ( id, id_api_servers, id_genotipagem, id_pessoa, dinc, json_envio, "
    "json_retorno, "
    "fullpath, operation ) VALUES ( :id, :id_api_servers, :id_genotipagem, :id_pessoa, :dinc, :json_envio, "
    ":json_retorno, :fullpath, :operation )";

// FULLPATH holds 255 characters: a longer one keeps its end, where the file name is.
std::string FullPath(const std::string& path) {
    // For example, a 300-character path keeps its characters from index 45 on, while 255 or fewer
    // pass unchanged.
    return path.size() > 255 ? path.substr(path.size() - 255) : path;
}

} // namespace

// mSequence registers with the same session and queues its key steps on the same chain.
TXMergeOrderRun::TXMergeOrderRun(TXSQLSessionGUI& session, TXProjectChain& chain)
    : mSession(session), mChain(chain), mSequence(session, chain) {}

// Minimum statuses 3 and 4 both become 5; any other minimum passes through unchanged, so 2 stays 2
// and 5 stays 5.
int TXMergeOrderRun::MergeStatus(int64_t minimum) {
    return minimum == 3 || minimum == 4 ? 5 : static_cast<int>(minimum);
}

void TXMergeOrderRun::Line(int line, const std::string& text) {
    // Without a wait window the texts are dropped, and the steps still run.
    if (!Wait)
        return;
    Wait->SetText(line, text);
    Wait->Refresh();
}

bool TXMergeOrderRun::Create(const TXChipperMergeContext& context) {
    return Begin(context, true);
}

bool TXMergeOrderRun::Result(const TXChipperMergeContext& context) {
    return Begin(context, false);
}

bool TXMergeOrderRun::Begin(const TXChipperMergeContext& context, bool create) {
    // A request made while a chain is running is refused before mContext or MergeOrder is touched.
    if (mChain.Running())
        return false;
    mContext = context;
    // In file mode only a non-blank file prefix and a confirmation are needed; otherwise the
    // question shown depends on create.
    if (context.FileMode) {
        if (Trim(context.DBFile).empty()) {
            ShowError("Informe o prefixo dos arquivos");
            return false;
        }
        if (!Confirm(Cp("Gerar os arquivos JSON de requisição?"), true))
            return false;
    } else if (!Confirm(create
                            ? Cp("Confirma o envio das Ordens de Seleção de Sementes para o Servidor?")
                            : Cp("Confirma a transmissão para o recebimento dos dados de Seleção de Sementes "
                                 "do Servidor?"),
                        true)) {
        return false;
    }
    // MergeOrder is reset and filled from the context on every run; a non-empty OutputFile is what
    // later tells the transmit steps that files were written instead of server calls.
    MergeOrder.Clear();
    MergeOrder.ProjectId = context.ProjectId;
    MergeOrder.Positions = 5;
    MergeOrder.SetBaseURL(context.BaseURL);
    MergeOrder.OutputFile = context.FileMode ? Trim(context.DBFile) : std::string();
    MergeOrder.SetTokenParts(context.PrefixToken, context.SufixToken);
    MergeOrder.Comm.Wait = Wait;
    MergeOrder.Operation = create ? "CREATE" : "RESULT";
    const std::string stage = create ? "Merge Order Create (C)" : "Merge Order Result(C)";
    Line(1, stage);

    // Steps left from an earlier run are cleared. Only the package query is added here; everything
    // else is queued by its handler once the packages are known.
    mChain.ClearSteps();
    mChain.InUseMessage = TXSelectionImport::InUseMessage;
    mChain.AcquireWaitText = stage;
    mChain.AddSelect(
        "lmenv.", TXTavrin_MergeOrder::PackagesSQL,
        [this](TXSQL& sql) {
            Line(2, "Solicitando dados dos envelopes.");
            MergeOrder.PackagesParams(sql);
        },
        [this, create](TXSQL& rows) {
            Line(2, "Processando Lista de Envelopes.");
            MergeOrder.LoadPackages(rows);
            // When there is no package to handle, the run ends as refused, with a message that
            // differs between create and result.
            if (MergeOrder.PackageCount() == 0) {
                ShowError(
                    create ? Cp("Não há Envelopes a serem transmitidos (MERGE ORDER CREATE).")
                           : Cp("Todos os Envelopes transmitidos já foram produzidos (MERGE ORDER RESULT)."));
                return TXChainStep::Stop(ceRefused);
            }
            if (create)
                AddCreateSteps();
            else
                AddResultSteps();
            return TXChainStep::Next();
        });
    // The return value is what the chain's Start gives for this project; the steps themselves run
    // later.
    return mChain.Start(context.ProjectId);
}

std::string TXMergeOrderRun::Unanswered() const {
    std::string list;
    for (const auto& p : MergeOrder.Packages) {
        // In create a package counts as handled only when it was answered with Status 1; in
        // result, answering is enough.
        const bool done = MergeOrder.Operation == "CREATE" ? p->Answered && p->Status == 1 : p->Answered;
        if (!done)
            list += "\r\n" + std::to_string(p->Barcode) + ": " + p->Message;
    }
    // Each unhandled package adds a line with its barcode and message; when every package was
    // handled the empty string comes back, so callers test for empty.
    return list.empty() ? list : Cp("Pacotes não processados pelo Servidor Tavrin:") + list;
}

void TXMergeOrderRun::AddLogRow(const std::string& name, int index, int operation, const int64_t* key) {
    // key is read only when this command binds its parameters, after the key step queued before it
    // has stored the value, so the pointed-to value must stay in place until then. In create one
    // block of keys serves all packages, which is why the index is added: a first key of 100 gives
    // ids 100, 101 and 102 for three packages.
    mChain.AddCommand(name, kLogInsert, [this, index, operation, key](TXSQL& sql) {
        const TStructMergeOrder& p = MergeOrder.Package(index);
        sql.ParamInteger("id", *key + (operation == 3 ? index : 0));
        sql.ParamInteger("id_api_servers", mContext.ServerId);
        sql.ParamInteger("id_genotipagem", mContext.ProjectId);
        sql.ParamInteger("id_pessoa", mContext.UserId);
        sql.ParamString("dinc", NowText());
        sql.ParamBlob("json_envio", TXVariant::FromString(p.RequestText));
        sql.ParamBlob("json_retorno", TXVariant::FromString(p.ReplyText));
        sql.ParamString("fullpath", FullPath(MergeOrder.URL()));
        sql.ParamInteger("operation", operation);
    });
}

// Queues the read of the packages' status range and the update of the project's status_merge from
// it; both run inside the transaction the caller has started.
void TXMergeOrderRun::AddMergeStatus() {
    mChain.AddSelect(
        "merge.status",
        "SELECT MIN( gpc.status ) as MIN_STATUS, MAX( gpc.status ) as MAX_STATUS  FROM genotip_pcte_chipper "
        "gpc "
        "WHERE gpc.id_genotipagem = :id_genotipagem",
        [this](TXSQL& sql) { sql.ParamInteger("id_genotipagem", mContext.ProjectId); },
        [this](TXSQL& rows) {
            // An empty result stops the chain as failed before status_merge is written.
            if (rows.RecordCount() == 0)
                return TXChainStep::Stop(ceFailed, "Erro ao atualizar os dados.(Query Status is "
                                                   "empty)\r\nEntre em contato com o Setor de TI.");
            // Only the minimum is used: a MIN_STATUS of 3 stores 5 in status_merge.
            mMergeStatus = MergeStatus(rows.FieldValueAt(0, "MIN_STATUS").AsInt64());
            return TXChainStep::Next();
        });
    mChain.AddCommand("upd.status.merge",
                      "UPDATE genotipagem    SET status_merge = :status_merge  WHERE (id = :id_genotipagem) ",
                      [this](TXSQL& sql) {
                          Line(2, Cp("Atualização do Status Máquina C."));
                          sql.ParamInteger("status_merge", mMergeStatus);
                          sql.ParamInteger("id_genotipagem", mContext.ProjectId);
                      });
}

void TXMergeOrderRun::AddCreateSteps() {
    const int total = MergeOrder.PackageCount();
    // One seed query per package, in package order, fills each package's wells before the single
    // transmission.
    for (int i = 0; i < total; ++i) {
        mChain.AddSelect(
            "lmsmts." + std::to_string(i), TXTavrin_MergeOrder::SmtsSQL,
            [this, i, total](TXSQL& sql) {
                Line(2, "Solicitando lista de sementes por envelope (" + std::to_string(i + 1) + " / " +
                            std::to_string(total) + ").");
                MergeOrder.SmtsParams(sql, i);
            },
            [this, i](TXSQL& rows) {
                MergeOrder.AddPackageWells(rows, i);
                return TXChainStep::Next();
            });
    }
    mChain.AddAction("merge.create.transmit", [this, total] {
        const bool completed = MergeOrder.Transmit(Wait);
        // In file mode the transmission's outcome ends the run, either as success or with its
        // LastMessage, and no log or status is written.
        if (!MergeOrder.OutputFile.empty()) {
            if (!completed)
                return TXChainStep::Stop(ceFailed, MergeOrder.LastMessage);
            return TXChainStep::Stop(ceSuccess, "Arquivo Gerado com Sucesso.");
        }
        const std::string unanswered = Unanswered();
        // A broken transmission, or one where nothing was answered, stops the run. The list of
        // unhandled packages is shown when there is one, and a generic communication failure
        // otherwise.
        if (!completed || MergeOrder.AnsweredCount() == 0)
            return TXChainStep::Stop(ceFailed, unanswered.empty()
                                                   ? Cp("Falha na comunicação com o Servidor Tavrin.")
                                                   : unanswered);
        Line(2, Cp("Solicitando chave(s) para Log (") + std::to_string(total) + ").");
        // One request for total keys; the first key lands in mFirstLogKey, and AddLogRow adds the
        // package index to it.
        mSequence.Add("seq.log.create", "LOG_API_JSON", "ID", total,
                      [this](int64_t first) { mFirstLogKey = first; });
        // The key request comes before the transaction starts; the log rows, package updates and
        // status_merge then form one transaction that is committed together.
        mChain.AddStartTransaction();
        // Every package gets a log row, answered or not.
        for (int k = 0; k < total; ++k) {
            mChain.AddAction("log.create." + std::to_string(k), [this, k, total] {
                Line(2, Cp("Gravação do Log (") + std::to_string(k + 1) + "/" + std::to_string(total) + ").");
                return TXChainStep::Next();
            });
            AddLogRow("add.lapi.create." + std::to_string(k), k, 3, &mFirstLogKey);
        }
        for (int k = 0; k < total; ++k) {
            // Only answered packages get their status and output position updated; the others keep
            // what the database holds.
            if (!MergeOrder.Package(k).Answered)
                continue;
            mChain.AddCommand(
                "upd.pcte." + std::to_string(k),
                "UPDATE genotip_pcte_chipper    SET status = :status  , saida_pcte = :saida_pcte  "
                "WHERE ((id = :id)    AND  (id_genotipagem = :id_genotipagem))",
                [this, k](TXSQL& sql) {
                    const TStructMergeOrder& p = MergeOrder.Package(k);
                    sql.ParamInteger("status", p.Status);
                    sql.ParamInteger("saida_pcte", p.Position);
                    sql.ParamInteger("id", p.PackageId);
                    sql.ParamInteger("id_genotipagem", mContext.ProjectId);
                });
        }
        AddMergeStatus();
        mChain.AddCommit("commit.merge.create");
        // unanswered is captured by value because this action runs after the current lambda has
        // returned; the warning is shown before the success stop.
        mChain.AddAction("merge.create.fim", [unanswered] {
            if (!unanswered.empty())
                ShowWarning(unanswered);
            return TXChainStep::Stop(
                ceSuccess, Cp("Finalizado Transmissão/Atualização para o Sevidor. (Merge_Create)."));
        });
        return TXChainStep::Next();
    });
}

void TXMergeOrderRun::AddResultSteps() {
    mChain.AddAction("merge.result.transmit", [this] {
        const bool completed = MergeOrder.Transmit(Wait);
        if (!MergeOrder.OutputFile.empty()) {
            // Nothing was asked of the server: nothing to record.
            if (!completed)
                return TXChainStep::Stop(ceFailed, MergeOrder.LastMessage);
            return TXChainStep::Stop(ceSuccess,
                                     Cp("Result - Não há dados de pacote produzido a ser atualizado."));
        }
        // Unlike create, a broken transmission in result stops with the generic message even when
        // some packages were answered.
        if (!completed)
            return TXChainStep::Stop(ceFailed, Cp("Falha na comunicação com o Servidor Tavrin."));
        const std::string unanswered = Unanswered();
        const int answered = MergeOrder.AnsweredCount();
        // Having nothing answered is not a failure here: the run ends as success, with the warning
        // when packages were left unhandled.
        if (answered == 0) {
            if (!unanswered.empty())
                ShowWarning(unanswered);
            return TXChainStep::Stop(ceSuccess,
                                     Cp("Result - Não há dados de pacote produzido a ser atualizado."));
        }
        // mLogKeys gets one slot per package index before any pointer into it is taken; it must
        // not be resized while steps are queued, because AddLogRow holds pointers into it.
        mLogKeys.assign(static_cast<size_t>(MergeOrder.PackageCount()), 0);
        // The unhandled list is kept in a member for the final action, which AddResultPackage
        // queues much later.
        mUnanswered = unanswered;
        // Starts the per-package sequence at the first answered package, counted as 1 of answered.
        AddResultPackage(NextAnswered(-1), 1, answered);
        return TXChainStep::Next();
    });
}

// Returns the first answered package index after after, or -1 when none is left; passing -1 starts
// the search at index 0.
int TXMergeOrderRun::NextAnswered(int after) {
    for (int k = after + 1; k < MergeOrder.PackageCount(); ++k)
        if (MergeOrder.Package(k).Answered)
            return k;
    return -1;
}

// A package's steps are added once the one before is committed, and its seeds' updates once its rows
// are in: each package is one transaction, in order.
void TXMergeOrderRun::AddResultPackage(int k, int n, int answered) {
    // After the last answered package, status_merge is computed and written in a transaction of
    // its own, and then the final action warns about unhandled packages.
    if (k < 0) {
        mChain.AddStartTransaction();
        AddMergeStatus();
        mChain.AddCommit("commit.merge.result");
        mChain.AddAction("merge.result.fim", [this] {
            if (!mUnanswered.empty())
                ShowWarning(mUnanswered);
            return TXChainStep::Stop(
                ceSuccess, Cp("Finalizado Transmissão/Atualização para o Sevidor. (Merge_Result)."));
        });
        return;
    }
    // n counts answered packages only: answered packages at indices 0, 2 and 5 show 1 / 3, 2 / 3
    // and 3 / 3.
    const std::string of = std::to_string(n) + " / " + std::to_string(answered);
    mChain.AddSelect(
        "lmsmts." + std::to_string(k), TXTavrin_MergeOrder::SmtsSQL,
        [this, k, of](TXSQL& sql) {
            Line(2, "Solicitando lista de Sementes (" + of + ".");
            MergeOrder.SmtsParams(sql, k);
        },
        [this, k, n, answered, of](TXSQL& rows) {
            // The package's writes are queued only after its seed rows are applied, so they bind
            // the updated wells.
            MergeOrder.UpdatePackageWells(rows, k);
            AddResultWrites(k, of);
            // The next package is queued by an action that follows this package's commit, so
            // packages are written one transaction after another.
            mChain.AddAction("next.result." + std::to_string(k), [this, k, n, answered] {
                AddResultPackage(NextAnswered(k), n + 1, answered);
                return TXChainStep::Next();
            });
            return TXChainStep::Next();
        });
}

void TXMergeOrderRun::AddResultWrites(int k, const std::string& of) {
    // The key is requested before the transaction starts and stored in the package's own slot of
    // mLogKeys; the last argument is the wait text for that step.
    mSequence.Add(
        "seq.log.result." + std::to_string(k), "LOG_API_JSON", "ID", 1,
        [this, k](int64_t key) { mLogKeys[static_cast<size_t>(k)] = key; },
        "Solicitando chave para Log Result (" + of + ").");
    mChain.AddStartTransaction();
    // Operation 4 uses the key as it is, with no index added.
    AddLogRow("add.lapi.result." + std::to_string(k), k, 4, &mLogKeys[static_cast<size_t>(k)]);
    const TStructMergeOrder& p = MergeOrder.Package(k);
    int count = 0;
    for (size_t w = 0; w < p.Wells.size(); ++w) {
        // Only wells with a database plate id above zero are updated; count numbers the updated
        // wells for the wait text, so it can differ from w.
        if (p.Wells[w].PlateDbId <= 0)
            continue;
        ++count;
        // The well and its count are captured by value, which fixes the values this command binds
        // when it runs.
        const TTavrin_Merge_Poco seed = p.Wells[w];
        mChain.AddCommand("upd.poco.result." + std::to_string(k) + "." + std::to_string(w),
                          "UPDATE GENOTIP_PLACA_POCO    SET status_chipper = :status_chipper WHERE "
                          "(id_genotipagem = :id_genotipagem) AND (id_placa = :id_placa) AND (placa = "
                          ":placa) AND (poco = :poco)",
                          [this, seed, count](TXSQL& sql) {
                              Line(2, Cp("Atualização do Status do poço/semente (") + std::to_string(count) +
                                          ").");
                              sql.ParamInteger("status_chipper", seed.Status);
                              sql.ParamInteger("id_genotipagem", mContext.ProjectId);
                              sql.ParamInteger("id_placa", seed.PlateDbId);
                              sql.ParamInteger("placa", seed.PlateNumber);
                              sql.ParamString("poco", seed.Well);
                          });
    }
    // The package's status is updated after its wells, inside the same transaction, and the commit
    // that follows closes the package.
    mChain.AddCommand("upd.pcte.result." + std::to_string(k),
                      "UPDATE genotip_pcte_chipper    SET status = :status  WHERE ((id = :id)    AND  "
                      "(id_genotipagem = :id_genotipagem))",
                      [this, k, of](TXSQL& sql) {
                          Line(2, Cp("Atualização do Status do Pacote (") + of + ").");
                          const TStructMergeOrder& pk = MergeOrder.Package(k);
                          sql.ParamInteger("status", pk.Status);
                          sql.ParamInteger("id", pk.PackageId);
                          sql.ParamInteger("id_genotipagem", mContext.ProjectId);
                      });
    mChain.AddAction("fim.pcte.result." + std::to_string(k), [this, of] {
        Line(2, Cp("Finalizando gravação do Pacote (") + of + ").");
        return TXChainStep::Next();
    });
    mChain.AddCommit("commit.pcte.result." + std::to_string(k));
}
