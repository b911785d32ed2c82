/*
 * Moves a project's treatment list, or its lots and sub-lots, between the database and an exchange
 * file. Import, deletion and export run as step chains on a TXProjectChain; generating an empty
 * model file runs at once. Run screens each request (file name, file present or absent, then the
 * status gate by collection type) and dispatches it. Import rereads the project status first, then
 * reads the file: treatments in passes of ten merged against stored rows by NCC, each pass queuing
 * the next, or lots in one merge. Writes share one transaction, opened only when something
 * differs, and the chain's end handler closes the file and resets the run state.
 */
#include "genotyping/UXGenotipagemTransf.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UInfo_Lote.h"
#include "exchange/UInfo_Trat.h"
#include "exchange/UXTransfFile.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// Treatments read from the file per pass; each pass queues the insert and update commands for at
// most this many rows before queuing the next pass.
constexpr int kPassSize = 10;

// Converts the UTF-8 literals of the source into the Windows-1252 texts the dialogs and results
// carry.
std::string U(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// Shortest text that reads back as the same double, from the plain std::to_chars overload; used to
// name per-NCC steps, e.g. 1234.0 gives "1234".
std::string NumberText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The error-code overload of exists never throws; an unreadable path counts as absent.
bool FileExists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

// An empty or null database value becomes nullopt, so ParamOpt can write it back as NULL instead
// of 0.
std::optional<int64_t> OptInt(const TXVariant& v) {
    if (v.IsEmptyOrNull())
        return std::nullopt;
    return v.AsInt64();
}

// Binds the value when present, otherwise a null parameter; the string overload below follows the
// same rule.
void ParamOpt(TXSQL& s, const char* name, const std::optional<int64_t>& v) {
    if (v)
        s.ParamInteger(name, *v);
    else
        s.ParamInteger(name, TXVariant::Null());
}

void ParamOpt(TXSQL& s, const char* name, const std::optional<std::string>& v) {
    if (v)
        s.ParamString(name, *v);
    else
        s.ParamString(name, TXVariant::Null());
}

} // namespace

// Both chain options are off; the chain's enable and wait signals are forwarded only to callbacks
// that are set.
TXGenotipagemTransf::TXGenotipagemTransf(TXSQLSessionGUI& session)
    : mSession(session), mChain(std::make_unique<TXProjectChain>(session)) {
    mChain->FirstOption = false; // (0, 0)
    mChain->SecondOption = false;
    mChain->OnEnable = [this](bool on) {
        if (OnEnable)
            OnEnable(on);
    };
    mChain->OnWait = [this](const std::string& stage) {
        if (OnWait)
            OnWait(stage);
    };
    // The end handler runs for every started chain, whether it succeeds, is refused or fails. That
    // is why the file is closed here and the per-run state is reset here. TakeSemaphore is
    // restored because Export turns it off.
    mChain->OnEnd = [this](const TXChainResult& r) {
        // the exchange file is closed by every ending, and the next run starts clean
        if (mFile)
            mFile->Close();
        mTransOpen = false;
        mLastNcc.reset();
        mPass.clear();
        mStored.clear();
        mChain->TakeSemaphore = true;
        if (OnEnd)
            OnEnd(r);
    };
}

// The chain is released before the file, since its end handler refers to mFile.
TXGenotipagemTransf::~TXGenotipagemTransf() {
    mChain.reset();
    mFile.reset();
}

bool TXGenotipagemTransf::Running() const {
    return mChain->Running();
}

// Chipper projects keep their treatments in their own table; import and deletion name their table
// through this.
std::string TXGenotipagemTransf::Table() const {
    return IsChipper() ? "tratamento_chipper" : "tratamento";
}

// Decides from the collection type and the loaded status whether a run goes on without asking
// (empty gate), asks first or is refused. The caller shows the text. Only import is told apart
// from the other operation, which in Run's use is deletion.
TXTransfGate TXGenotipagemTransf::StatusGate(const std::string& tipoColeta, int operacao, int64_t status) {
    using G = TXTransfGate;
    const bool import = operacao == toImportar;
    // Type M: import goes on only below status 2, and deletion asks below 2. From 2 on both are
    // refused, with one reason at exactly 2 (templates generated) and another above it.
    if (tipoColeta == "M") {
        if (import) {
            if (status < 2)
                return {};
            if (status == 2)
                return {G::gkRefuse,
                        U("Deve-se excluir os tratamentos antes de incluir.\r\nMotivo.: Os Gabaritos "
                          "já foram gerados.")};
            return {G::gkRefuse,
                    U("A coleta da genotipagem para esse projeto já foi importado.\r\nOs tratamentos "
                      "não podem ser manipulados.")};
        }
        if (status < 2)
            return {G::gkAsk, U("Confirma a exclusão dos Tratamentos?")};
        if (status == 2)
            return {G::gkRefuse,
                    U("Os gabaritos para o projeto já foram gerados.\r\nDeve-se excluir os gabaritos "
                      "gerados antes de excluir os Tratamentos.")};
        return {G::gkRefuse, U("O Plantio/Coleta da genotipagem para esse projeto já foi lançado.\r\nOs "
                               "tratamentos não podem ser manipulados.")};
    }
    // Type R: import always goes on. Deletion is refused from status 4, asks at 3, goes on without
    // asking at exactly 2, and asks below 2.
    if (tipoColeta == "R") {
        if (import)
            return {};
        if (status >= 4)
            return {G::gkRefuse, U("O Plantio já foi importado.\r\nOs dados não podem ser excluídos.")};
        if (status == 3)
            return {G::gkAsk,
                    U("O Banco de dados de Plantio já foi gerado.\r\nExcluir os dados assim mesmo? ")};
        if (status == 2)
            return {};
        return {G::gkAsk, U("Confirma a exclusão dos dados?")};
    }
    // Type C: at status 2 only deletion asks. Otherwise, below 3 goes on, 3 asks and 4 or more
    // refuses, each with an import or a deletion text. For example, import at status 2 passes
    // without asking, while deletion at 2 asks.
    if (tipoColeta == "C") {
        // plates already made from the list: asked, so that they are not orphaned by a slip
        if (!import && status == 2)
            return {G::gkAsk, U("Há placas geradas para o projeto.\r\nConfirma a exclusão dos tratamentos?")};
        if (status < 3)
            return {};
        if (status == 3)
            return {G::gkAsk, import
                                  ? U("A lista de processamento para o Chipper já foi exportado.\r\nConfirma "
                                      "adicionar/atualizar dados de tratamento?")
                                  : U("A lista de Tratamento já foi exportado.\r\nConfirma a exclusão dos "
                                      "tratamentos?")};
        return {G::gkRefuse, import ? U("Lista de processamento do Chipper já foi importado.\r\nNão é mais "
                                        "possível adicionar/atualizar lista de tratamentos")
                                    : U("Lista de processamento do Chipper já foi importado.\r\nNão é mais "
                                        "possível excluir a lista de tratamentos")};
    }
    // Any other collection type is refused.
    return {G::gkRefuse, "Erro Tipo Coleta"};
}

// Checks come in a fixed order: busy chain, empty name (deletion needs none), existing target for
// export and generate, then dispatch. Only import and deletion reach the status gate, and import
// must first find its file.
bool TXGenotipagemTransf::Run(int operacao, const std::string& fileName) {
    if (Running())
        return false;
    // The previous run's counters are dropped before any check, so a refused request leaves them
    // at zero.
    Counters.Clear();
    if (operacao != toExcluir && fileName.empty()) {
        ShowWarning("Informe o nome do banco de dados.");
        return false;
    }
    if ((operacao == toExportar || operacao == toGerar) && FileExists(fileName)) {
        ShowWarning(U("Banco de dados informado já existe."));
        return false;
    }
    if (operacao == toGerar)
        return Generate(fileName);
    if (operacao == toExportar)
        return Export(fileName);
    if (operacao == toImportar && !FileExists(fileName)) {
        ShowWarning(U("Banco de dados informado não encontrado."));
        return false;
    }
    const TXTransfGate gate = StatusGate(Project.TipoColeta, operacao, Project.Status);
    if (gate.Kind == TXTransfGate::gkRefuse) {
        ShowWarning(gate.Text);
        return false;
    }
    // A declined confirmation returns false like a refusal, with no chain started.
    if (gate.Kind == TXTransfGate::gkAsk && !Confirm(gate.Text, true))
        return false;
    return operacao == toImportar ? Import(fileName) : Delete();
}

// Counters.Text() is the whole progress line; every pass, insert and update calls this.
void TXGenotipagemTransf::Progress() {
    if (OnProgress)
        OnProgress(Counters.Text());
}

// Queued first by import and deletion. It stops the chain when the project row is gone, or when
// its status differs from the one captured at queueing time. For example, loaded 1 and stored 2
// stops with ceStatusChanged before anything is written.
void TXGenotipagemTransf::AddStatusReread() {
    const int64_t loaded = Project.Status;
    mChain->AddSelect(
        "fase1.status", "SELECT status FROM genotipagem WHERE id=:id",
        [this](TXSQL& s) { s.ParamInteger("id", Project.Id); },
        [loaded](TXSQL& rows) {
            if (rows.RecordCount() == 0)
                return TXChainStep::Stop(ceDeleted,
                                         U("O Cadastro do Projeto foi excluído por outra Sessão."));
            if (rows.FieldValueAt(0, "status").AsInt64() != loaded)
                return TXChainStep::Stop(
                    ceStatusChanged,
                    U("Outra Sessão atualizou as informações. Recarrege os dados novamente."));
            return TXChainStep::Next();
        },
        "Solicitando Dados");
}

// Seeds mNewStatus and StatusOut with the loaded status, so a run that ends without a status
// change reports it unchanged; then shows the wait panel and starts the chain for the project id.
void TXGenotipagemTransf::Begin() {
    mTransOpen = false;
    mLastNcc.reset();
    mNewStatus = Project.Status;
    StatusOut = Project.Status;
    if (OnWait)
        OnWait(U("Atualização dos dados"));
    mChain->Start(Project.Id);
}

// ---- import

bool TXGenotipagemTransf::Import(const std::string& fileName) {
    // The kind of data decides both the file layout opened here and which import path follows.
    const int info = EffectiveInfo();
    mFile = std::make_unique<TXTransfFile>(info == tiTratamento ? mdkTratamento : mdkLote);
    mFile->OnWait = [this](const std::string& s) {
        if (OnWait)
            OnWait(s);
    };
    // Opening shows the wait panel through the file's OnWait and closes it afterwards; a failed
    // open returns false with no chain started.
    const bool ok = mFile->OpenForImport(fileName);
    if (OnWait)
        OnWait({});
    if (!ok)
        return false;
    // A chipper project of sample type 2 takes its treatments once, so any nonzero status refuses
    // another import. The file is closed here because no chain will end to close it.
    if (info == tiTratamento && IsChipper() && Project.TipoAmostra == 2 && Project.Status != 0) {
        mFile->Close();
        ShowWarning(U("O tratamento para o Projeto Chipper[PAN/PANELA] já foi importado."));
        return false;
    }
    // Steps of an earlier run are dropped, and the status reread is queued ahead of every read of
    // the file.
    mChain->ClearSteps();
    AddStatusReread();
    if (info == tiTratamento) {
        AddPass();
    } else {
        // Lots are read whole in one action, counted as one pass. The select of stored lots is
        // appended from inside this action, so it runs after the read.
        mChain->AddAction(
            "lote.ler",
            [this] {
                int64_t rows = 0;
                mLotes = mFile->ReadLotes(rows);
                Counters.Rows = rows;
                Counters.Passes = 1;
                Progress();
                if (mLotes.empty())
                    return TXChainStep::Stop(ceRefused, "Banco de dados Vazio.");
                mChain->AddSelect(
                    "FS2_ILOTE",
                    "SELECT l.id_lote, l.nome as nome_lt, l.rela_inicial, l.rela_final, sl.id_slote, sl.nome "
                    "as "
                    "nome_sl, sl.qte_tratamento FROM lote_plantio l LEFT OUTER JOIN slote_plantio sl    ON "
                    "((l.id_lote = sl.id_lote) AND (l.id_genotipagem = sl.id_genotipagem))  WHERE "
                    "l.id_genotipagem = :id ORDER BY l.id_lote, sl.id_slote",
                    [this](TXSQL& s) { s.ParamInteger("id", Project.Id); },
                    [this](TXSQL& rows) {
                        // One entry per stored lot and sub-lot row; a lot without sub-lots gives a
                        // row whose sub-lot fields are nullopt.
                        std::vector<TLoteStored> stored;
                        for (int i = 0; i < rows.RecordCount(); ++i) {
                            TLoteStored r;
                            r.Lote = rows.FieldValueAt(i, "id_lote").AsInt64();
                            r.RelaInicial = rows.FieldValueAt(i, "rela_inicial").AsDouble();
                            r.RelaFinal = rows.FieldValueAt(i, "rela_final").AsDouble();
                            r.SLote = OptInt(rows.FieldValueAt(i, "id_slote"));
                            r.QteTratamento = OptInt(rows.FieldValueAt(i, "qte_tratamento"));
                            stored.push_back(r);
                        }
                        // MergeLotes returns a refusal text, or leaves in mLotes the lots whose
                        // rows still need inserting, marked by Acao; an empty list means there is
                        // nothing to do.
                        const std::string refusal = MergeLotes(mLotes, stored);
                        if (!refusal.empty())
                            return TXChainStep::Stop(ceRefused, refusal);
                        if (mLotes.empty())
                            return TXChainStep::Stop(ceRefused, U("Não há lote/sublote a ser inserido."));
                        // The transaction opens only here, once there is something to write;
                        // mTransOpen tells the end handler and the passes that it is open.
                        mChain->AddStartTransaction();
                        mTransOpen = true;
                        AddLotInserts(mLotes, true);
                        mChain->AddCommit("COMMIT.TRANSF", "Gravando dados.");
                        mChain->AddAction("fim", [this] {
                            return TXChainStep::Stop(ceSuccess,
                                                     "Dados Importados com Sucesso.\r\n" + Counters.Text());
                        });
                        return TXChainStep::Next();
                    });
                return TXChainStep::Next();
            },
            "Validandos Dados.");
    }
    Begin();
    return true;
}

// One pass of at most ten treatments; it adds the next pass, or the end, behind its own steps. The
// stored treatments are read once, at the first pass, for the file's whole NCC range: under the
// project's semaphore only this run writes them, and each pass writes only NCCs above the last pass.
void TXGenotipagemTransf::AddPass() {
    // The first pass is known by mLastNcc being unset; each pass reads up to ten treatments after
    // the last NCC read.
    mChain->AddAction("ITRAT.PASS", [this] {
        const bool first = !mLastNcc.has_value();
        ++Counters.Passes;
        mPass = mFile->ReadTratamentos(mLastNcc, kPassSize);
        // The file's total row count is taken once, for the progress line.
        if (first)
            Counters.Rows = mFile->CountRows();
        Progress();
        // An empty read ends the passes. On the first pass it means an empty file. Later, a closed
        // transaction means no row differed, so nothing is written and the status stays. Otherwise
        // the status step and the commit follow.
        if (mPass.empty()) {
            if (first)
                return TXChainStep::Stop(ceRefused, "Banco de dados Vazio.");
            if (!mTransOpen)
                return TXChainStep::Stop(ceSuccess, U("Dados já atualizados.\r\n") + Counters.Text());
            AddStatusStep();
            return TXChainStep::Next();
        }
        // The next pass reads from after this NCC; MergePass takes the pass's front and back as
        // its lowest and highest NCC.
        mLastNcc = mPass.back().NCC;
        if (!first) {
            MergePass();
            return TXChainStep::Next();
        }
        // Stored rows are selected once, from the pass's first NCC to the file's highest NCC (or
        // the pass's last when the file gives none), and kept in mStored for all later passes.
        const int64_t first_ncc = static_cast<int64_t>(mPass.front().NCC);
        const int64_t last_ncc = static_cast<int64_t>(mFile->MaxNcc().value_or(mPass.back().NCC));
        mChain->AddSelect(
            "FS2_ILT",
            "SELECT ncc, ordem_coleta, nc, rep FROM " + Table() +
                " WHERE (id_genotipagem=:id) AND (ncc BETWEEN :ncci AND :nccf) ORDER BY ncc, ordem_coleta",
            [this, first_ncc, last_ncc](TXSQL& s) {
                s.ParamInteger("id", Project.Id);
                s.ParamInteger("ncci", first_ncc);
                s.ParamInteger("nccf", last_ncc);
            },
            [this](TXSQL& rows) {
                // Filled only by the first pass's select; later passes search this same list.
                mStored.clear();
                mStored.reserve(static_cast<size_t>(rows.RecordCount()));
                for (int i = 0; i < rows.RecordCount(); ++i) {
                    TInfo_Trat t;
                    t.NCC = rows.FieldValueAt(i, "ncc").AsDouble();
                    t.NC = rows.FieldValueAt(i, "nc").AsDouble();
                    t.REP = OptInt(rows.FieldValueAt(i, "rep"));
                    t.ORDEM_COLETA = OptInt(rows.FieldValueAt(i, "ordem_coleta"));
                    mStored.push_back(t);
                }
                // The merge walks both lists by NCC, which the engine compares as numbers too.
                std::stable_sort(mStored.begin(), mStored.end(),
                                 [](const TInfo_Trat& a, const TInfo_Trat& b) { return a.NCC < b.NCC; });
                MergePass();
                return TXChainStep::Next();
            });
        return TXChainStep::Next();
    });
}

// The pass against the stored treatments of its own range: X/U/I, the commands, then the next pass.
void TXGenotipagemTransf::MergePass() {
    // Binary searches on the sorted mStored take the stored rows from the pass's first to its last
    // NCC inclusive. For example, a pass with NCCs 101 to 110 takes stored rows 101 through 110,
    // including stored NCCs the file lacks.
    const auto from = std::lower_bound(mStored.begin(), mStored.end(), mPass.front().NCC,
                                       [](const TInfo_Trat& t, double ncc) { return t.NCC < ncc; });
    const auto to = std::upper_bound(from, mStored.end(), mPass.back().NCC,
                                     [](double ncc, const TInfo_Trat& t) { return ncc < t.NCC; });
    const std::vector<TInfo_Trat> stored(from, to);
    // MergeTratamentos consumes the pass and returns only rows to write, each marked 'I' for
    // insert or else updated; mPass is cleared after the move so it is empty again.
    const std::vector<TInfo_Trat> changes = MergeTratamentos(std::move(mPass), stored);
    mPass.clear();
    // The first pass with any change opens the transaction; a pass without changes queues no
    // commands.
    if (!changes.empty() && !mTransOpen) {
        mChain->AddStartTransaction();
        mTransOpen = true;
    }
    const std::string insert = "INSERT INTO " + Table() +
                               "       (id_genotipagem, ncc, ordem_coleta, nc, rep, linhagem, " +
                               "genealogia)        VALUES        (:id "
                               ",:ncc,:ordem_coleta,:nc,:rep,:linhagem,:genealogia) ";
    const std::string update = "UPDATE " + Table() +
                               "   SET ordem_coleta=:ordem_coleta, nc = :nc,        rep = :rep, "
                               "linhagem=:linhagem, genealogia=:genealogia  WHERE (id_genotipagem = "
                               ":id) AND (ncc = :ncc)";
    for (size_t i = 0; i < changes.size(); ++i) {
        const TInfo_Trat t = changes[i];
        // The last command of each pass gets a fixed name and the others carry their NCC, e.g.
        // "ITRAT.1234".
        const std::string name =
            i + 1 == changes.size() ? std::string("ITRAT.LAST") : "ITRAT." + NumberText(t.NCC);
        // The change is captured by value, since the changes vector dies when this method returns.
        mChain->AddCommand(name, t.Acao == 'I' ? insert : update, [this, t](TXSQL& s) {
            (t.Acao == 'I' ? Counters.Inserted : Counters.Updated) += 1;
            Progress();
            s.ParamInteger("id", Project.Id);
            // NCC and NC are held as doubles but bound as integers, so any fraction is truncated.
            s.ParamInteger("ncc", static_cast<int64_t>(t.NCC));
            s.ParamInteger("nc", static_cast<int64_t>(t.NC));
            ParamOpt(s, "rep", t.REP);
            ParamOpt(s, "ordem_coleta", t.ORDEM_COLETA);
            ParamOpt(s, "linhagem", t.LINHAGEM);
            ParamOpt(s, "genealogia", t.GENEALOGIA);
        });
    }
    // The next pass is queued behind this pass's commands.
    AddPass();
}

void TXGenotipagemTransf::AddStatusUpdate(int64_t status) {
    mChain->AddCommand("UPD.STATUS", "UPDATE genotipagem SET status = :status  WHERE id=:id ",
                       [this, status](TXSQL& s) {
                           s.ParamInteger("status", status);
                           s.ParamInteger("id", Project.Id);
                       });
}

// A project below status 1 moves to 2 when plates were already generated, else to 1; a higher
// status is kept. Project and StatusOut take mNewStatus only in the final action, after the
// commit.
void TXGenotipagemTransf::AddStatusStep() {
    const int64_t was = Project.Status;
    if (was < 1) {
        mNewStatus = Project.PlacaGerada > 0 ? 2 : 1;
        AddStatusUpdate(mNewStatus);
    }
    // A chipper project at status 0 also gets a lot 1 with a sub-lot 1, spanning relations 1 to
    // 999999999999.
    if (IsChipper() && was == 0) {
        TInfo_Lote lote;
        lote.Numero = 1;
        lote.Descricao = "LOTE CHIPPER";
        lote.RelaInicial = 1;
        lote.RelaFinal = 999999999999.0;
        TInfo_SLote sub;
        sub.Numero = 1;
        sub.Descricao = "SUB-LOTE CHIPPER";
        sub.QteTratamento = 999999999;
        lote.SubLotes[1] = sub;
        // not a row of the file: the counters keep telling of treatments only
        AddLotInserts({lote}, false);
    }
    mChain->AddCommit("COMMIT.TRANSF", "Gravando dados.");
    mChain->AddAction("fim", [this] {
        Project.Status = mNewStatus;
        StatusOut = mNewStatus;
        return TXChainStep::Stop(ceSuccess, "Dados Importados com Sucesso.\r\n" + Counters.Text());
    });
}

// From the last lot to the first, each new lot before its new sub-lots (from the last).
void TXGenotipagemTransf::AddLotInserts(const std::vector<TInfo_Lote>& lotes, bool count) {
    // Counts every sub-lot of all lots, so the very last insert queued is named islt.end, whatever
    // lot it belongs to.
    size_t remaining = 0;
    for (const TInfo_Lote& l : lotes)
        remaining += l.SubLotes.size();
    for (auto l = lotes.rbegin(); l != lotes.rend(); ++l) {
        const TInfo_Lote lote = *l;
        // Only lots marked 'I' get a lot row; sub-lot rows are inserted for every lot in the list.
        if (lote.Acao == 'I')
            mChain->AddCommand("ilt." + std::to_string(lote.Numero),
                               "INSERT INTO lote_plantio   ( id_genotipagem, id_lote, nome, rela_inicial, "
                               "rela_final)  VALUES   "
                               "(:id_genotipagem,:id_lote,:nome,:rela_inicial,:rela_final) ",
                               [this, lote](TXSQL& s) {
                                   s.ParamInteger("id_genotipagem", Project.Id);
                                   s.ParamInteger("id_lote", lote.Numero);
                                   s.ParamString("nome", lote.Descricao);
                                   // The relation bounds are doubles bound as integers by
                                   // truncation.
                                   s.ParamInteger("rela_inicial", static_cast<int64_t>(lote.RelaInicial));
                                   s.ParamInteger("rela_final", static_cast<int64_t>(lote.RelaFinal));
                               });
        for (auto s = lote.SubLotes.rbegin(); s != lote.SubLotes.rend(); ++s) {
            const TInfo_SLote sub = s->second;
            const std::string name =
                --remaining == 0 ? std::string("islt.end")
                                 : "islt." + std::to_string(lote.Numero) + "." + std::to_string(sub.Numero);
            mChain->AddCommand(
                name,
                "INSERT INTO slote_plantio   ( id_genotipagem, id_lote, id_slote, nome, "
                "qte_tratamento)  VALUES   (:id_genotipagem,:id_lote,:id_slote,:nome,:qte_tratamento) ",
                [this, lote, sub, count](TXSQL& q) {
                    // Count is false for the chipper default lot, so only lots from the file move
                    // the counters.
                    if (count) {
                        ++Counters.Inserted;
                        Progress();
                    }
                    q.ParamInteger("id_genotipagem", Project.Id);
                    q.ParamInteger("id_lote", lote.Numero);
                    q.ParamInteger("id_slote", sub.Numero);
                    q.ParamString("nome", sub.Descricao);
                    q.ParamInteger("qte_tratamento", sub.QteTratamento);
                });
        }
    }
}

// ---- deletion

bool TXGenotipagemTransf::Delete() {
    // Deletion removes either the treatments, resetting the status to 0, or the lots and sub-lots.
    // A chipper treatment deletion removes both. Everything happens in one transaction after the
    // status reread.
    mChain->ClearSteps();
    AddStatusReread();
    mChain->AddStartTransaction();
    auto id = [this](TXSQL& s) { s.ParamInteger("id", Project.Id); };
    const bool tratamentos = EffectiveInfo() == tiTratamento;
    if (tratamentos) {
        mChain->AddCommand("f3.del.trat", "DELETE FROM " + Table() + " WHERE id_genotipagem = :id", id,
                           "Excluindo Tratamento");
        AddStatusUpdate(0);
    }
    if (!tratamentos || IsChipper()) {
        // Sub-lots are deleted before the lots they belong to.
        mChain->AddCommand("f3.del.slote", "DELETE FROM SLOTE_PLANTIO  WHERE id_genotipagem = :id", id,
                           "Excluindo SubLote");
        mChain->AddCommand("f3.del.lote", "DELETE FROM LOTE_PLANTIO  WHERE id_genotipagem = :id", id,
                           "Excluindo Lote");
    }
    mChain->AddCommit("f3.commit", "Gravando dados.");
    // Only a treatment deletion changes the status the screen keeps.
    mChain->AddAction("fim", [this, tratamentos] {
        if (tratamentos) {
            Project.Status = 0;
            mNewStatus = 0;
            StatusOut = 0;
        }
        return TXChainStep::Stop(ceSuccess, U("Dados excluídos com Sucesso."));
    });
    Begin();
    return true;
}

// ---- export and the model file

bool TXGenotipagemTransf::Export(const std::string& fileName) {
    const bool tratamentos = EffectiveInfo() == tiTratamento;
    mFile = std::make_unique<TXTransfFile>(tratamentos ? mdkTratamento : mdkLote);
    // No status reread is queued: the export is a single select whose handler writes the whole
    // file.
    mChain->ClearSteps();
    // the export only reads the project
    mChain->TakeSemaphore = false;
    // NCC comes back as text and is turned into a number with ParseNumber below.
    const std::string sql =
        tratamentos
            ? "SELECT Cast(t.ncc as Varchar(18)) as NCC, t.nc, t.rep, t.ordem_coleta, t.linhagem, "
              "t.genealogia FROM tratamento t  WHERE t.id_genotipagem=:id ORDER BY t.ordem_coleta, t.ncc "
            : "SELECT l.id_lote as lote, l.nome as descricao_lote, l.rela_inicial, l.rela_final , "
              "sl.id_slote as sublote, sl.nome as descricao_sublote, sl.qte_tratamento FROM lote_plantio l "
              "LEFT OUTER JOIN slote_plantio sl ON (l.id_genotipagem=sl.id_genotipagem AND "
              "l.id_lote=sl.id_lote) WHERE l.id_genotipagem=:id ORDER BY l.id_lote, sl.id_slote ";
    mChain->AddSelect(
        "EXPO.INFO", sql, [this](TXSQL& s) { s.ParamInteger("id", Project.Id); },
        [this, tratamentos, fileName](TXSQL& rows) {
            const int total = rows.RecordCount();
            if (total == 0)
                return TXChainStep::Stop(ceRefused, U("Não há dados de ") +
                                                        (tratamentos ? "[TRATAMENTO]" : "[LOTE]") +
                                                        " a serem exportados.");
            if (OnWait)
                OnWait("Exportando dados");
            // The file is created only after the select returned rows, so an empty result leaves
            // no file behind.
            if (!mFile->BeginExport(fileName))
                return TXChainStep::Stop(ceRefused); // the file layer showed why
            for (int i = 0; i < total; ++i) {
                // The records line is refreshed every hundred rows and at the last; 250 rows
                // report at 1, 101, 201 and 250.
                if (OnRecords && (i % 100 == 0 || i + 1 == total))
                    OnRecords("Registros: (" + std::to_string(i + 1) + ") / (" + std::to_string(total) + ")");
                std::string rowName;
                try {
                    if (tratamentos) {
                        rowName = rows.FieldValueAt(i, "ncc").AsString();
                        TInfo_Trat t;
                        // an empty id is 0; one that is no number stops the export, never writes 0
                        const auto ncc =
                            rowName.empty() ? std::optional<double>(0) : TXTransfFile::ParseNumber(rowName);
                        if (!ncc)
                            throw std::runtime_error(U("valor inválido"));
                        t.NCC = *ncc;
                        t.NC = rows.FieldValueAt(i, "nc").AsDouble();
                        t.REP = OptInt(rows.FieldValueAt(i, "rep"));
                        t.ORDEM_COLETA = OptInt(rows.FieldValueAt(i, "ordem_coleta"));
                        const TXVariant& lin = rows.FieldValueAt(i, "linhagem");
                        const TXVariant& gen = rows.FieldValueAt(i, "genealogia");
                        if (!lin.IsEmptyOrNull())
                            t.LINHAGEM = lin.AsString();
                        if (!gen.IsEmptyOrNull())
                            t.GENEALOGIA = gen.AsString();
                        mFile->WriteTratamento(t);
                    } else {
                        TInfo_Lote l;
                        l.Numero = rows.FieldValueAt(i, "lote").AsInt64();
                        const TXVariant& sub = rows.FieldValueAt(i, "sublote");
                        // rowName is built before the null check, so the error names the lot even
                        // for a row without a sub-lot.
                        rowName = std::to_string(l.Numero) + " / " + sub.AsString();
                        if (sub.IsEmptyOrNull())
                            throw std::runtime_error("Lote sem Sublote.");
                        l.Descricao = rows.FieldValueAt(i, "descricao_lote").AsString();
                        l.RelaInicial = rows.FieldValueAt(i, "rela_inicial").AsDouble();
                        l.RelaFinal = rows.FieldValueAt(i, "rela_final").AsDouble();
                        TInfo_SLote s;
                        s.Numero = sub.AsInt64();
                        s.Descricao = rows.FieldValueAt(i, "descricao_sublote").AsString();
                        s.QteTratamento = rows.FieldValueAt(i, "qte_tratamento").AsInt64();
                        mFile->WriteLote(l, s);
                    }
                } catch (const std::exception& e) {
                    // Any row failure drops the partial file and stops the run with the row's id
                    // and the reason.
                    mFile->Abort();
                    return TXChainStep::Stop(ceFailed, std::string("Erro ao salvar registro ") +
                                                           (tratamentos ? "(NCC): " : "(Lote/Sublote): ") +
                                                           rowName + "\r\n" + "Erro : " + e.what());
                }
            }
            // A failing finish ends as refused without a message of its own, like a failing
            // BeginExport.
            if (!mFile->Finish())
                return TXChainStep::Stop(ceRefused);
            return TXChainStep::Stop(ceSuccess, "Dados Exportados com sucesso.");
        },
        U("Solicitação DB."));
    // The wait panel opens before the chain starts; the select's handler moves it to the export
    // stage.
    if (OnWait)
        OnWait("Exportar Dados");
    mChain->Start(Project.Id);
    return true;
}

// Runs at once and starts no chain, so there is no semaphore, no status check and no end handler.
bool TXGenotipagemTransf::Generate(const std::string& fileName) {
    const bool tratamentos = EffectiveInfo() == tiTratamento;
    if (OnWait)
        OnWait("Criando BD Access");
    const bool ok = TXTransfFile::CreateModel(tratamentos ? mdkTratamento : mdkLote, fileName);
    if (OnWait)
        OnWait({});
    // Success is shown here; a failure returns false without a message from this method.
    if (ok)
        ShowInfo((tratamentos ? "Banco de dados Modelo criado com sucesso.\r\nArquivo: "
                              : "Banco de dados Modelo riado com sucesso.\r\nArquivo: ") +
                 Utf8ToCp1252(fileName));
    return ok;
}
