/*
 * Runs the collection-plate operations of a genotyping project as project chain steps. Gerar
 * copies the template's plates in rounds, one transaction each. For Manual projects it then plants
 * every treatment in one lot and fills the treatment wells. Excluir deletes the plates, plus the
 * planting rows for Manual projects, and steps the status back. Both first reread the stored
 * status and plate total and stop if they differ from the screen's values. CheckOperation and
 * CheckLabBatches turn an operation, collection type and status into a refusal or a question.
 * ExportSQL and ExportParams pick the query behind the printable maps.
 */
#include "genotyping/plates/UXGenotipagemGabarito.h"

#include "foundation/UCp1252.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

namespace gabarito {

// The constant columns give each project row info, operacao, htmfile, last_ncc and print_rep with
// starting values, since the table does not supply them.
const char* const kSQLProjeto =
    "SELECT id, projeto_codigo, sequencia_inicial, tipo_coleta, status, 0 as info, 0 as operacao, NULL as "
    "htmfile , 0 as last_ncc, total_placa, id_gabarito, 0 as print_rep FROM genotipagem WHERE id=:id";
const char* const kSQLLoteLab =
    "SELECT COUNT(1) as n_lotelab   FROM lote_lab  WHERE id_genotipagem = :id_genotipagem";
const char* const kSQLTratamentoT =
    "SELECT count(1) as qte_t FROM gabarito_item WHERE id_gabarito = :id_gabarito AND amostra = :amostra";
// Gives one row per well of the project's plates together with its template item, matched by plate
// and well. The outer join leaves nc and rep null when no treatment has the well's ncc. Ordering
// by plate id, then row and column, keeps each plate's wells together.
const char* const kSQLExpoManual =
    "SELECT gp.nome as PLACA_DNA, gpp.placa, gpp.poco, gpp.ncc, gi.linha, gi.coluna, gi.amostra, "
    "gi.info_controle, gi.seq_coleta, trat.nc, trat.rep FROM (((genotip_placa gp INNER JOIN "
    "genotip_placa_poco gpp         ON (gp.id_genotipagem=gpp.id_genotipagem) and "
    "(gp.id_placa=gpp.id_placa))      LEFT OUTER JOIN tratamento trat         ON (gpp.ncc= trat.ncc) AND "
    "(gpp.id_genotipagem=trat.id_genotipagem))      INNER JOIN gabarito_item gi         ON (gi.id_gabarito "
    "= :id_gabarito) AND (gi.placa=gpp.placa) AND (gi.poco=gpp.poco))  WHERE gp.id_genotipagem "
    "=:id_genotipagem ORDER BY gp.id_placa, gi.linha, gi.coluna";
// The blank map covers every template item under the fixed name 'RELACIONAL' with ncc -1. The
// item's seq_coleta is used as NC and rep is 1, so each cell shows its collection order.
const char* const kSQLExpoModelo =
    "SELECT 'RELACIONAL' as PLACA_DNA, gi.placa, gi.poco, -1 as ncc, gi.linha, gi.coluna, gi.amostra, "
    "gi.info_controle, gi.seq_coleta, gi.seq_coleta as NC, 1 AS rep  FROM gabarito_item gi WHERE "
    "gi.id_gabarito = :id_gabarito ORDER BY gi.placa, gi.linha, gi.coluna";

const std::string kSemPocosTratamento =
    Utf8ToCp1252("O Modelo de Gabarito do projeto não tem poços de tratamento.");
const std::string kLoteExistente =
    Utf8ToCp1252("O Projeto já tem lotes de plantio.\r\nNão é possível gerar a coleta manual das placas.");

namespace {

// The outer join still returns a row for a project with no plates, with null plate bounds. A
// missing project returns no row at all.
const char* const kSQLStatusDb =
    "SELECT g.status, g.total_placa, min(pl.id_placa) as placa_min, max(pl.id_placa) as placa_max FROM "
    "genotipagem g LEFT OUTER JOIN genotip_placa pl ON (g.id = pl.id_genotipagem)  WHERE g.id = :id "
    "GROUP BY g.status, g.total_placa";
// The outer join still returns the project row when the template has no items, with the item
// columns null. Rows come ordered by plate, then by collection order.
const char* const kSQLCfgGabarito =
    "SELECT g.id, g.id_gabarito, g.digito_placa , gbi.placa, gbi.seq_coleta, gbi.linha, gbi.coluna, "
    "gbi.poco, gbi.amostra, gbi.info_controle FROM genotipagem g LEFT OUTER JOIN gabarito_item gbi ON "
    "(g.id_gabarito = gbi.id_gabarito) WHERE g.id = :id ORDER BY  gbi.placa, gbi.seq_coleta";
const char* const kSQLQtePlaca =
    "SELECT count(1) as qte_placa  FROM genotip_placa WHERE id_genotipagem = :id";
const char* const kSQLQteTrat =
    "SELECT count(1) as qte_tratamento FROM tratamento WHERE id_genotipagem = :id";
const char* const kSQLQteLote = "SELECT count(1) as qte_lote FROM lote_plantio WHERE id_genotipagem = :id";
const char* const kSQLInsPlaca =
    "INSERT INTO genotip_placa   ( id_genotipagem, id_placa, nome, status)   VALUES "
    "  (:id_genotipagem,:id_placa,:nome,:status) ";
const char* const kSQLInsPoco =
    "INSERT INTO genotip_placa_poco   ( id_genotipagem, id_placa, placa, poco, status_poco)   VALUES   "
    "(:id_genotipagem,:id_placa,:placa,:poco,:status_poco) ";
const char* const kSQLInfoTratm =
    "SELECT ncc, ordem_coleta FROM tratamento WHERE id_genotipagem = :id ORDER BY ordem_coleta, ncc";
// Treatment wells come ordered by plate id, then collection order. Relate pairs them in this order
// with the treatments from kSQLInfoTratm.
const char* const kSQLInfoColm =
    "SELECT gpp.id_placa, gpp.placa, gpp.poco, gi.seq_coleta  FROM genotip_placa_poco gpp inner join "
    "gabarito_item gi    ON (gpp.placa=gi.placa and gpp.poco = gi.poco and gi.id_gabarito = :id_gabarito) "
    "WHERE  (gpp.id_genotipagem =:id)   AND (gi.amostra =:amostra) ORDER BY gpp.id_placa, gi.seq_coleta";
const char* const kSQLInsLote =
    "INSERT INTO lote_plantio   ( id_genotipagem, id_lote, nome, rela_inicial, rela_final)  VALUES   "
    "(:id_genotipagem,:id_lote,:nome,:rela_inicial,:rela_final) ";
const char* const kSQLInsSlote =
    "INSERT INTO slote_plantio   ( id_genotipagem, id_lote, id_slote, nome, qte_tratamento)  VALUES   "
    "(:id_genotipagem,:id_lote,:id_slote,:nome,:qte_tratamento) ";
const char* const kSQLInsPlantio =
    "INSERT INTO plantio     ( id_genotipagem, id_lote, id_slote, ncc, origem_plantio, nc_plantio, "
    "data_plantio, user_plantio )  VALUES     (:id_genotipagem,:id_lote,:id_slote,:ncc,:origem_plantio,"
    ":nc_plantio,:data_plantio,:user_plantio ) ";
const char* const kSQLUpdColeta =
    "UPDATE genotip_placa_poco SET     ncc =:ncc,     data_coleta =:data_coleta,     user_coleta "
    "=:user_coleta,     origem_plantio=:origem_plantio,     origem_coleta=:origem_coleta,     id_lote "
    "=:id_lote,     id_slote=:id_slote  WHERE     ((id_genotipagem = :id_genotipagem)     AND (id_placa = "
    ":id_placa)     AND (poco = :poco)) ";
const char* const kSQLUpdPlacaSt =
    "UPDATE genotip_placa     SET      status = :status  WHERE (id_genotipagem = :id_genotipagem) ";
const char* const kSQLDelPoco = "DELETE FROM genotip_placa_poco  WHERE ( id_genotipagem = :id ) ";
const char* const kSQLDelPlaca = "DELETE FROM genotip_placa  WHERE ( id_genotipagem = :id ) ";
const char* const kSQLDelPlantio = "DELETE FROM plantio  WHERE ( id_genotipagem = :id ) ";
const char* const kSQLDelSlote = "DELETE FROM slote_plantio  WHERE ( id_genotipagem = :id ) ";
const char* const kSQLDelLote = "DELETE FROM lote_plantio  WHERE ( id_genotipagem = :id ) ";

// A null or empty value reads as 0, so a missing count or status compares as 0.
int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

// Returns 0 when the query gave no rows.
int64_t First(const TXSQL& rows, const char* column) {
    return rows.RecordCount() > 0 ? Int(rows.FieldValueAt(0, column)) : 0;
}

std::string Question(const char* verb) {
    return Utf8ToCp1252(std::string("Confirma a ") + verb + " dos dados da Placa de Coleta?");
}

TCheck Refuse(const char* utf8) {
    return {Utf8ToCp1252(utf8), {}, false};
}

} // namespace

// Generating always asks for confirmation on non-Manual projects. A Manual project asks only at
// status 1, is refused at 0 (no treatments), and is refused at any other status (already
// generated).
TCheck CheckOperation(int operacao, const std::string& tipoColeta, int64_t status) {
    const bool manual = tipoColeta == "M";
    switch (operacao) {
    case opGerar:
        if (!manual || status == 1)
            return {{}, Question("geração"), false};
        if (status == 0)
            return Refuse("Importe os tratamentos antes de gerar os dados da placa de coleta.");
        return Refuse("Os dados da placa de coleta já foram gerados.");
    case opExcluir:
        if (!manual) {
            // A non-Manual project at status 4 or above is refused; any lower status asks for
            // confirmation.
            if (status >= 4)
                return Refuse(
                    "Já foi importado plantio/coleta/Amostragem Chipper para este projeto.\r\nNão é "
                    "possivel excluir os dados da placa.");
            return {{}, Question("exclusão"), false};
        }
        // For Manual projects: 2 to 4 ask for confirmation, 5 returns no texts with the flag set,
        // above 5 is refused, and 0, 1 or below means there is nothing to delete.
        if (status >= 2 && status <= 4)
            return {{}, Question("exclusão"), false};
        if (status == 5)
            return {{}, {}, true};
        if (status > 5)
            return Refuse(
                "O Projeto já tem resultado recebido.\r\nNão pode ser excluído os dados da placa de "
                "coleta.");
        return Refuse("Não há dados da placa de coleta para ser excluído.");
    // Every other operation code exports. It needs at least status 2, when the plates exist, and
    // then asks for confirmation.
    default:
        if (status < 2)
            return Refuse("Deve-se gerar os dados das placas de coleta antes de exportar os gabaritos.");
        return {{}, Utf8ToCp1252("Confirma a geração do arquivo para a impressão dos gabaritos?"), false};
    }
}

// A single lab batch is enough to refuse the deletion.
TCheck CheckLabBatches(int64_t batches) {
    if (batches > 0)
        return Refuse(
            "O Projeto já tem lote de envio para o Laboratório.\r\nNão pode ser excluído os dados da "
            "placa de coleta.");
    return {{}, Question("exclusão"), false};
}

const char* TXGenotipagemGabarito::ExportSQL() const {
    return Projeto.Manual() ? kSQLExpoManual : kSQLExpoModelo;
}

void TXGenotipagemGabarito::ExportParams(TXSQL& sql) const {
    sql.ParamInteger("id_gabarito", Projeto.IdGabarito);
    // Only the Manual query has :id_genotipagem, so the project id is bound only for it.
    if (Projeto.Manual())
        sql.ParamInteger("id_genotipagem", Projeto.Id);
}

// Does nothing when no callback is set.
void TXGenotipagemGabarito::Wait(int line, const std::string& text) const {
    if (OnWait)
        OnWait(line, text);
}

// Both options and the display of rollback errors are switched off before each run, then the chain
// starts with the project id.
void TXGenotipagemGabarito::Start(TXProjectChain& chain) {
    chain.FirstOption = false;
    chain.SecondOption = false;
    chain.ShowRollbackErrors = false;
    chain.Start(Projeto.Id);
}

// Another session that changed the status or the plate total since the screen loaded them (or deleted
// the project) stops the operation.
void TXGenotipagemGabarito::AddStatusRead(TXProjectChain& chain) {
    chain.AddSelect(
        "f1.status.db", kSQLStatusDb, [this](TXSQL& sql) { sql.ParamInteger("id", Projeto.Id); },
        [this](TXSQL& rows) {
            // No row means the project is gone, which counts as changed.
            bool same = rows.RecordCount() > 0;
            if (same) {
                const TXVariant total = rows.FieldValueAt(0, "total_placa");
                // A null total becomes nullopt, so it matches a screen whose total is also unset.
                // A stored 0 would not match.
                const std::optional<int64_t> stored =
                    total.IsEmptyOrNull() ? std::nullopt : std::optional<int64_t>(total.AsInt64());
                same = Int(rows.FieldValueAt(0, "status")) == Projeto.Status && stored == Projeto.TotalPlaca;
            }
            if (same)
                return TXChainStep::Next();
            return TXChainStep::Stop(ceStatusChanged,
                                     Utf8ToCp1252("Outra sessão atualizou os dados do Projeto."));
        });
}

// Returns false and leaves the chain alone while a run is in progress. Otherwise it resets the
// counters, the template and the treatments, queues the checks, and starts the run.
bool TXGenotipagemGabarito::Gerar(TXProjectChain& chain) {
    if (chain.Running())
        return false;
    chain.ClearSteps();
    mInfo = {};
    mInfo.Inicial = Projeto.SequenciaInicial;
    mGabarito.Clear();
    mGabarito.IdGenotipagem = Projeto.Id;
    mGabarito.ProjetoCodigo = Projeto.ProjetoCodigo;
    mTrat = {};
    AddStatusRead(chain);
    chain.AddSelect(
        "cfg.gabarito", kSQLCfgGabarito,
        [this](TXSQL& sql) {
            Wait(1, "Carregando Modelo Gabarito");
            sql.ParamInteger("id", Projeto.Id);
        },
        [this](TXSQL& rows) {
            // For Manual projects, the treatment-well test below also protects the division by
            // Tratamentos() in qte.trat.
            mGabarito.Load(rows);
            // A template without wells would never reach the plates required.
            if (mGabarito.Placas().empty() || (Projeto.Manual() && mGabarito.Tratamentos() == 0))
                return TXChainStep::Stop(ceRefused, kSemPocosTratamento);
            return TXChainStep::Next();
        });
    chain.AddSelect(
        "qte.pl.gerada", kSQLQtePlaca, [this](TXSQL& sql) { sql.ParamInteger("id", Projeto.Id); },
        [this](TXSQL& rows) {
            // Plates already in the project; the next round's plate ids continue after them.
            mInfo.Geradas = First(rows, "qte_placa");
            return TXChainStep::Next();
        });
    // These checks run in queue order, after the template is loaded, so Tratamentos() is known in
    // qte.trat.
    if (Projeto.Manual()) {
        // The manual planting is lot 1: lots imported into the project would clash with it.
        chain.AddSelect(
            "qte.lote", kSQLQteLote, [this](TXSQL& sql) { sql.ParamInteger("id", Projeto.Id); },
            [](TXSQL& rows) {
                return First(rows, "qte_lote") > 0 ? TXChainStep::Stop(ceRefused, kLoteExistente)
                                                   : TXChainStep::Next();
            });
        chain.AddSelect(
            "qte.trat", kSQLQteTrat, [this](TXSQL& sql) { sql.ParamInteger("id", Projeto.Id); },
            [this](TXSQL& rows) {
                const int64_t tratamentos = First(rows, "qte_tratamento");
                if (tratamentos == 0)
                    return TXChainStep::Stop(
                        ceRefused,
                        Utf8ToCp1252("Importe os tratamentos antes de gerar os dados da placa de coleta."));
                const int64_t t = mGabarito.Tratamentos();
                // Ceiling division: 200 treatments over 88 treatment wells give 2 with 24 left
                // over, so Requeridas is 3.
                mInfo.Requeridas = tratamentos / t + (tratamentos % t ? 1 : 0);
                return TXChainStep::Next();
            });
    } else {
        chain.AddAction("qte.placa", [this] {
            // A missing total reads as 0, and since Geradas is never below 0 the run is refused.
            mInfo.Requeridas = Projeto.TotalPlaca.value_or(0);
            if (mInfo.Geradas >= mInfo.Requeridas)
                return TXChainStep::Stop(ceRefused,
                                         Utf8ToCp1252("Todas as placas do projeto já foram geradas."));
            return TXChainStep::Next();
        });
    }
    // The first round is queued as an action so that it is built only when reached, after the
    // counts above have been read.
    chain.AddAction("placas", [this, &chain] { return NextRound(chain); });
    Start(chain);
    return true;
}

// One round copies every plate of the template (one transaction); the next round is added after it,
// so each plate's commit comes before the next plate starts.
TXChainStep TXGenotipagemGabarito::NextRound(TXProjectChain& chain) {
    // Each round queues itself again after its commit. With Requeridas 4 and two template plates,
    // rounds start at Geradas 0 and 2, and at 4 the run moves on to finishing.
    if (mInfo.Geradas < mInfo.Requeridas) {
        AddRound(chain);
        chain.AddAction("placas", [this, &chain] { return NextRound(chain); });
        return TXChainStep::Next();
    }
    const std::string ok = Utf8ToCp1252("Placas de Coleta gerado com sucesso.");
    // Manual projects go on to the placement, which ends at status 5. Other projects below status
    // 2 get status 2 in a new transaction; at 2 or above the run ends without writing the status.
    if (Projeto.Manual())
        AddPlacement(chain);
    else if (Projeto.Status < 2)
        AddStatusUpdate(chain, 2, ok, true);
    else
        return TXChainStep::Stop(ceSuccess, ok);
    return TXChainStep::Next();
}

void TXGenotipagemGabarito::AddRound(TXProjectChain& chain) {
    // This round's plate ids run consecutively from mInfo.Proxima(), one per template plate in
    // template order.
    const int64_t offset = mInfo.Proxima();
    // The text is built at queue time, so it shows the count from before this round.
    const std::string progress =
        "Gerando Placa: " + std::to_string(mInfo.Geradas) + " / " + std::to_string(mInfo.Requeridas);
    chain.AddStartTransaction();
    const std::vector<TPlaca>& placas = mGabarito.Placas();
    for (size_t k = 0; k < placas.size(); ++k) {
        const int64_t idPlaca = offset + static_cast<int64_t>(k);
        const std::string nome = mGabarito.NomePlaca(idPlaca);
        chain.AddCommand("iplaca." + std::to_string(k), kSQLInsPlaca,
                         [this, idPlaca, nome, progress, k](TXSQL& sql) {
                             // The first plate's command records the round's starting id in
                             // mGabarito.Offset and reports progress when it runs, not when it is
                             // queued.
                             if (k == 0) {
                                 mGabarito.Offset = idPlaca;
                                 Wait(1, progress);
                             }
                             sql.ParamInteger("id_genotipagem", Projeto.Id);
                             sql.ParamInteger("id_placa", idPlaca);
                             sql.ParamString("nome", nome);
                             sql.ParamInteger("status", 0);
                         });
        const std::vector<TPoco>& pocos = placas[k].Pocos();
        for (size_t i = 0; i < pocos.size(); ++i) {
            const std::string name = i + 1 == pocos.size()
                                         ? "ipcf." + std::to_string(k)
                                         : "ipc." + std::to_string(k) + "." + std::to_string(i);
            const int placa = placas[k].Placa;
            const std::string poco = pocos[i].Poco;
            chain.AddCommand(name, kSQLInsPoco, [this, idPlaca, placa, poco, i](TXSQL& sql) {
                Wait(2, Utf8ToCp1252("Criando poço: ") + std::to_string(i + 1));
                sql.ParamInteger("id_genotipagem", Projeto.Id);
                sql.ParamInteger("id_placa", idPlaca);
                sql.ParamInteger("placa", placa);
                sql.ParamString("poco", poco);
                sql.ParamInteger("status_poco", 0);
            });
        }
    }
    // One commit covers every plate and well of the round. Geradas grows only in the step after
    // it.
    chain.AddCommit("COMMIT.PLACA");
    const int64_t round = static_cast<int64_t>(placas.size());
    chain.AddAction("placa.ok", [this, round] {
        mInfo.Geradas += round;
        return TXChainStep::Next();
    });
}

void TXGenotipagemGabarito::AddPlacement(TXProjectChain& chain) {
    chain.AddSelect(
        "info.tratm", kSQLInfoTratm,
        [this](TXSQL& sql) {
            Wait(1, "Solicitando lista de Tratamentos.");
            sql.ParamInteger("id", Projeto.Id);
        },
        [this](TXSQL& rows) {
            Wait(1, "Realizando Plantio Manual.");
            // Treatments come in ordem_coleta, then ncc order, which fixes the order they are
            // paired in.
            mTrat.Load(rows);
            return TXChainStep::Next();
        });
    chain.AddSelect(
        "info.colm", kSQLInfoColm,
        [this](TXSQL& sql) {
            Wait(1, "Solicitando lista de Placas.");
            sql.ParamInteger("id_gabarito", Projeto.IdGabarito);
            sql.ParamInteger("id", Projeto.Id);
            sql.ParamString("amostra", "T");
        },
        [this, &chain](TXSQL& rows) {
            Wait(1, "Relacionando Trat x Poco.");
            // The writes are queued from inside this step because their number depends on the
            // treatments and wells just read. Queued here, they run after this step.
            mTrat.Relate(rows);
            AddPlacementWrites(chain);
            return TXChainStep::Next();
        });
}

// The planting lot, the plantings, the collected wells and the statuses: one transaction.
void TXGenotipagemGabarito::AddPlacementWrites(TXProjectChain& chain) {
    // Taken once, so every planting and collection row carries the same timestamp text.
    mAgora = NowText();
    const auto& trats = mTrat.Tratamentos();
    const std::string count = std::to_string(trats.size());
    chain.AddStartTransaction();
    chain.AddCommand("ins.ltm", kSQLInsLote, [this](TXSQL& sql) {
        Wait(1, "Gravando Lotes de Plantio.");
        sql.ParamInteger("id_genotipagem", Projeto.Id);
        sql.ParamInteger("id_lote", TTrat_Manual::kIdLote);
        sql.ParamString("nome", TTrat_Manual::kNomeLote);
        sql.ParamInteger("rela_inicial", mTrat.NccMin());
        sql.ParamInteger("rela_final", mTrat.NccMax());
    });
    chain.AddCommand("ins.sltm", kSQLInsSlote, [this](TXSQL& sql) {
        Wait(1, "Gravando Sub-Lotes de Plantio.");
        sql.ParamInteger("id_genotipagem", Projeto.Id);
        sql.ParamInteger("id_lote", TTrat_Manual::kIdLote);
        sql.ParamInteger("id_slote", TTrat_Manual::kIdSlote);
        sql.ParamString("nome", TTrat_Manual::kNomeLote);
        sql.ParamInteger("qte_tratamento", static_cast<int64_t>(mTrat.Tratamentos().size()));
    });
    // Every treatment gets a planting row, whether it was placed or not.
    for (size_t i = 0; i < trats.size(); ++i) {
        const int64_t ncc = trats[i].Ncc;
        chain.AddCommand("ins_plantio." + std::to_string(i), kSQLInsPlantio,
                         [this, i, ncc, count](TXSQL& sql) {
                             if (i == 0)
                                 Wait(1, "Coleta Manual");
                             Wait(2, " Gerando Plantio Manual (" + std::to_string(i + 1) + "/" + count + ")");
                             sql.ParamInteger("id_genotipagem", Projeto.Id);
                             sql.ParamInteger("id_lote", TTrat_Manual::kIdLote);
                             sql.ParamInteger("id_slote", TTrat_Manual::kIdSlote);
                             sql.ParamInteger("ncc", ncc);
                             sql.ParamString("origem_plantio", TTrat_Manual::kOrigem);
                             sql.ParamInteger("nc_plantio", ncc);
                             sql.ParamString("data_plantio", mAgora);
                             sql.ParamInteger("user_plantio", UserId);
                         });
    }
    // Only placed treatments update a well. A treatment beyond the last treatment well is planted
    // but not collected.
    for (size_t i = 0; i < trats.size(); ++i) {
        if (!trats[i].Colocado)
            continue;
        // The lambda gets its own copy of the treatment, so it does not read mTrat when it runs.
        const TTratamento t = trats[i];
        chain.AddCommand("upd_col." + std::to_string(i), kSQLUpdColeta, [this, i, t, count](TXSQL& sql) {
            if (i == 0)
                Wait(1, "Iniciando Coleta.");
            Wait(2, "Gerando Coleta Manual(" + std::to_string(i + 1) + "/" + count + ")");
            sql.ParamInteger("ncc", t.Ncc);
            sql.ParamString("data_coleta", mAgora);
            sql.ParamInteger("user_coleta", UserId);
            sql.ParamString("origem_plantio", TTrat_Manual::kOrigem);
            sql.ParamString("origem_coleta", TTrat_Manual::kOrigem);
            sql.ParamInteger("id_lote", TTrat_Manual::kIdLote);
            sql.ParamInteger("id_slote", TTrat_Manual::kIdSlote);
            sql.ParamInteger("id_genotipagem", Projeto.Id);
            sql.ParamInteger("id_placa", t.IdPlaca);
            sql.ParamString("poco", t.Poco);
        });
    }
    // Sets status 2 on every plate of the project at once.
    chain.AddCommand("upd.placa.st", kSQLUpdPlacaSt, [this](TXSQL& sql) {
        sql.ParamInteger("status", 2);
        sql.ParamInteger("id_genotipagem", Projeto.Id);
    });
    // Runs in the transaction opened above, so the lot, plantings, collections and both statuses
    // commit together.
    AddStatusUpdate(chain, 5, Utf8ToCp1252("Placas de Coleta gerado com sucesso."), false);
}

// Runs in the open transaction (or starts one) and commits it; the screen then holds the
// status and plate total it wrote.
void TXGenotipagemGabarito::AddStatusUpdate(TXProjectChain& chain, int64_t status, const std::string& message,
                                            bool startTransaction) {
    const bool manual = Projeto.Manual();
    // Only status 5 stores a total (the required count). Any other status written for a Manual
    // project sets total_placa to 0, and non-Manual projects never write it.
    const int64_t total = status == 5 ? mInfo.Requeridas : 0;
    if (startTransaction)
        chain.AddStartTransaction();
    chain.AddCommand("upd.status",
                     std::string("UPDATE genotipagem SET status =:status") +
                         (manual ? " , total_placa = :total_placa " : "") + " WHERE id =:id ",
                     [this, status, total, manual](TXSQL& sql) {
                         sql.ParamInteger("status", status);
                         if (manual)
                             sql.ParamInteger("total_placa", total);
                         sql.ParamInteger("id", Projeto.Id);
                     });
    chain.AddCommit("commit.status");
    // After the commit, the screen takes the written values, so the next status read compares
    // against them.
    chain.AddAction("status.ok", [this, status, total, manual, message] {
        Projeto.Status = status;
        if (manual)
            Projeto.TotalPlaca = total;
        return TXChainStep::Stop(ceSuccess, message);
    });
}

// Like Gerar, returns false while a run is in progress. All deletions and the status update share
// one transaction, committed by AddStatusUpdate.
bool TXGenotipagemGabarito::Excluir(TXProjectChain& chain) {
    if (chain.Running())
        return false;
    chain.ClearSteps();
    AddStatusRead(chain);
    const bool manual = Projeto.Manual();
    const auto byId = [this](TXSQL& sql) { sql.ParamInteger("id", Projeto.Id); };
    chain.AddStartTransaction();
    // Wells are deleted before their plates. For Manual projects the planting rows follow, from
    // plantio through sub-lots to lots.
    chain.AddCommand("del.pl.pc", kSQLDelPoco, byId);
    chain.AddCommand("del.pl", kSQLDelPlaca, byId);
    if (manual) {
        chain.AddCommand("del.plantio", kSQLDelPlantio, byId);
        chain.AddCommand("del.slote", kSQLDelSlote, byId);
        chain.AddCommand("del.lote", kSQLDelLote, byId);
    }
    // Status 1 means "treatments loaded": a project still at 0 stays there.
    AddStatusUpdate(chain, Projeto.Status == 0 ? 0 : 1,
                    Utf8ToCp1252("Placas de Coleta excluído com sucesso."), false);
    Start(chain);
    return true;
}

} // namespace gabarito
