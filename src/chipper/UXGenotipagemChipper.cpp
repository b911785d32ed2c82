/*
 * Runs the chipper operations of a genotyping project as a chain of database and server steps. For
 * production create and result, Run checks the server and the project, Begin queues a step that
 * rereads the project's statuses, and AddOrderSteps or AddResultSteps queue the rest. Many steps
 * add further steps when they run, so the chain grows as results arrive. The result path logs the
 * call, checks the reply, then works plate by plate through AddPlate, PlateRows, AddTreatment,
 * TreatmentRows and AddPlateWrites, with one transaction per plate, and ends in AddProjectUpdate.
 * The selection import and the merge orders are handed to their own runners, which share the
 * chain, and Record's statuses change only in steps placed after their commit.
 */
#include "chipper/UXGenotipagemChipper.h"

#include "chipper/UTAPI_Comm.h"
#include "chipper/UTTavrin_JSON.h"
#include "chipper/UTTavrin_MaterialCode.h"
#include "chipper/UXWaitLines.h"
#include "chipper/merge/UXChainSequence.h"
#include "chipper/merge/UXMergeOrderRun.h"
#include "chipper/merge/UXSelectionImport.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

const char* const kPlantio = "PLANTIO_CHIPPER_TAVRIN";
const char* const kColeta = "COLETA_CHIPPER_TAVRIN";

// A null field reads as 0, so a missing status compares equal to a stored 0.
int64_t IntOf(const TXSQL& rows, int row, const char* name) {
    const TXVariant& v = rows.FieldValueAt(row, name);
    return v.IsNull() ? 0 : v.AsInt64();
}

std::string TextOf(const TXSQL& rows, int row, const char* name) {
    const TXVariant& v = rows.FieldValueAt(row, name);
    return v.IsNull() ? std::string() : v.AsString();
}

std::string Count(int n, int total) {
    return std::to_string(n) + "/" + std::to_string(total);
}

} // namespace

TXGenotipagemChipper::TXGenotipagemChipper(TXSQLSessionGUI& session)
    : mSession(session), mChain(std::make_unique<TXProjectChain>(session)),
      mSequence(std::make_unique<TXChainSequence>(session, *mChain)),
      mImport(std::make_unique<TXSelectionImport>(session, *mChain)),
      mMerge(std::make_unique<TXMergeOrderRun>(session, *mChain)), mAcquireWaitText(mChain->AcquireWaitText) {
    mChain->InUseMessage = TXSelectionImport::InUseMessage;
    mChain->FirstOption = false;
    // The server refuses the rest of a transaction after a failed statement: one error is enough.
    mChain->ShowRollbackErrors = false;
    // The chain's callbacks are routed through this object, so its own OnEnable, OnReread and
    // OnEnd can be set or replaced after construction.
    mChain->OnEnable = [this](bool on) {
        if (OnEnable)
            OnEnable(on);
    };
    // An empty stage keeps the current progress line.
    mChain->OnWait = [this](const std::string& stage) {
        if (!stage.empty())
            SetLine(TXWaitLines::ProgressLine, stage);
    };
    mChain->OnReread = [this](const TXChainResult&) {
        // Rereads are passed on only for operations numbered opSelImport or above.
        if (Operation() >= opSelImport && OnReread)
            OnReread();
    };
    mChain->OnEnd = [this](const TXChainResult& r) {
        // After an interrupted result run, the plates already committed stay written; the warning
        // gives their count and says the rest can be read again.
        if (Operation() == opProdResult && r.End != ceSuccess && CommittedPlates > 0)
            ShowWarning(Cp("Micro-Placas gravadas antes da interrupção: ") + std::to_string(CommittedPlates) +
                        Cp(".\r\nAs demais podem ser lidas novamente."));
        if (OnEnd)
            OnEnd(r);
    };
    // The order starts without a wait display; AddOrderSteps sets the current one.
    Order.SetWait(nullptr);
}

TXGenotipagemChipper::~TXGenotipagemChipper() {
    // the chain ends (and gives the semaphore back) before the messages it uses
    mImport.reset();
    mMerge.reset();
    mSequence.reset();
    mChain.reset();
}

bool TXGenotipagemChipper::Running() const {
    // Also true while either server post is still pending, so Run refuses to start on top of an
    // open request.
    return mChain->Running() || Order.Comm.Posting() || Result.Comm.Posting();
}

std::vector<std::string> TXGenotipagemChipper::EquipmentTexts() {
    return {"Chipper Tavrin - Amostrador de Semente", "Chipper Tavrin - Selecionador de Semente"};
}

std::vector<std::string> TXGenotipagemChipper::OperationTexts(int info) {
    if (info == 1)
        return {Cp("Importar lista de Seleção - Sementes"), Cp("Criar Ordem de Seleção - Sementes"),
                Cp("Resultado Ordem de Seleção - Sementes")};
    return {Cp("Criar Ordem de Produção"), Cp("Resultado Ordem de Produção")};
}

std::string TXGenotipagemChipper::ConfirmCaption(int operation, bool fileMode) {
    if (fileMode && operation == opProdCreate)
        return "Exp.Prod.CREATE";
    if (fileMode && operation == opProdResult)
        return "Imp.Prod.RESULT";
    if (!fileMode && operation == opSelImport)
        return "&Importar";
    return "&Transmitir";
}

bool TXGenotipagemChipper::SavesFile(int operation) {
    // These operations write a new file; ChosenFileName treats every other operation as reading an
    // existing one.
    return operation == opProdCreate || operation == opMergeCreate || operation == opMergeResult;
}

std::string TXGenotipagemChipper::FileFilter(int operation) {
    switch (operation) {
    case opProdCreate:
    case opProdResult:
    case opMergeCreate:
    case opMergeResult:
        return "Arquivo JSON (*.json)|*.json";
    case opSelImport:
        return "Arquivo CSV (*.csv)|*.csv";
    default:
        return "Todos Arquivos (*.*)|*.*";
    }
}

std::string TXGenotipagemChipper::ProposedFileName(int operation, const QDateTime& now) const {
    // A name already chosen for the project is used instead of a proposed one.
    if (!Record.DBFile.empty())
        return Record.DBFile;
    const std::string stamp = now.toString(QStringLiteral("dd_MM_yyyy_HH_mm_ss")).toStdString();
    const std::string id = IntToStrZero(Record.Id, 6);
    if (operation == opProdCreate)
        return id + "_PROD_CREATE_" + Record.ProjetoCodigo + "_" + stamp + ".json";
    // The merge names end in "_.json", unlike the create name; other operations get no proposal.
    if (operation == opMergeCreate || operation == opMergeResult)
        return id + "_MERGE_" + (operation == opMergeCreate ? "CREATE" : "RESULT") + "_" +
               Record.ProjetoCodigo + "_" + stamp + "_.json";
    return {};
}

std::string TXGenotipagemChipper::ChosenFileName(int operation, const std::string& chosen) {
    // A blank choice gives an empty name.
    const std::string name = Trim(chosen);
    if (name.empty())
        return {};
    // Reading operations keep the name as UserExistingFileName returns it; only saved files have
    // their extension replaced.
    if (!SavesFile(operation))
        return UserExistingFileName(name);
    // a new file: its own name upper-cased with the extension forced, the folder as chosen
    std::filesystem::path p(name);
    p.replace_extension();
    return UserNewFileName(p.string(), operation == opSelImport ? ".CSV" : ".JSON");
}

void TXGenotipagemChipper::SetServer(const TXSQL* rows) {
    // With no server row the connection fields are cleared and the status is set to -1, so
    // ServerError reports that no server is active.
    if (!rows || rows->RecordCount() == 0) {
        Record.NomeApiServers.clear();
        Record.EnderecoHttp.clear();
        Record.IdApiModelo = 0;
        Record.PrefixToken.clear();
        Record.SufixToken.clear();
        Record.StatusApiServer = -1;
        return;
    }
    Record.IdApiServers = IntOf(*rows, 0, "id");
    Record.NomeApiServers = TextOf(*rows, 0, "nome");
    Record.EnderecoHttp = TextOf(*rows, 0, "endereco");
    Record.IdApiModelo = IntOf(*rows, 0, "id_api_modelo");
    Record.PrefixToken = TextOf(*rows, 0, "prefix_token");
    Record.SufixToken = TextOf(*rows, 0, "sufix_token");
    Record.StatusApiServer = rows->FieldValueAt(0, "status").IsNull() ? 0 : IntOf(*rows, 0, "status");
}

std::string TXGenotipagemChipper::ServerError() const {
    // Only status 1 counts as active, and a file name is required only in file mode.
    if (Record.StatusApiServer != 1)
        return kNoActiveServer;
    if (FileMode && Trim(Record.DBFile).empty())
        return "Informe o nome do arquivo.";
    return {};
}

std::string TXGenotipagemChipper::LogPath(const std::string& path) {
    // Keeps the last 255 characters, so a long path loses its leading folders but keeps the file
    // name.
    return path.size() <= 255 ? path : path.substr(path.size() - 255);
}

void TXGenotipagemChipper::SetLine(int line, const std::string& text) {
    if (!Wait)
        return;
    Wait->SetText(line, text);
    Wait->Refresh();
}

bool TXGenotipagemChipper::Check() {
    const int op = Operation();
    if (const std::string err = ServerError(); !err.empty()) {
        ShowError(err);
        return false;
    }
    // An order already sent (project status 3 or above, or a production status set) asks before it
    // is sent again, and the answer decides.
    if (op == opProdCreate && (Record.Status >= 3 || Record.StatusProd > 0)) {
        return Confirm(Cp("A Ordem de Produção já foi TRANSMITIDO para o servidor API/REST TAVRIN.\r\n") +
                           (FileMode ? "Regerar o arquivo?" : "Reenviar novamente?"),
                       true);
    }
    if (op == opProdResult) {
        // In file mode a result may be read for a project that has no order, without asking.
        if (Record.Status < 3 && Record.StatusProd == 0) {
            if (!FileMode)
                return Confirm(
                    Cp("O Projeto não tem Ordem de Produção criado no Servidor API/REST TAVRIN.\r\n"
                       "Requisitar resultado mesmo assim?"),
                    true);
        } else if (Record.StatusProd >= 4) {
            return Confirm(
                Cp("O Projeto já está com status de FINALIZADO.\r\nRequisitar os dados novamente?"), true);
        }
    }
    return true;
}

bool TXGenotipagemChipper::Run() {
    // A run in progress is never overlapped; the call returns false instead.
    if (Running())
        return false;
    const int op = Operation();
    SetLine(1, Cp("Validando Informações."));
    // The selector operations skip Check and the chain setup below, because their runners do their
    // own.
    if (op == opSelImport || op == opMergeCreate || op == opMergeResult)
        return RunSelector(op);
    if (op != opProdCreate && op != opProdResult) {
        ShowWarning(Cp("Operação não disponível nesta versão."));
        return false;
    }
    if (!Check())
        return false;
    // the selector's operations leave their own texts on the chain
    mChain->InUseMessage = TXSelectionImport::InUseMessage;
    // The wait text saved at construction is put back for the same reason.
    mChain->AcquireWaitText = mAcquireWaitText;
    // Steps left from an earlier run are dropped before the new ones are queued.
    mChain->ClearSteps();
    mRefused = false;
    LogText.clear();
    CommittedPlates = 0;
    Begin(op == opProdCreate ? "Production Order Create (A/B)" : "Production Order Result(A/B)");
    if (op == opProdCreate)
        AddOrderSteps();
    else
        AddResultSteps();
    // Start runs the queued steps: first the status check from Begin, then those of the operation.
    return mChain->Start(Record.Id);
}

// The import and the merge orders check and ask for themselves once the server is valid.
bool TXGenotipagemChipper::RunSelector(int operation) {
    if (const std::string err = ServerError(); !err.empty()) {
        ShowError(err);
        return false;
    }
    TXChipperMergeContext c;
    c.ProjectId = Record.Id;
    c.ProjectCode = Record.ProjetoCodigo;
    c.ServerId = Record.IdApiServers;
    c.BaseURL = Record.EnderecoHttp;
    c.PrefixToken = Record.PrefixToken;
    c.SufixToken = Record.SufixToken;
    c.UserId = UserId;
    // The import always works against the server; file mode applies only to the merge orders.
    c.FileMode = operation != opSelImport && FileMode;
    c.DBFile = Record.DBFile;
    LogText.clear();
    CommittedPlates = 0;
    if (operation == opSelImport)
        return mImport->Run(c);
    return operation == opMergeCreate ? mMerge->Create(c) : mMerge->Result(c);
}

void TXGenotipagemChipper::Begin(const std::string& firstLine) {
    SetLine(1, firstLine);
    // count(1) over the template items gives the number of wells per plate, which AddOrderSteps
    // later sends as plate_type.
    mChain->AddSelect(
        "fase1.status",
        "SELECT g.status, g.status_prod, g.status_merge, count(1) as poco_placa FROM genotipagem g INNER "
        "JOIN "
        "gabarito_item gi ON (g.id_gabarito = gi.id_gabarito) WHERE g.id=:id GROUP BY g.status, "
        "g.status_prod, "
        "g.status_merge",
        [this](TXSQL& s) { s.ParamInteger("id", Record.Id); },
        [this](TXSQL& rows) { return StatusRow(rows); }, Cp("Solicitando Dados do Projeto."));
}

TXChainStep TXGenotipagemChipper::StatusRow(TXSQL& rows) {
    if (rows.RecordCount() == 0)
        return TXChainStep::Stop(ceDeleted, Cp("O Cadastro do Projeto foi excluído por outra Sessão."));
    // If any of the three statuses differs from Record, another session has changed the project,
    // and the run stops before anything is written.
    if (IntOf(rows, 0, "status") != Record.Status || IntOf(rows, 0, "status_prod") != Record.StatusProd ||
        IntOf(rows, 0, "status_merge") != Record.StatusMerge)
        return TXChainStep::Stop(ceStatusChanged, Cp("Outra Sessão atualizou as informações do PROJETO. "
                                                     "Recarrege os dados novamente."));
    mPocoPlaca = IntOf(rows, 0, "poco_placa");
    return TXChainStep::Next();
}

void TXGenotipagemChipper::AddLogRow(int operation, const std::string& fullPath, const std::string& request,
                                     const std::string& reply) {
    // The sequence step stores the new key in mLogKey, and the insert's parameter lambda reads it
    // only when that step runs, so the order of these two additions matters.
    mSequence->Add("seq.lapi", "LOG_API_JSON", "ID", 1, [this](int64_t key) { mLogKey = key; });
    // The transaction opened here stays open for the caller's later steps until commit.api.
    mChain->AddStartTransaction();
    mChain->AddCommand(
        "add.lapi",
        "INSERT INTO LOG_API_JSON ( id, id_api_servers, id_genotipagem, id_pessoa, dinc, json_envio, "
        "json_retorno, fullpath, operation ) VALUES (:id, :id_api_servers, :id_genotipagem, :id_pessoa, "
        ":dinc, "
        ":json_envio, :json_retorno, :fullpath, :operation)",
        [this, operation, fullPath, request, reply](TXSQL& s) {
            s.ParamInteger("id", mLogKey);
            s.ParamInteger("id_api_servers", Record.IdApiServers);
            s.ParamInteger("id_genotipagem", Record.Id);
            s.ParamInteger("id_pessoa", UserId);
            s.ParamString("dinc", NowText());
            // Empty texts are stored as NULL; for example, the request of a result read from a
            // file.
            s.ParamBlob("json_envio", request.empty() ? TXVariant::Null() : TXVariant::FromString(request));
            s.ParamBlob("json_retorno", reply.empty() ? TXVariant::Null() : TXVariant::FromString(reply));
            s.ParamString("fullpath", LogPath(fullPath));
            // 1 for create and 2 for anything else, which among the callers here is only the
            // result.
            s.ParamInteger("operation", operation == opProdCreate ? 1 : 2);
        });
}

// ---- operation 11 --------------------------------------------------------------------------------

void TXGenotipagemChipper::AddOrderSteps() {
    // Reset comes first, so nothing of an earlier order, such as its seed bags, is sent again.
    Order.Reset();
    Order.FileName = Record.DBFile;
    // The project id serves as the order's sequence, and Request later asks for results by the
    // same id.
    Order.SetSequence(Record.Id);
    Order.SetProjectNumber(Record.ProjetoCodigo);
    Order.SetProductionType(TXTavrin_Production_Create::ProductionTypeOf(Record.TipoAmostra));
    Order.SetTokenParts(Record.PrefixToken, Record.SufixToken);
    Order.SetBaseURL(Record.EnderecoHttp);
    Order.SetWait(Wait);
    mChain->AddAction("prodc.plate", [this] {
        // Runs as a step, so the well count read by Begin's status step is already available.
        Order.SetPlateType(mPocoPlaca);
        return TXChainStep::Next();
    });
    mChain->AddSelect(
        "prodc.load.trat",
        "SELECT NCC, ORDEM_COLETA FROM tratamento_chipper WHERE id_genotipagem = :id_genotipagem ORDER BY "
        "ordem_coleta",
        [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Record.Id); },
        [this](TXSQL& rows) {
            // An order without seed bags is refused before anything is sent or logged.
            if (rows.RecordCount() == 0)
                return TXChainStep::Stop(ceRefused, Cp("O Projeto não tem tratamento carregado."));
            Order.LoadSeedBags(rows.Records());
            return TXChainStep::Next();
        },
        Cp("Solicitando lista de Tratamentos."));
    mChain->AddSelect(
        "prodc.load.ctrl",
        "SELECT gi.placa, gi.poco, gi.linha, gi.coluna, gi.amostra, gi.info_controle FROM (genotipagem g "
        "INNER "
        "JOIN gabarito_item gi ON (g.id_gabarito = gi.id_gabarito)) WHERE (g.id = :id_genotipagem) AND "
        "(gi.amostra <> :amostra) ORDER BY gi.placa, gi.seq_coleta",
        [this](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Record.Id);
            // Only template items whose sample type is not T become controls.
            s.ParamString("amostra", "T");
        },
        [this](TXSQL& rows) {
            // The controls are loaded even when there are none, in which case control_list stays
            // empty.
            Order.LoadControls(rows.Records());
            return TXChainStep::Next();
        },
        Cp("Solicitando lista de Controles."));
    // The send is queued last, so it runs after both lists are in Message.
    mChain->AddAction("prodc.send", [this] { return SendOrder(); });
}

TXChainStep TXGenotipagemChipper::SendOrder() {
    std::string err;
    bool ok;
    if (FileMode) {
        SetLine(TXWaitLines::ProgressLine, Cp("Gravando arquivo. Processo pode ser demorado."));
        ok = Order.SaveToFile();
        // SaveToFile shows its own refusals; this text adds the file name for the chain's stop
        // message.
        if (!ok)
            err = "Falha ao salvar/gravar arquivo [" + Order.FileName + "].";
    } else {
        ok = Order.Send(err);
    }
    if (!ok) {
        Order.LastMessage = err + "\r\n(PRODC_Fase_5_Production_Create)";
        // A failed send or save stops the chain before any log row or status update is queued.
        return TXChainStep::Stop(ceFailed, Order.LastMessage);
    }
    std::string status;
    if (FileMode) {
        Order.Success = true;
    } else if (!Order.CheckReply(err)) {
        Order.LastMessage = "Erro ao CRIAR Production_Order no Servidor (A/B - Tavrin):\r\nErro: " + err;
        mRefused = true;
    }
    // In file mode the logged request is the indented message and no reply is logged; online it is
    // the text Comm actually sent.
    const std::string request = FileMode ? TAPI_Comm::Indented(Order.MessageText()) : Order.Comm.RequestText;
    AddLogRow(opProdCreate, FileMode ? Order.FileName : Order.Comm.CreateURL(), request,
              FileMode ? std::string() : Order.Comm.ReplyText);
    // A refused order is not an order: only its log row is kept.
    std::vector<std::string> parts;
    // Statuses only move forward; for example, status 4 with status_prod 2 gives no update, while
    // status 1 with status_prod 0 gives status = 3, status_prod = 1.
    int64_t newStatus = Record.Status, newProd = Record.StatusProd;
    if (!mRefused) {
        if (Record.Status < 3) {
            parts.push_back("status = 3");
            newStatus = 3;
        }
        if (Record.StatusProd == 0) {
            parts.push_back("status_prod = 1");
            newProd = 1;
        }
    }
    if (!parts.empty()) {
        std::string set;
        for (const auto& p : parts)
            set += (set.empty() ? "" : ", ") + p;
        mChain->AddCommand("upd.prj.status", "UPDATE genotipagem SET " + set + " WHERE (id = :id)",
                           [this](TXSQL& s) { s.ParamInteger("id", Record.Id); });
    }
    // One commit covers both the log row and the status update.
    mChain->AddCommit("commit.api");
    mChain->AddAction("prodc.end", [this, newStatus, newProd] {
        // Record takes the new statuses only in this step after the commit, so it stays in line
        // with what was stored.
        Record.Status = newStatus;
        Record.StatusProd = newProd;
        Order.ShowOutcome(FileMode);
        // A refused order still shows the server's refusal through ShowOutcome before the chain
        // stops.
        return mRefused ? TXChainStep::Stop(ceRefused) : TXChainStep::Finish();
    });
    return TXChainStep::Next();
}

// ---- operation 12 --------------------------------------------------------------------------------

void TXGenotipagemChipper::AddResultSteps() {
    Result.FileName = Record.DBFile;
    Result.SetBaseURL(Record.EnderecoHttp);
    Result.SetTokenParts(Record.PrefixToken, Record.SufixToken);
    Result.SetWait(Wait);
    // An earlier reply is dropped, so nothing of it remains if this run's fetch fails.
    Result.Reply = nlohmann::json();
    Result.Ok = false;
    // The fetch is queued as a step, so it runs after Begin's status check.
    mChain->AddAction("prodr.request", [this] { return FetchResult(); });
}

TXChainStep TXGenotipagemChipper::FetchResult() {
    SetLine(1, "Solicitando dados ao Servidor TAVRIN.");
    SetLine(TXWaitLines::ProgressLine, "Processamento pode ser demorado.");
    std::string err;
    if (FileMode) {
        // Checked here so that a missing file gets its own message before LoadFromFile runs.
        if (!QFileInfo::exists(QString::fromStdString(Result.FileName)))
            return TXChainStep::Stop(ceFailed, Cp("Arquivo JSON de retorno não encontrado."));
        if (!Result.LoadFromFile(err))
            return TXChainStep::Stop(ceFailed, err);
        // A reply read from a file is logged re-indented, with no request text.
        AddLogRow(opProdResult, Result.FileName, {}, TAPI_Comm::Indented(TTavrin_JSON::Text(Result.Reply)));
    } else {
        if (!Result.Request(Record.Id, err))
            return TXChainStep::Stop(ceFailed, err);
        AddLogRow(opProdResult, Result.Comm.ResultsURL(), Result.Comm.RequestText, Result.Comm.ReplyText);
    }
    // the call is logged before anything of the result is written
    mChain->AddCommit("commit.api");
    mChain->AddAction("prodr.check", [this] { return CheckResult(); });
    return TXChainStep::Next();
}

std::string TXGenotipagemChipper::PlateNotes(bool errors) {
    std::string log;
    for (int i = 0; i < Result.PlateCount(); ++i) {
        const std::string& notes = Result.Plate(i).Notes;
        if (notes.empty())
            continue;
        // The heading is added only for the error log and only once some plate has notes; with no
        // notes the text stays empty.
        if (log.empty() && errors)
            log = "Log de Erro nos dados recebidos:\r\n \r\n";
        log += notes + "\r\n";
    }
    return log;
}

TXChainStep TXGenotipagemChipper::CheckResult() {
    std::string err;
    // A refused reply shows its message and stops the chain; the logged call stays committed.
    if (!Result.CheckReply(err)) {
        Result.ShowSummary();
        return TXChainStep::Stop(ceRefused);
    }
    SetLine(1, "Processando Dados de PRODUCTION_RESULT Tavrin.");
    Result.BuildPlates();
    LogText = PlateNotes(true);
    // Every note after BuildPlates is a finding, so one bad position stops the whole import before
    // any plate is written.
    if (!LogText.empty()) {
        if (OnInconsistent)
            OnInconsistent(LogText);
        return TXChainStep::Stop(ceRefused,
                                 Cp("Encontrado Inconsistência nos dados recebidos do Servidor Tavrin."));
    }
    // One list of already-planted material codes per plate, filled by TreatmentRows and read by
    // AddPlateWrites.
    mPlanted.assign(static_cast<size_t>(Result.PlateCount()), {});
    AddLotSteps();
    return TXChainStep::Next();
}

// Lot 1 and sub-lot 1 are looked for by number: a project whose treatment transfer created "LOTE
// CHIPPER" keeps it, and whichever of the two is missing is created.
void TXGenotipagemChipper::AddLotSteps() {
    mChain->AddSelect(
        "find.lote",
        "SELECT l.id_genotipagem, l.id_lote, s.id_slote FROM lote_plantio l LEFT OUTER JOIN slote_plantio s "
        "ON "
        "((s.id_genotipagem = l.id_genotipagem) AND (s.id_lote = l.id_lote) AND (s.id_slote = 1)) WHERE "
        "(l.id_genotipagem = :id_genotipagem) AND (l.id_lote = 1)",
        [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Record.Id); },
        [this](TXSQL& rows) {
            const bool lote = rows.RecordCount() > 0;
            // The left join gives a null id_slote when lot 1 exists without sub-lot 1.
            const bool slote = lote && !rows.FieldValueAt(0, "id_slote").IsNull();
            if (!lote || !slote) {
                SetLine(TXWaitLines::ProgressLine, "Gravando dados do Lote/Sub-Lote de Plantio.");
                mChain->AddStartTransaction();
                if (!lote)
                    mChain->AddCommand(
                        "ins.lote",
                        "INSERT INTO LOTE_PLANTIO ( ID_GENOTIPAGEM, ID_LOTE, NOME, RELA_INICIAL, "
                        "RELA_FINAL) VALUES (:id_genotipagem, 1, 'LOTE_CHIPPER', 1, 9999999)",
                        [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Record.Id); });
                // Sub-lot 1 is inserted whenever it is missing, including under a lot that already
                // exists.
                mChain->AddCommand("ins.slote",
                                   "INSERT INTO SLOTE_PLANTIO ( ID_GENOTIPAGEM, ID_LOTE, ID_SLOTE, NOME, "
                                   "QTE_TRATAMENTO) VALUES (:id_genotipagem, 1, 1, 'SLOTE_CHIPPER', 99999)",
                                   [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Record.Id); });
                mChain->AddCommit("commit.lote");
            }
            // Queued after the optional lot writes, so the plates start only after that commit.
            mChain->AddAction("first.plate", [this] {
                Result.Cursor = 0;
                // With no plates the chain goes straight to the project update.
                if (Result.PlateCount() == 0)
                    AddProjectUpdate();
                else
                    AddPlate(0);
                return TXChainStep::Next();
            });
            return TXChainStep::Next();
        },
        Cp("Solicitando Lote de Plantio."));
}

void TXGenotipagemChipper::AddPlate(int index) {
    Result.Cursor = index;
    TTavrin_Placa_Result& plate = Result.Plate(index);
    SetLine(1, "Micro-Placa a processar (" + Count(index + 1, Result.PlateCount()) + ").");
    const std::string name = plate.MicroPlateId;
    // The outer joins give one row per well of the plate, carrying that well's template sample
    // type; a plate with no wells still yields one row.
    mChain->AddSelect(
        "find.mp",
        "SELECT gp.id_placa, gp.status, gpp.poco, gi.amostra FROM ((genotip_placa gp INNER JOIN genotipagem "
        "g ON "
        "(g.id = gp.id_genotipagem)) LEFT OUTER JOIN genotip_placa_poco gpp ON ((gpp.id_genotipagem = "
        "gp.id_genotipagem) AND (gpp.id_placa = gp.id_placa))) LEFT OUTER JOIN gabarito_item gi ON "
        "((gi.id_gabarito = g.id_gabarito) AND (gi.placa = gpp.placa) AND (gi.poco = gpp.poco)) WHERE "
        "(gp.id_genotipagem = :id_genotipagem) AND (gp.nome = :micro_placa)",
        [this, name](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Record.Id);
            s.ParamString("micro_placa", name);
        },
        [this, index](TXSQL& rows) { return PlateRows(index, rows); },
        "Buscar dados da Micro-Placa [" + name + "].");
}

// Next plate, or the project's update after the last one.
static void NextPlate(TXGenotipagemChipper& self, int index, const std::function<void(int)>& addPlate,
                      const std::function<void()>& addProject) {
    // Plates are visited in index order, and each one queues the next only when its own steps are
    // done.
    if (index + 1 < self.Result.PlateCount())
        addPlate(index + 1);
    else
        addProject();
}

TXChainStep TXGenotipagemChipper::PlateRows(int index, TXSQL& rows) {
    TTavrin_Placa_Result& plate = Result.Plate(index);
    const std::string& mp = plate.MicroPlateId;
    // next queues the following plate or the project update, so skipping one plate does not end
    // the run.
    const auto next = [this, index] {
        NextPlate(
            *this, index, [this](int i) { AddPlate(i); }, [this] { AddProjectUpdate(); });
        return TXChainStep::Next();
    };
    // A plate not in the project gets State -1, which NotFoundCount counts.
    if (rows.RecordCount() == 0) {
        plate.AddNote(Cp("Erro; MICROPLACA RETORNADO [") + mp +
                      Cp("] NÃO CONSTA NA RELAÇÃO DE PLACAS DO PROJETO."));
        plate.State = -1;
        return next();
    }
    // Any plate status other than 0 means the plate was already imported: it gets State -2 and
    // nothing is written for it.
    if (IntOf(rows, 0, "status") != 0) {
        plate.AddNote("ALERTA; MICROPLACA [" + mp + Cp("] JÁ PROCESSADO NO SISTEMA."));
        plate.State = -2;
        return next();
    }
    // A reported well must be a treatment well of this plate: anything else would plant a seed that no
    // well records, or write a seed over a control.
    std::set<std::string> treatmentWells;
    for (int r = 0; r < rows.RecordCount(); ++r)
        if (TextOf(rows, r, "amostra") == "T")
            treatmentWells.insert(AnsiUpperCase(TextOf(rows, r, "poco")));
    bool wellsOk = true;
    for (int w = 0; w < plate.WellCount(); ++w) {
        const std::string& well = plate.Well(w).Well;
        // The set holds upper-cased well names and is searched with the well text as stored in the
        // plate.
        if (!treatmentWells.count(well)) {
            plate.AddNote("Erro; MICROPLACA [" + mp + Cp("] - POÇO [") + well +
                          Cp("] NÃO É POÇO DE TRATAMENTO DA PLACA."));
            wellsOk = false;
        }
    }
    // One bad well rejects the whole plate; the other wells are still checked first, so each of
    // them gets its own note.
    if (!wellsOk) {
        plate.State = -1;
        return next();
    }
    // From here on State holds the plate id, which AddPlateWrites uses as id_placa.
    plate.State = IntOf(rows, 0, "id_placa");
    plate.GroupByBag();
    plate.TreatmentCursor = 0;
    // A plate with no wells has no treatments after GroupByBag and goes straight to its writes.
    if (plate.TreatmentCount() == 0)
        AddPlateWrites(index);
    else
        AddTreatment(index, 0);
    return TXChainStep::Next();
}

void TXGenotipagemChipper::AddTreatment(int plateIndex, int treatment) {
    TTavrin_Placa_Result& plate = Result.Plate(plateIndex);
    plate.TreatmentCursor = treatment;
    const TTavrin_Tratamento_Result& t = plate.Treatment(treatment);
    // The lookup covers the whole counter range; for example, counters 000003 and 000010 query
    // reps 3 to 10, so reps 4 to 9 can be found as well.
    const int64_t repIni = t.MinCounter(), repFim = t.MaxCounter();
    const std::string bag = t.SubjectId;
    mChain->AddSelect(
        "find.trat",
        "SELECT tc.ncc, tc.linhagem, tc.genealogia, t.rep as rep_trat, p.ncc as ncc_plantio FROM ( "
        "tratamento_chipper tc LEFT OUTER JOIN tratamento t ON ((tc.id_genotipagem = t.id_genotipagem) AND "
        "(tc.ncc = t.nc) AND (t.rep BETWEEN :rep_ini AND :rep_fim))) LEFT OUTER JOIN plantio p ON "
        "((p.id_genotipagem = t.id_genotipagem) AND (p.ncc = t.ncc) AND (p.id_lote = 1) AND (p.id_slote = 1) "
        "AND (p.origem_plantio = :origem)) WHERE ((tc.id_genotipagem = :id_genotipagem) AND (tc.ncc = "
        ":ncc_chipper))",
        [this, repIni, repFim, bag](TXSQL& s) {
            s.ParamInteger("rep_ini", repIni);
            s.ParamInteger("rep_fim", repFim);
            s.ParamString("origem", kPlantio);
            s.ParamInteger("id_genotipagem", Record.Id);
            // SubjectId already passed CheckStorable's digit check, since any note stops the
            // import, so stoll gets at most 12 digits.
            s.ParamInteger("ncc_chipper", std::stoll(bag));
        },
        [this, plateIndex, treatment](TXSQL& rows) { return TreatmentRows(plateIndex, treatment, rows); },
        "Validando Tratamento (" + Count(treatment + 1, plate.TreatmentCount()) + ").");
}

TXChainStep TXGenotipagemChipper::TreatmentRows(int plateIndex, int treatment, TXSQL& rows) {
    TTavrin_Placa_Result& plate = Result.Plate(plateIndex);
    TTavrin_Tratamento_Result& t = plate.Treatment(treatment);
    // No row means the seed bag is not among the project's chipper treatments: the plate is
    // skipped as not found, and its remaining treatments are not looked up.
    if (rows.RecordCount() == 0) {
        plate.AddNote("Erro; MICROPLACA [" + plate.MicroPlateId +
                      Cp("] - ID TRATAMENTO (NCC) NÃO ENCONTRADO [") + t.SubjectId + "] .");
        plate.State = -1;
        NextPlate(
            *this, plateIndex, [this](int i) { AddPlate(i); }, [this] { AddProjectUpdate(); });
        return TXChainStep::Next();
    }
    t.Lineage = TextOf(rows, 0, "linhagem");
    t.Genealogy = TextOf(rows, 0, "genealogia");
    const int64_t bag = std::stoll(t.SubjectId);
    for (int r = 0; r < rows.RecordCount(); ++r) {
        // A null rep means the left join found no existing treatment in the range, so nothing is
        // removed for that row.
        if (rows.FieldValueAt(r, "rep_trat").IsNull())
            continue;
        const int64_t rep = IntOf(rows, r, "rep_trat");
        const std::string counter = IntToStrZero(rep, 6);
        // A counter already stored in TRATAMENTO is removed, so its treatment row is not inserted
        // a second time; for example, rep 7 matches the text 000007.
        t.Counters.erase(std::remove(t.Counters.begin(), t.Counters.end(), counter), t.Counters.end());
        // a seed already planted keeps its planting; its well is still recorded
        if (!rows.FieldValueAt(r, "ncc_plantio").IsNull())
            mPlanted[static_cast<size_t>(plateIndex)].push_back(std::to_string(TavrinMaterialCode(bag, rep)));
    }
    // The treatments of a plate are checked one after another, and the last one queues the plate's
    // writes.
    if (treatment + 1 < plate.TreatmentCount())
        AddTreatment(plateIndex, treatment + 1);
    else
        AddPlateWrites(plateIndex);
    return TXChainStep::Next();
}

// One transaction per plate: its treatments, plantings, wells, chipper plate and status.
void TXGenotipagemChipper::AddPlateWrites(int index) {
    TTavrin_Placa_Result& plate = Result.Plate(index);
    const std::string mp = plate.MicroPlateId;
    // State holds the plate id here, as set by PlateRows.
    const int64_t idPlaca = plate.State;
    mChain->AddStartTransaction();
    // Counts only the counters left after TreatmentRows removed the stored ones, and is used for
    // the progress text.
    const int total = plate.TotalCounters();
    int n = 0;
    for (int i = 0; i < plate.TreatmentCount(); ++i) {
        const TTavrin_Tratamento_Result& t = plate.Treatment(i);
        const int64_t bag = std::stoll(t.SubjectId);
        for (size_t c = 0; c < t.Counters.size(); ++c) {
            const int64_t rep = t.CounterAt(c);
            ++n;
            mChain->AddCommand(
                "ins.trat." + std::to_string(n),
                "INSERT INTO TRATAMENTO ( id_genotipagem, ncc, ordem_coleta, nc, rep, linhagem, genealogia ) "
                "VALUES (:id_genotipagem, :ncc, 1, :nc, :rep, :linhagem, :genealogia)",
                [this, bag, rep, lin = t.Lineage, gen = t.Genealogy](TXSQL& s) {
                    s.ParamInteger("id_genotipagem", Record.Id);
                    // ncc holds the material code of bag and rep, while nc and rep keep its two
                    // parts.
                    s.ParamInteger("ncc", TavrinMaterialCode(bag, rep));
                    s.ParamInteger("nc", bag);
                    s.ParamInteger("rep", rep);
                    s.ParamString("linhagem", lin);
                    s.ParamString("genealogia", gen);
                },
                Cp("Requisitando Inserção Trat/Smt (") + Count(n, total) + ").");
        }
    }
    plate.InsertedCount = n;
    plate.AddNote("INSERT;MICROPLACA[" + mp + "]; [" + std::to_string(n) + "] Tratatamentos Inseridos.");
    const int wells = plate.WellCount();
    const std::vector<std::string>& planted = mPlanted[static_cast<size_t>(index)];
    // One timestamp serves every planting and collection of this plate.
    const std::string now = NowText();
    int w = 0;
    for (int i = 0; i < wells; ++i) {
        const TTavrin_Poco_Result& well = plate.Well(i);
        const int64_t code = TavrinMaterialCode(std::stoll(well.SubjectId), well.Counter);
        // A seed planted in an earlier run is skipped, so plantio gets no second row for the same
        // code.
        if (std::find(planted.begin(), planted.end(), std::to_string(code)) != planted.end())
            continue;
        ++w;
        mChain->AddCommand(
            "ins.plantio." + std::to_string(w),
            "INSERT INTO plantio  ( id_genotipagem, id_lote, id_slote, ncc, origem_plantio, "
            "nc_plantio, data_plantio, user_plantio ) VALUES (:id_genotipagem, 1, 1, :ncc, "
            ":origem_plantio, :nc_plantio, :data_plantio, :user_plantio)",
            [this, code, now](TXSQL& s) {
                s.ParamInteger("id_genotipagem", Record.Id);
                s.ParamInteger("ncc", code);
                s.ParamString("origem_plantio", kPlantio);
                s.ParamInteger("nc_plantio", code);
                s.ParamString("data_plantio", now);
                s.ParamInteger("user_plantio", UserId);
            },
            "Requisitando Plantio (" + Count(i + 1, wells) + ").");
    }
    // Added as a step, so the note is written when the chain reaches it after the inserts, and its
    // count includes every well, planted earlier or now.
    mChain->AddAction("note.plantio", [this, index, mp, wells] {
        Result.Plate(index).AddNote("INSERT;MICROPLACA[" + mp + "]; [" + std::to_string(wells) +
                                    "] Tratatamentos plantados.");
        return TXChainStep::Next();
    });
    // Every reported well is updated, including those whose seed was planted earlier.
    for (int i = 0; i < wells; ++i) {
        const TTavrin_Poco_Result& well = plate.Well(i);
        const int64_t code = TavrinMaterialCode(std::stoll(well.SubjectId), well.Counter);
        mChain->AddCommand(
            "upd.coleta." + std::to_string(i + 1),
            "UPDATE genotip_placa_poco SET ncc = :ncc, data_coleta = :data_coleta, user_coleta = "
            ":user_coleta, origem_plantio = :origem_plantio, origem_coleta = :origem_coleta, "
            "id_lote = 1, id_slote = 1 WHERE (id_genotipagem = :id_genotipagem) AND (id_placa = "
            ":id_placa) AND (poco = :poco)",
            [this, code, now, idPlaca, pw = well.Well](TXSQL& s) {
                s.ParamInteger("ncc", code);
                s.ParamString("data_coleta", now);
                s.ParamInteger("user_coleta", UserId);
                s.ParamString("origem_plantio", kPlantio);
                s.ParamString("origem_coleta", kColeta);
                s.ParamInteger("id_genotipagem", Record.Id);
                s.ParamInteger("id_placa", idPlaca);
                s.ParamString("poco", pw);
            },
            "Atualizando Coleta (" + Count(i + 1, wells) + ").");
    }
    // Records the plate's SMT id against the project plate.
    mChain->AddCommand(
        "ins.placa.chipper",
        "INSERT INTO genotip_placa_chipper  ( id_genotipagem, id_placa, placa_smt) VALUES "
        "(:id_genotipagem, :id_placa, :placa_smt)",
        [this, idPlaca, smt = plate.PlateId](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Record.Id);
            s.ParamInteger("id_placa", idPlaca);
            s.ParamString("placa_smt", smt);
        },
        Cp("Atualização do Status da Placa[") + mp + "].");
    // The status = 0 condition leaves untouched a plate that another session processed in the
    // meantime.
    mChain->AddCommand(
        "upd.placa",
        "UPDATE genotip_placa    SET status = :status_upd WHERE (id_genotipagem = :id_genotipagem) "
        "AND (id_placa = :id_placa) AND (status = 0)",
        [this, idPlaca](TXSQL& s) {
            s.ParamInteger("status_upd", 2);
            s.ParamInteger("id_genotipagem", Record.Id);
            s.ParamInteger("id_placa", idPlaca);
        });
    // This commit ends the plate's transaction; if the run fails later, the plates committed up to
    // here stay written.
    mChain->AddCommit("commit.placa");
    mChain->AddAction("next.plate", [this, index, mp, wells] {
        // Counted after the commit, so CommittedPlates includes only plates whose writes are
        // stored.
        ++CommittedPlates;
        Result.Plate(index).AddNote("INSERT;MICROPLACA[" + mp + "]; [" + std::to_string(wells) +
                                    "] Tratatamentos Coletados.");
        NextPlate(
            *this, index, [this](int i) { AddPlate(i); }, [this] { AddProjectUpdate(); });
        return TXChainStep::Next();
    });
}

void TXGenotipagemChipper::AddProjectUpdate() {
    // Plates skipped as already imported still count as known, so a run that only meets imported
    // plates still raises the status.
    const int known = Result.PlateCount() - Result.NotFoundCount();
    const int64_t index = Result.StatusIndex();
    // The result raises the project to 5; a project further on (lab batches) is never set back.
    const bool raise = known > 0 && Record.Status < 5;
    std::string set = raise ? "status = 5, " : "";
    // status_prod takes the index of the result's status word, or 0 for an unknown word; for
    // example, FINISHED_OK sets 5.
    set += "status_prod = " + std::to_string(index);
    mChain->AddStartTransaction();
    mChain->AddCommand("upd.prj.status", "UPDATE genotipagem SET " + set + " WHERE (id = :id)",
                       [this](TXSQL& s) { s.ParamInteger("id", Record.Id); });
    mChain->AddCommit("commit.prodc");
    mChain->AddAction("prodr.end", [this, raise, index] {
        if (raise)
            Record.Status = 5;
        Record.StatusProd = index;
        // what was done per plate, shown over the screen
        LogText = PlateNotes(false);
        Result.Ok = true;
        // Ends the chain as a success, carrying the plate summary as its text.
        return TXChainStep::Stop(ceSuccess, Result.SummaryText());
    });
}
