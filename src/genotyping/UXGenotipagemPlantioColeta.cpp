/*
 * Moves a genotyping project's planting and collection data between the database and a field file,
 * in both directions, as a chain of steps run by TXProjectChain. Run picks export or import from
 * the operation; Info (ciPlantio or collection) then picks which data. Export and Import only
 * queue the first steps, and Begin starts the chain. Import steps queue more steps as they run: a
 * planting pass queues one check per row, a check may queue an insert, and each plate queues the
 * next plate, until an end step commits and raises the project status. All writes share one
 * transaction, opened the first time it is needed by OpenTransaction. The chain's OnEnd closes the
 * file, clears the transaction flag and the stored wells, and reports collected wells that had no
 * related planting.
 */
#include "genotyping/UXGenotipagemPlantioColeta.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXCampoFile.h"
#include "exchange/UXMDBValue.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

#include <filesystem>

namespace {

// Converts a UTF-8 literal to Windows-1252 text. Literals already written with \x escapes are
// passed without it.
std::string U(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// Errors are absorbed through ec, so a path that cannot be checked counts as not existing: import
// then refuses it, and export goes ahead.
bool FileExists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

// Counted(3, 250) gives "(3) / (250)", which is appended to a progress prefix.
std::string Counted(int n, int total) {
    return "(" + std::to_string(n) + ") / (" + std::to_string(total) + ")";
}

// Text forces a string even from a number. Float and Integer keep an empty or null value as Null
// rather than turning it into 0.
TXVariant Text(const TXVariant& v) {
    return TXVariant::FromString(v.AsString());
}

TXVariant Float(const TXVariant& v) {
    return v.IsEmptyOrNull() ? TXVariant::Null() : TXVariant::FromDouble(v.AsDouble());
}

TXVariant Integer(const TXVariant& v) {
    return v.IsEmptyOrNull() ? TXVariant::Null() : TXVariant::FromInt64(v.AsInt64());
}

// An absent value binds SQL NULL rather than 0.
void ParamOpt(TXSQL& s, const char* name, const std::optional<int64_t>& v) {
    if (v)
        s.ParamInteger(name, *v);
    else
        s.ParamInteger(name, TXVariant::Null());
}

// Shared by the planting export and the collection export, with its values built by PlantioValues.
const char* const kInsertPlantio =
    "INSERT INTO Plantio     ( id_slote, nc_plantio, ncc, id_user, data_plantio, "
    "origem_plantio )   VALUES      (:id_slote,:nc_plantio,:ncc,:id_user,"
    ":data_plantio,:origem_plantio )";

// A planting row of the database as the field file holds it.
std::vector<std::pair<std::string, TXVariant>> PlantioValues(TXSQL& rows, int i) {
    // Maps the database's user_plantio to the file's id_user. data_plantio and origem_plantio are
    // passed as read, without conversion.
    return {{"id_slote", Integer(rows.FieldValueAt(i, "id_slote"))},
            {"nc_plantio", Float(rows.FieldValueAt(i, "nc_plantio"))},
            {"ncc", Float(rows.FieldValueAt(i, "ncc"))},
            {"id_user", Integer(rows.FieldValueAt(i, "user_plantio"))},
            {"data_plantio", rows.FieldValueAt(i, "data_plantio")},
            {"origem_plantio", rows.FieldValueAt(i, "origem_plantio")}};
}

} // namespace

// The chain's callbacks are routed to this object's own OnEnable, OnWait and OnEnd, and the file's
// waits go the same way, so the screen listens to one source.
TXGenotipagemPlantioColeta::TXGenotipagemPlantioColeta(TXSQLSessionGUI& session)
    : mSession(session), mFile(std::make_unique<TXCampoFile>()),
      mChain(std::make_unique<TXProjectChain>(session)) {
    mChain->FirstOption = false; // (0, 0)
    mChain->SecondOption = false;
    mChain->OnEnable = [this](bool on) {
        if (OnEnable)
            OnEnable(on);
    };
    mChain->OnWait = [this](const std::string& stage) { Wait(stage); };
    mFile->OnWait = [this](const std::string& stage) { Wait(stage); };
    mChain->OnEnd = [this](const TXChainResult& r) {
        // the field file is closed by every ending (an unfinished export removed), and the next run
        // starts clean
        mFile->Abort();
        mTransOpen = false;
        mStored.clear();
        // wells the crew collected that nothing relates (a key planted twice, a planting after the
        // export) are not imported; the user is told how many
        if (r.End == ceSuccess && mUnrelated > 0)
            ShowInfo(
                U("Há ") + std::to_string(mUnrelated) +
                U(" poço(s) coletado(s) sem plantio relacionado no banco de dados; não foram importados."));
        mUnrelated = 0;
        if (OnEnd)
            OnEnd(r);
    };
}

// Destroys the chain before the file whatever the member order, since the chain's steps and OnEnd
// reach mFile.
TXGenotipagemPlantioColeta::~TXGenotipagemPlantioColeta() {
    mChain.reset();
    mFile.reset();
}

bool TXGenotipagemPlantioColeta::Running() const {
    return mChain->Running();
}

// An empty stage, as sent after the import file is opened, is forwarded too.
void TXGenotipagemPlantioColeta::Wait(const std::string& stage) {
    if (OnWait)
        OnWait(stage);
}

void TXGenotipagemPlantioColeta::Progress(const std::string& line) {
    if (OnProgress)
        OnProgress(line);
}

// Adds a start-transaction step at the chain's current end, at most once per run. The first write
// of an import opens it, and the end steps clear mTransOpen after their commit, so the next run
// opens its own.
void TXGenotipagemPlantioColeta::OpenTransaction() {
    if (mTransOpen)
        return;
    mChain->AddStartTransaction();
    mTransOpen = true;
}

// Returns false, queueing nothing, while a chain is running or when no file name is given.
// Otherwise the result is that of Export or Import.
bool TXGenotipagemPlantioColeta::Run(int operacao, const std::string& fileName) {
    if (Running())
        return false;
    if (fileName.empty()) {
        ShowWarning("Informe o nome do banco de dados.");
        return false;
    }
    // Kept for the export steps, which create the file only later, once the database has shown
    // there is something to write.
    mFileName = fileName;
    return operacao == coExportar ? Export(fileName) : Import(fileName);
}

// Resets the counters used to name steps (mChecked, mWells) and seeds StatusOut with the current
// status. The import end steps raise StatusOut to 4 or 5.
void TXGenotipagemPlantioColeta::Begin() {
    mTransOpen = false;
    mChecked = 0;
    mWells = 0;
    StatusOut = Project.Status;
    mChain->Start(Project.Id);
}

// ---- import

bool TXGenotipagemPlantioColeta::Import(const std::string& fileName) {
    if (!FileExists(fileName)) {
        ShowWarning(U("Banco de dados informado não encontrado."));
        return false;
    }
    // CheckContent matches the file against IdLote, Info and the project. If the open or the check
    // fails, nothing is queued and false is returned; Wait({}) is sent either way.
    const bool ok = mFile->OpenForImport(fileName) && mFile->CheckContent(IdLote, Info, Project.Id);
    Wait({});
    if (!ok)
        return false;
    // Clears what an earlier import left, because the steps fill Plantio or Coleta as they run.
    Plantio.Clear();
    Coleta.Clear();
    mTransOpen = false;
    mChain->ClearSteps();
    // A planting import queues only the configuration read, which then queues the first pass. A
    // collection import queues the configuration read and the plate list, and the plate list then
    // queues the first plate.
    if (Info == ciPlantio) {
        mChain->AddAction(
            "ip.cfg",
            [this] {
                try {
                    // A read failure ends the run with the file layer's generic access message,
                    // not with the exception text.
                    mFile->ReadConfig(ciPlantio, Plantio.Maquina, Plantio.IdLote, Plantio.Transf.Rows);
                } catch (const std::exception&) {
                    return TXChainStep::Stop(ceFailed, TXCampoFile::AccessError());
                }
                // Cleared before the first pass. These fields live in Plantio, which every
                // ReadPlantioPass call receives.
                Plantio.LastKey = 0;
                Plantio.LastNcc = 0;
                Plantio.Started = false;
                AddPlantioPass();
                return TXChainStep::Next();
            },
            U("Lendo Configuração do MDB."));
    } else {
        mChain->AddAction(
            "ic.cfg",
            [this] {
                try {
                    mFile->ReadConfig(ciColeta, Coleta.Maquina, Coleta.IdLote, Coleta.Rows);
                    // The transfer rows start as a copy of the configuration rows.
                    Coleta.Transf.Rows = Coleta.Rows;
                } catch (const std::exception&) {
                    return TXChainStep::Stop(ceFailed, TXCampoFile::AccessError());
                }
                return TXChainStep::Next();
            },
            U("Lendo Configuração do MDB."));
        mChain->AddAction(
            "ic.placas",
            [this] {
                try {
                    mFile->ReadPlacas(Coleta);
                    // Counted here but reported only by OnEnd, and only when the run ends in
                    // success.
                    mUnrelated = mFile->CountUnrelated();
                } catch (const std::exception&) {
                    return TXChainStep::Stop(ceFailed, TXCampoFile::AccessError());
                }
                // With no plates, AddPlaca(0) queues the end steps at once.
                AddPlaca(0);
                return TXChainStep::Next();
            },
            U("Carregando a Relação das Placas a Importar do MDB."));
    }
    Begin();
    return true;
}

// Each pass reads the next batch of planting rows into Plantio. An empty batch queues the end
// steps; otherwise one check is queued per row, and the last check queues another pass. The chain
// therefore alternates read, checks, read, until a read comes back empty.
void TXGenotipagemPlantioColeta::AddPlantioPass() {
    mChain->AddAction(
        "ip.pass",
        [this] {
            try {
                mFile->ReadPlantioPass(Plantio);
            } catch (const std::exception& e) {
                // Unlike the configuration read, this shows the exception's own text.
                return TXChainStep::Stop(ceFailed, e.what());
            }
            if (Plantio.Count() == 0)
                AddPlantioEnd();
            else
                AddPlantioCheck(0);
            return TXChainStep::Next();
        },
        U("Importando Dados de Plantio do MDB."));
}

// mChecked numbers the step names, so each check and its insert have distinct names within a run,
// e.g. chk_pl.1, imp_pl.1, chk_pl.2.
void TXGenotipagemPlantioColeta::AddPlantioCheck(int index) {
    const TPlantio& row = Plantio.Item(index);
    const std::string n = std::to_string(++mChecked);
    // A row marked Excluido is looked up in plantio_exc by date and machine. A live row is looked
    // up in plantio by number, or by sub-lot, ncc and machine.
    const bool exc = row.Excluido();
    // By the relation key and by the tables' own keys, so that a row the database cannot take again is
    // passed over instead of failing the whole file on every try.
    const std::string sql =
        exc ? "SELECT nc_plantio, ncc FROM plantio_exc WHERE (id_genotipagem = :id_genotipagem)  AND "
              "(data_plantio = :data_plantio) AND (origem_plantio_exc = :origem_plantio_exc)"
            : "SELECT NC_PLANTIO, NCC, USER_PLANTIO, DATA_PLANTIO, ORIGEM_PLANTIO FROM PLANTIO WHERE "
              "(id_genotipagem = :id_genotipagem)  AND (id_lote = :id_lote) AND ((nc_plantio = :nc_plantio) "
              "OR "
              "((id_slote = :id_slote) AND (ncc = :ncc) AND (origem_plantio = :origem_plantio)))";
    mChain->AddSelect(
        "chk_pl." + n, sql,
        [this, index, exc](TXSQL& s) {
            const TPlantio& r = Plantio.Item(index);
            s.ParamInteger("id_genotipagem", Project.Id);
            // The deleted-row query has no lot, number or sub-lot parameters, so it returns after
            // binding its three.
            if (exc) {
                s.ParamString("data_plantio", r.DATA_PLANTIO);
                s.ParamString("origem_plantio_exc", Plantio.Maquina);
                return;
            }
            s.ParamInteger("id_lote", Plantio.IdLote);
            // NC_PLANTIO and NCC are bound as integers; the cast from double drops any fractional
            // part.
            s.ParamInteger("nc_plantio", static_cast<int64_t>(r.NC_PLANTIO));
            s.ParamInteger("id_slote", r.ID_SLOTE);
            s.ParamInteger("ncc", static_cast<int64_t>(r.NCC));
            s.ParamString("origem_plantio", Plantio.Maquina);
        },
        [this, index, exc, n](TXSQL& rows) {
            const TPlantio& r = Plantio.Item(index);
            // Every checked row counts as a pass, whether it is inserted or not.
            ++Plantio.Transf.Passes;
            std::vector<TPlantioGravado> found;
            for (int i = 0; i < rows.RecordCount(); ++i)
                found.push_back({rows.FieldValueAt(i, "ncc").AsDouble(), 0});
            if (TImp_Plantio::MustInsert(r, found)) {
                // The transaction step is queued before the first insert, so it runs ahead of that
                // insert in the chain.
                OpenTransaction();
                const std::string insert =
                    exc ? "INSERT INTO plantio_exc    ( id_genotipagem, id_lote, id_slote, ncc, nc_plantio, "
                          "data_plantio, user_plantio,      origem_plantio_exc, data_plantio_exc, "
                          "user_plantio_exc)  VALUES    (:id_genotipagem,:id_lote,:id_slote,:ncc,:nc_plantio,"
                          ":data_plantio,:user_plantio,     :origem_plantio_exc,:data_plantio_exc,"
                          ":user_plantio_exc)"
                        : "INSERT INTO plantio    ( id_genotipagem, id_lote, id_slote, ncc, origem_plantio, "
                          "nc_plantio, data_plantio, user_plantio)  VALUES    (:id_genotipagem,:id_lote,"
                          ":id_slote,:ncc,:origem_plantio,:nc_plantio,:data_plantio,:user_plantio)";
                // Inserted is counted when the insert step binds its parameters, not when it is
                // queued.
                mChain->AddCommand("imp_pl." + n, insert, [this, index, exc](TXSQL& s) {
                    const TPlantio& p = Plantio.Item(index);
                    ++Plantio.Transf.Inserted;
                    Progress("Registros: " + Plantio.Transf.Text());
                    s.ParamInteger("id_genotipagem", Project.Id);
                    s.ParamInteger("id_lote", Plantio.IdLote);
                    s.ParamInteger("id_slote", p.ID_SLOTE);
                    s.ParamInteger("ncc", static_cast<int64_t>(p.NCC));
                    s.ParamInteger("nc_plantio", static_cast<int64_t>(p.NC_PLANTIO));
                    s.ParamString("data_plantio", p.DATA_PLANTIO);
                    s.ParamInteger("user_plantio", p.ID_USER);
                    if (exc) {
                        // The cast takes a row marked Excluido to be a TPlantioExc. An absent
                        // deletion date binds an empty string, and an absent deletion user binds
                        // NULL.
                        const auto& e = static_cast<const TPlantioExc&>(p);
                        s.ParamString("origem_plantio_exc", Plantio.Maquina);
                        s.ParamString("data_plantio_exc", e.DATA_PLANTIO_EXC.value_or(""));
                        ParamOpt(s, "user_plantio_exc", e.USER_PLANTIO_EXC);
                    } else {
                        s.ParamString("origem_plantio", Plantio.Maquina);
                    }
                });
            } else {
                ++Plantio.Transf.Discarded;
            }
            Progress("Registros: " + Plantio.Transf.Text());
            // The next check is queued behind the possible insert, so checks and inserts run in
            // row order.
            if (index + 1 < Plantio.Count())
                AddPlantioCheck(index + 1);
            else
                AddPlantioPass();
            return TXChainStep::Next();
        });
}

// Called from a pass step, after every queued insert has run, so Inserted is final here. With
// nothing written, no transaction was opened; the run ends in success with the already-imported
// message and no commit.
void TXGenotipagemPlantioColeta::AddPlantioEnd() {
    const TTransf& t = Plantio.Transf;
    if (t.Inserted + t.Updated == 0) {
        mChain->AddAction("ip.fim", [] {
            return TXChainStep::Stop(ceSuccess,
                                     "Todos os plantios j\xe1 FORAM importados.\r\nBanco de dados j\xe1 "
                                     "importado anteriormente.");
        });
        return;
    }
    // Raises the project to status 4 only if it is below that, inside the same transaction as the
    // inserts, then commits.
    mChain->AddCommand("upd.cfg.ip",
                       "UPDATE genotipagem SET status = 4  WHERE (status < 4)   AND (id = :id_genotipagem)",
                       [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Project.Id); });
    mChain->AddCommit("ip.commit");
    mChain->AddAction("ip.fim", [this] {
        const TTransf& c = Plantio.Transf;
        mTransOpen = false;
        // The in-memory status follows the same rule, max(status, 4): a project already at 5 stays
        // at 5.
        Project.Status = std::max<int64_t>(Project.Status, 4);
        StatusOut = Project.Status;
        return TXChainStep::Stop(ceSuccess,
                                 U("Importação dos dados finalizado com sucesso.\r\n Plantios "
                                   "Importados: ") +
                                     std::to_string(c.Inserted) + "\r\n" +
                                     " Plantios Atualizados: " + std::to_string(c.Updated) + "\r\n" +
                                     " Plantios Ignorados(atualizados): " + std::to_string(c.Discarded));
    });
}

// Each plate gets three steps: read the wells stored for it, read its highest status_poco, then
// read the file's wells and queue one insert or update per well. That last step queues the next
// plate, and past the last plate it queues the end steps.
void TXGenotipagemPlantioColeta::AddPlaca(int index) {
    if (index >= Coleta.Count()) {
        AddColetaEnd();
        return;
    }
    const campo::TPlaca& placa = Coleta.Placa(index);
    const int64_t idPlaca = placa.IdPlaca;
    const std::string i = std::to_string(index + 1);
    const std::string count = std::to_string(Coleta.Count());
    // Loads only wells not yet collected or collected by this machine, ordered by well.
    mChain->AddSelect(
        "INFO_PLACA." + i,
        "SELECT gpp.placa, gpp.poco, gpp.ncc, gpp.origem_plantio, gpp.data_coleta, gpp.user_coleta, "
        "gpp.origem_coleta, gpp.id_slote, gpp.id_lote, gpp.status_poco FROM genotip_placa_poco gpp  WHERE "
        "(gpp.id_genotipagem = :id_genotipagem) AND (gpp.id_placa = :id_placa)  AND ((gpp.origem_coleta IS "
        "NULL) "
        "OR (gpp.origem_coleta = :origem_coleta)) ORDER BY gpp.poco",
        [this, idPlaca](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_placa", idPlaca);
            s.ParamString("origem_coleta", Coleta.Maquina);
        },
        [this](TXSQL& rows) {
            // mStored is shared by the plate steps: filled here, used by the next step's Decide,
            // and refilled for the next plate.
            mStored.clear();
            for (int r = 0; r < rows.RecordCount(); ++r) {
                campo::TPocoGravado g;
                g.Poco = rows.FieldValueAt(r, "poco").AsString();
                const TXVariant& ncc = rows.FieldValueAt(r, "ncc");
                // A null ncc leaves the stored well's NCC at its default.
                if (!ncc.IsEmptyOrNull())
                    g.NCC = ncc.AsDouble();
                g.DataColeta = rows.FieldValueAt(r, "data_coleta").AsString();
                g.StatusPoco = rows.FieldValueAt(r, "status_poco").AsInt64();
                mStored.push_back(std::move(g));
            }
            return TXChainStep::Next();
        },
        "Placas a Importar [" + std::to_string(idPlaca) + "] (" + i + " / " + count + ").");
    mChain->AddSelect(
        "qte.rep",
        "SELECT MAX(gpp.status_poco) as max_rep   FROM genotip_placa_poco gpp  WHERE (gpp.id_genotipagem = "
        ":id_genotipagem)    AND (gpp.id_placa = :id_placa) ",
        [this, idPlaca](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_placa", idPlaca);
        },
        [this](TXSQL& rows) {
            // No row counts as 0.
            mMaxRep = rows.RecordCount() ? rows.FieldValueAt(0, "max_rep").AsInt64() : 0;
            return TXChainStep::Next();
        });
    mChain->AddAction(
        "ic.placa." + i,
        [this, index] {
            campo::TPlaca& p = Coleta.Placa(index);
            try {
                // Decide weighs the file's wells against mStored, mMaxRep, the lot and the
                // machine. Afterwards p lists the wells to write and p.Discarded counts those
                // dropped; a failure becomes the generic access message.
                p.Decide(mFile->ReadPocos(p.IdPlaca), mStored, mMaxRep, Coleta.IdLote, Coleta.Maquina);
            } catch (const std::exception&) {
                return TXChainStep::Stop(ceFailed, TXCampoFile::AccessError());
            }
            Coleta.Transf.Discarded += p.Discarded;
            // The transaction opens only when a plate has something to write, and ahead of its
            // first write step.
            if (p.Count() > 0)
                OpenTransaction();
            for (int w = 0; w < p.Count(); ++w) {
                // Copied by value into the command, which runs after this step returns.
                const campo::TPoco poco = p.Poco(w);
                const std::string n = std::to_string(++mWells);
                const std::string line =
                    U("Poço: (") + std::to_string(w + 1) + " / " + std::to_string(p.Count()) + ").";
                const std::string sql =
                    poco.Acao == 'U'
                        ? "UPDATE genotip_placa_poco SET    id_lote  = :id_lote,    id_slote = :id_slote,    "
                          "ncc      "
                          "= :ncc,    origem_plantio = :origem_plantio,    data_coleta = :data_coleta,    "
                          "user_coleta = :user_coleta,    origem_coleta = :origem_coleta,    status_poco = "
                          ":status_poco  WHERE (id_genotipagem = :id_genotipagem)    AND (id_placa = "
                          ":id_placa)    "
                          "AND (placa = :placa )    AND (poco = :poco)    AND (status_poco = :status_atual) "
                        : "INSERT INTO genotip_placa_poco    ( id_genotipagem, id_placa, placa, poco, "
                          "id_lote, "
                          "id_slote, ncc,      origem_plantio, data_coleta, user_coleta, origem_coleta, "
                          "status_poco)  VALUES    "
                          "(:id_genotipagem,:id_placa,:placa,:poco,:id_lote,:id_slote,"
                          ":ncc,     :origem_plantio,:data_coleta,:user_coleta,:origem_coleta,:status_poco) ";
                const int64_t idPlaca = p.IdPlaca;
                mChain->AddCommand("upd_poco." + n, sql, [this, poco, idPlaca, line](TXSQL& s) {
                    (poco.Acao == 'U' ? Coleta.Transf.Updated : Coleta.Transf.Inserted) += 1;
                    Progress(line);
                    s.ParamInteger("id_genotipagem", Project.Id);
                    s.ParamInteger("id_placa", idPlaca);
                    s.ParamInteger("placa", poco.Placa);
                    s.ParamString("poco", poco.Poco);
                    s.ParamInteger("id_lote", poco.IdLote);
                    s.ParamInteger("id_slote", poco.IdSlote);
                    s.ParamInteger("ncc", static_cast<int64_t>(poco.NCC));
                    s.ParamString("origem_plantio", poco.OrigemPlantio);
                    s.ParamString("data_coleta", poco.DataColeta);
                    ParamOpt(s, "user_coleta", poco.UserColeta);
                    s.ParamString("origem_coleta", poco.OrigemColeta);
                    s.ParamInteger("status_poco", poco.NovoStatusPoco());
                    if (poco.Acao == 'U')
                        s.ParamInteger("status_atual", poco.StatusPoco);
                });
            }
            // The next plate's steps are queued behind this plate's writes.
            AddPlaca(index + 1);
            return TXChainStep::Next();
        },
        U("Importação da Placa Coletada (") + i + "/" + count + ").");
}

// When Coleta.Written() is 0, the run ends in success without touching the database. Otherwise the
// plates' new statuses are derived from two queries and written, the project is raised to 5, and
// the transaction is committed.
void TXGenotipagemPlantioColeta::AddColetaEnd() {
    if (Coleta.Written() == 0) {
        mChain->AddAction("ic.fim", [] {
            return TXChainStep::Stop(ceSuccess,
                                     "Todas as placas j\xe1 FORAM importadas.\r\nBanco de dados j\xe1 "
                                     "importado anteriormente.");
        });
        return;
    }
    // Counts the template wells with amostra "T" per plate number and hands these counts to
    // SetPocoUtil.
    mChain->AddSelect(
        "cfg_poco_util",
        "SELECT gbi.placa, COUNT(1) AS poco_util  FROM genotipagem g INNER JOIN gabarito_item gbi      ON "
        "(g.id_gabarito = gbi.id_gabarito) WHERE (g.id = :id_genotipagem) AND (gbi.amostra = :amostra) GROUP "
        "BY "
        "gbi.placa",
        [this](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamString("amostra", "T");
        },
        [this](TXSQL& rows) {
            std::vector<std::pair<int64_t, int64_t>> util;
            for (int r = 0; r < rows.RecordCount(); ++r)
                util.emplace_back(rows.FieldValueAt(r, "placa").AsInt64(),
                                  rows.FieldValueAt(r, "poco_util").AsInt64());
            Coleta.SetPocoUtil(util);
            return TXChainStep::Next();
        },
        U("Carregando Configuração da Placa"));
    // the plate ids went through the file reader as integers
    mChain->AddSelect(
        "ipl_pc",
        "SELECT gpp.id_placa, gpp.placa, gpp.origem_coleta, COUNT(1) AS poco_coletado FROM "
        "genotip_placa_poco gpp "
        " WHERE (gpp.id_genotipagem = :id_genotipagem)  AND (gpp.id_lote IS NOT NULL) AND (gpp.id_placa IN "
        "(" +
            Coleta.IdList() +
            ")) GROUP BY gpp.id_placa, gpp.placa, gpp.origem_coleta ORDER BY gpp.id_placa, gpp.placa, "
            "gpp.origem_coleta",
        [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Project.Id); },
        [this](TXSQL& rows) {
            // Collected-well counts per plate id, plate number and collecting machine, covering
            // only wells that have a lot. SetStatus runs before any status update below binds.
            std::vector<TPocoColetado> counts;
            for (int r = 0; r < rows.RecordCount(); ++r)
                counts.push_back({rows.FieldValueAt(r, "id_placa").AsInt64(),
                                  rows.FieldValueAt(r, "placa").AsInt64(),
                                  rows.FieldValueAt(r, "origem_coleta").AsString(),
                                  rows.FieldValueAt(r, "poco_coletado").AsInt64()});
            Coleta.SetStatus(counts);
            return TXChainStep::Next();
        },
        U("Carregando Placa x Poço coletado. "));
    for (int i = 0; i < Coleta.Count(); ++i) {
        const int64_t idPlaca = Coleta.Placa(i).IdPlaca;
        mChain->AddCommand(
            "upl_status." + std::to_string(i + 1),
            "UPDATE genotip_placa    SET status = :status  WHERE (id_genotipagem = :id_genotipagem)    AND "
            "(id_placa "
            "= :id_placa) ",
            [this, i, idPlaca](TXSQL& s) {
                // NovoStatus is read when the update runs, after both selects above have run.
                s.ParamInteger("status", Coleta.Placa(i).NovoStatus);
                s.ParamInteger("id_genotipagem", Project.Id);
                s.ParamInteger("id_placa", idPlaca);
            },
            "Atualizando status da Placa (" + std::to_string(i + 1) + " / " + std::to_string(Coleta.Count()) +
                ")");
    }
    // Status 5 is set only if the status is below 5, as the planting end does with 4.
    mChain->AddCommand(
        "upd.cfg.ic", "UPDATE genotipagem SET status = 5  WHERE (status < 5)   AND (id = :id_genotipagem)",
        [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Project.Id); },
        U("Atualizando status do Projeto."));
    mChain->AddCommit("ic.commit");
    mChain->AddAction("ic.fim", [this] {
        mTransOpen = false;
        Project.Status = std::max<int64_t>(Project.Status, 5);
        StatusOut = Project.Status;
        return TXChainStep::Stop(ceSuccess, U("Importação das placas finalizado com sucesso."));
    });
}

// ---- export

bool TXGenotipagemPlantioColeta::Export(const std::string& fileName) {
    // An existing file is refused, so an export never overwrites one. The new file is created only
    // by a later step.
    if (FileExists(fileName)) {
        ShowWarning(U("Banco de dados informado já existe."));
        return false;
    }
    mChain->ClearSteps();
    if (Info == ciPlantio)
        AddExportPlantio();
    else
        AddExportColeta();
    Begin();
    return true;
}

// Writes each row of a result to the field file through write. Progress is reported on the first
// row, every 100th row and the last, e.g. "(1) / (250)", "(101) / (250)", "(201) / (250)" and
// "(250) / (250)". Any exception aborts the file and stops the chain as failed, with the message,
// the failing row's name field and the exception text. An empty result writes nothing and goes on.
TXChainStep TXGenotipagemPlantioColeta::WriteRows(TXSQL& rows, const std::string& wait, const char* progress,
                                                  const char* nameField, const std::string& error,
                                                  const std::function<void(int row)>& write) {
    Wait(wait);
    const int total = rows.RecordCount();
    std::string name;
    try {
        for (int i = 0; i < total; ++i) {
            if (i % 100 == 0 || i + 1 == total)
                Progress(progress + Counted(i + 1, total));
            // Without a name field the error names no row.
            if (nameField)
                name = rows.FieldValueAt(i, nameField).AsString();
            write(i);
        }
    } catch (const std::exception& e) {
        mFile->Abort();
        return TXChainStep::Stop(ceFailed, error + name + "\r\n" + "Erro : " + e.what());
    }
    return TXChainStep::Next();
}

// Used by the collection export after its two counting checks, so no file is created when there is
// nothing to collect.
void TXGenotipagemPlantioColeta::AddCreateFile() {
    mChain->AddAction("criar.mdb", [this] {
        if (!mFile->BeginExport(mFileName))
            return TXChainStep::Stop(ceRefused); // the file layer showed why
        return TXChainStep::Next();
    });
}

// Writes, in order, the treatments with their plantings, the sub-lots, the users and the
// configuration. The file is created inside the first select's handler, and only when treatments
// exist.
void TXGenotipagemPlantioColeta::AddExportPlantio() {
    mChain->AddSelect(
        "LST.PLANTIO",
        "SELECT t.id_genotipagem, t.ncc, t.nc, t.rep, p.id_lote, p.id_slote, p.origem_plantio, p.nc_plantio, "
        "p.data_plantio, p.user_plantio FROM tratamento T LEFT OUTER JOIN plantio P ON ((t.ncc=p.ncc) AND "
        "(t.id_genotipagem = p.id_genotipagem)) WHERE (t.id_genotipagem = :id_genotipagem) AND "
        "((p.id_lote=:id_lote) OR (p.id_lote is null)) ORDER BY t.ncc",
        [this](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_lote", IdLote);
        },
        [this](TXSQL& rows) {
            const int total = rows.RecordCount();
            // No treatment ends the run as refused before any file is made.
            if (total == 0)
                return TXChainStep::Stop(ceRefused, U("Não há mais tratamento(s) a plantar."));
            if (!mFile->BeginExport(mFileName))
                return TXChainStep::Stop(ceRefused);
            return WriteRows(
                rows, "Exportando dados da Planta/Plantio", "Registros: ", "ncc",
                "Erro ao Exportar os dados das plantas/plantios : ", [this, &rows](int i) {
                    // Rows are ordered by ncc, so a treatment joined to several plantings gets its
                    // Planta row once, on its first row. E.g. ncc 5, 5, 6 writes Planta on rows 0
                    // and 2.
                    if (i == 0 || rows.FieldValueAt(i, "ncc") != rows.FieldValueAt(i - 1, "ncc"))
                        mFile->Write("INSERT INTO Planta     ( ncc, nc, rep )   VALUES      (:ncc,:nc,:rep )",
                                     {{"ncc", Float(rows.FieldValueAt(i, "ncc"))},
                                      {"nc", Float(rows.FieldValueAt(i, "nc"))},
                                      {"rep", Integer(rows.FieldValueAt(i, "rep"))}});
                    if (rows.FieldValueAt(i, "id_lote").AsInt64() != 0)
                        mFile->Write(kInsertPlantio, PlantioValues(rows, i));
                });
        },
        U("Solicitando os Tratamentos a Plantar."));
    mChain->AddSelect(
        "lst.slote",
        "SELECT id_slote, nome, qte_tratamento FROM slote_plantio WHERE (id_genotipagem = :id_genotipagem) "
        "AND "
        "(id_lote=:id_lote)",
        [this](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_lote", IdLote);
        },
        [this](TXSQL& rows) {
            // The sub-lot rows are written with the same error handling and progress as the
            // treatments.
            return WriteRows(rows, "Exportando Lote", "Registros: ", "id_slote",
                             "Erro ao Exportar os dados dos Lotes : ", [this, &rows](int i) {
                                 mFile->Write(
                                     "INSERT INTO Lote     ( id_slote, nome, qte_tratamento )   VALUES      "
                                     "(:id_slote,:nome,:qte_tratamento )",
                                     {{"id_slote", Integer(rows.FieldValueAt(i, "id_slote"))},
                                      {"nome", Text(rows.FieldValueAt(i, "nome"))},
                                      {"qte_tratamento", Integer(rows.FieldValueAt(i, "qte_tratamento"))}});
                             });
        });
    AddUsers();
    AddConfig("plantio");
}

// Two counting checks run first and refuse the run when the project has no plates or the lot has
// no planting left without a well. Only then is the file created, followed by the plate wells, the
// plantings, the users and the configuration.
void TXGenotipagemPlantioColeta::AddExportColeta() {
    mChain->AddSelect(
        "qte.placa",
        "SELECT COUNT(1) as qte_placa   FROM genotip_placa gp  WHERE (gp.id_genotipagem = :id_genotipagem) ",
        [this](TXSQL& s) { s.ParamInteger("id_genotipagem", Project.Id); },
        [](TXSQL& rows) {
            // No row and a zero count both refuse the run.
            if (rows.RecordCount() == 0 || rows.FieldValueAt(0, "qte_placa").AsInt64() == 0)
                return TXChainStep::Stop(ceRefused, U("Não há placas geradas para o projeto."));
            return TXChainStep::Next();
        });
    // Counts the lot's plantings that no well row matches by lot, ncc and machine. Zero refuses
    // the export.
    mChain->AddSelect(
        "qte.coletar",
        "SELECT count(1) AS qte_plantar FROM plantio pl LEFT OUTER JOIN genotip_placa_poco gpp              "
        "ON "
        "((pl.id_genotipagem = gpp.id_genotipagem) AND (pl.id_lote = gpp.id_lote)                   AND "
        "(pl.ncc = "
        "gpp.ncc) AND (pl.origem_plantio = gpp.origem_plantio))  WHERE ((pl.id_genotipagem = "
        ":id_genotipagem)    "
        "AND (pl.id_lote = :id_lote)   AND (gpp.ncc is null)) ",
        [this](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_lote", IdLote);
        },
        [](TXSQL& rows) {
            if (rows.RecordCount() == 0 || rows.FieldValueAt(0, "qte_plantar").AsInt64() == 0)
                return TXChainStep::Stop(ceRefused, U("Não há tratamentos a coletar nesse Lote."));
            return TXChainStep::Next();
        },
        "Analisando dados a Exportar.");
    AddCreateFile();
    // Takes the wells of plates with status 0, or of any plate holding a well of this lot, ordered
    // by plate and collection sequence. The project id is bound twice because the subquery uses
    // its own parameter name.
    mChain->AddSelect(
        "info.poco",
        "SELECT gbt.nlinha, gbt.ncoluna, gp.id_placa, gp.nome as codigo, gp.status, gpp.poco, gi.linha, "
        "gi.coluna, "
        "gi.seq_coleta, gi.amostra, gpp.ncc, gpp.user_coleta, gpp.data_coleta, gpp.origem_coleta, gpp.placa, "
        "gpp.status_poco, pl.nc_plantio FROM (((genotipagem g INNER JOIN gabarito gbt                ON "
        "(g.id_gabarito = gbt.id))             INNER JOIN genotip_placa gp                ON (g.id = "
        "gp.id_genotipagem))             INNER JOIN genotip_placa_poco gpp                ON "
        "((gp.id_genotipagem=gpp.id_genotipagem) AND (gp.id_placa = gpp.id_placa)))             INNER JOIN "
        "gabarito_item gi                ON ((g.id_gabarito = gi.id_gabarito) AND ( gpp.placa=gi.placa ) AND "
        "(gpp.poco = gi.poco))             LEFT OUTER JOIN plantio pl                ON ((g.id = "
        "pl.id_genotipagem) "
        "AND (gpp.id_lote=pl.id_lote) AND (gpp.id_slote=pl.id_slote)                     AND "
        "(gpp.origem_plantio=pl.origem_plantio) AND(gpp.ncc = pl.ncc)) WHERE (g.id=:id_genotipagem) AND "
        "((gp.status = :status) OR (gp.id_placa in (SELECT DISTINCT gp.id_placa   FROM genotip_placa gp "
        "INNER JOIN "
        "genotip_placa_poco gpp             ON ((gp.id_genotipagem=gpp.id_genotipagem) AND (gp.id_placa = "
        "gpp.id_placa))  WHERE (gp.id_genotipagem =:id_genot)    AND (gpp.id_lote = :id_lote)))) ORDER BY "
        "gp.id_placa, gi.seq_coleta",
        [this](TXSQL& s) {
            // Sent while the parameters are bound, before the long query runs.
            Progress("Aguarde Processo DEMORADO.");
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_genot", Project.Id);
            s.ParamInteger("status", 0);
            s.ParamInteger("id_lote", IdLote);
        },
        [this](TXSQL& rows) {
            return WriteRows(
                rows, U("Exportando Placa x Poço disponível."), "Registros Exportados: ", nullptr,
                "Erro ao Exportar os dados da coleta.", [this, &rows](int i) {
                    auto v = [&](const char* name) -> const TXVariant& { return rows.FieldValueAt(i, name); };
                    // Rows are ordered by id_placa, so each plate's Placa row is written once,
                    // before its first well.
                    if (i == 0 || v("id_placa") != rows.FieldValueAt(i - 1, "id_placa"))
                        mFile->Write("INSERT INTO Placa     ( id_placa, placa, codigo, tlinha, tcoluna )   "
                                     "VALUES      "
                                     "(:id_placa,:placa,:codigo,:tlinha,:tcoluna )",
                                     {{"id_placa", Integer(v("id_placa"))},
                                      {"placa", Integer(v("placa"))},
                                      {"codigo", Text(v("codigo"))},
                                      {"tlinha", Integer(v("nlinha"))},
                                      {"tcoluna", Integer(v("ncoluna"))}});
                    // amostra, nc_plantio and the collection fields go in as read. Only the ids,
                    // positions and counts go through Integer, and poco goes through Text.
                    mFile->Write(
                        "INSERT INTO Placa_Poco     ( id_placa, placa, poco, linha, coluna, seq_coleta, "
                        "amostra, nc_plantio, user_coleta, data_coleta, origem_coleta, status_poco )   "
                        "VALUES "
                        "     (:id_placa,:placa,:poco,:linha,:coluna,:seq_coleta,:amostra,:nc_plantio,"
                        ":user_coleta,:data_coleta,:origem_coleta,:status_poco )",
                        {{"id_placa", Integer(v("id_placa"))},
                         {"placa", Integer(v("placa"))},
                         {"poco", Text(v("poco"))},
                         {"linha", Integer(v("linha"))},
                         {"coluna", Integer(v("coluna"))},
                         {"seq_coleta", Integer(v("seq_coleta"))},
                         {"amostra", v("amostra")},
                         {"nc_plantio", v("nc_plantio")},
                         {"user_coleta", v("user_coleta")},
                         {"data_coleta", v("data_coleta")},
                         {"origem_coleta", v("origem_coleta")},
                         {"status_poco", Integer(v("status_poco"))}});
                });
        },
        U("Buscando Dados Placa x Poço a coletar."));
    // Exports the lot's plantings except those whose nc_plantio appears more than once in the lot.
    // E.g. numbers 10, 11, 11 export only 10.
    mChain->AddSelect(
        "LST.PLANTA",
        "SELECT p.id_lote, p.id_slote, p.origem_plantio, p.nc_plantio, p.data_plantio, p.user_plantio, p.ncc "
        "FROM "
        "plantio P  WHERE (p.id_genotipagem = :id_genotipagem)  AND (p.id_lote=:id_lote)  AND (p.nc_plantio "
        "not in "
        "(SELECT NC_PLANTIO   FROM PLANTIO  WHERE (ID_GENOTIPAGEM = :id_genotipagem_filtro)    AND (ID_LOTE "
        "= "
        ":id_lote_filtro)  GROUP BY NC_PLANTIO  HAVING (COUNT(1) > 1 )))",
        [this](TXSQL& s) {
            s.ParamInteger("id_genotipagem", Project.Id);
            s.ParamInteger("id_lote", IdLote);
            s.ParamInteger("id_genotipagem_filtro", Project.Id);
            s.ParamInteger("id_lote_filtro", IdLote);
        },
        [this](TXSQL& rows) {
            return WriteRows(rows, "Exportando dados do Plantio", "Registros: ", "ncc",
                             "Erro ao Exportar os dados do plantio : ", [this, &rows](int i) {
                                 mFile->Write(kInsertPlantio, PlantioValues(rows, i));
                             });
        },
        "Solicitando os Tratamentos Plantados.");
    AddUsers();
    AddConfig("coleta");
}

// Exports the people marked usuario_genot "S" who are linked to the project's crop and agreement,
// with their login code and stored password field.
void TXGenotipagemPlantioColeta::AddUsers() {
    mChain->AddSelect(
        "find.user",
        "SELECT p.id as id_user, p.nome, u.codigo, u.senha FROM ((pessoa p INNER JOIN usuario u ON "
        "(p.id=u.id))   "
        "         INNER JOIN convenioculturausuario ccu ON (p.id = ccu.id_pessoa)) WHERE (p.usuario_genot = "
        ":usuario_genot)    AND (ccu.id_cultura=:id_cultura)    AND (ccu.id_convenio=:id_convenio)",
        [this](TXSQL& s) {
            s.ParamString("usuario_genot", "S");
            s.ParamInteger("id_cultura", Project.IdCultura);
            s.ParamInteger("id_convenio", Project.IdConvenio);
        },
        [this](TXSQL& rows) {
            // the stored password field as it is
            return WriteRows(rows, U("Exportando Usuários"), "Registros: ", "id_user",
                             U("Erro ao Exportar os dados dos Usuários : "), [this, &rows](int i) {
                                 mFile->Write(
                                     "INSERT INTO Usua     ( id_user, nome, codigo, senha )   VALUES      "
                                     "(:id_user,:nome,:codigo,:senha )",
                                     {{"id_user", Integer(rows.FieldValueAt(i, "id_user"))},
                                      {"nome", Text(rows.FieldValueAt(i, "nome"))},
                                      {"codigo", Text(rows.FieldValueAt(i, "codigo"))},
                                      {"senha", Text(rows.FieldValueAt(i, "senha"))}});
                             });
        });
}

// The last step of both exports. It writes the single configuration row (id 1) from the lot, the
// Info kind, the project and the file-format constants, then finishes the file. Every path ends in
// Stop, so the chain ends here.
void TXGenotipagemPlantioColeta::AddConfig(const char* kind) {
    mChain->AddSelect(
        "find.lote",
        "SELECT id_lote, nome, rela_inicial, rela_final FROM lote_plantio WHERE (id_genotipagem=:id) AND ( "
        "id_lote=:id_lote)",
        [this](TXSQL& s) {
            s.ParamInteger("id", Project.Id);
            s.ParamInteger("id_lote", IdLote);
        },
        [this, kind](TXSQL& rows) {
            Wait(U("Exportando Configuração"));
            // The lot id is put in the detailed error shown to the user.
            const std::string failed = U("Erro ao Exportar os dados de Configuração : ") +
                                       std::to_string(IdLote) + "\r\n" + "Erro : ";
            try {
                // a lot deleted since the list was loaded gives no row: no file without its configuration
                if (rows.RecordCount() == 0)
                    throw std::runtime_error(U("Lote não encontrado."));
                mFile->Write(
                    "INSERT INTO Configuracao     ( id, rela_inicial, rela_final, id_lote, descricao_lote, "
                    "info_db, id_genotipagem, version_mdb, cb_ncc, cb_nc_plantio )   VALUES      "
                    "(:id,:rela_inicial,:rela_final,:id_lote,:descricao_lote,:info_db,:id_genotipagem,"
                    ":version_mdb,:cb_ncc,:cb_nc_plantio )",
                    {{"id", TXVariant::FromInt64(1)},
                     {"rela_inicial", Float(rows.FieldValueAt(0, "rela_inicial"))},
                     {"rela_final", Float(rows.FieldValueAt(0, "rela_final"))},
                     {"id_lote", Integer(rows.FieldValueAt(0, "id_lote"))},
                     {"descricao_lote", Text(rows.FieldValueAt(0, "nome"))},
                     {"info_db", TXVariant::FromInt64(Info)},
                     {"id_genotipagem", TXVariant::FromInt64(Project.Id)},
                     {"version_mdb", TXVariant::FromString(VERSION_MDB)},
                     {"cb_ncc", TXVariant::FromInt64(CB_NCC)},
                     {"cb_nc_plantio", TXVariant::FromInt64(CB_NC_PLANTIO)}});
            } catch (const std::exception& e) {
                // On failure the file is aborted and the detailed error is shown here; the chain
                // stops with a shorter message.
                mFile->Abort();
                ShowError(failed + e.what());
                return TXChainStep::Stop(ceFailed, "Erro ao importar os dados.");
            }
            // A failed Finish ends the run as refused, with no message of its own.
            if (!mFile->Finish())
                return TXChainStep::Stop(ceRefused);
            // kind fills the message, e.g. "Dados do coleta exportado com sucesso."
            return TXChainStep::Stop(ceSuccess,
                                     std::string("Dados do ") + kind + " exportado com sucesso." + "\r\n");
        });
}
