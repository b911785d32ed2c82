/*
 * Holds the laboratory batch screen's rules and SQL: which buttons and confirm states a batch's
 * status allows, which fields a save needs and which status it writes. It also holds the checks
 * made before a plate is added to or removed from a batch. CheckBatch and CheckPlate read the rows
 * of kSQLCheckBatch and kSQLCheckPlate and answer with a chain step, either Next or a refusing
 * Stop carrying the text to show. CheckBatch also tells, through statusMustChange, whether the
 * batch's status has to change with this plate.
 */
#include "genotyping/UXLoteLabRules.h"

#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

namespace {

// The cadOp codes CadState and StatusToWrite compare against. Consult (3), delete in
// StatusToWrite, and any unknown code take no branch: CadState returns the struct's defaults and
// StatusToWrite returns -1.
enum { opInsert = 1, opUpdate = 2, opConsult = 3, opDelete = 4 };

int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

} // namespace

const char* const TXLoteLabRules::kListSelect =
    "l.id_genotipagem, l.id_lote_lab, l.nome, l.dt_envio, l.status, "
    "l.id_usuario_envio, p.nome as codigo_resp_envio ";
const char* const TXLoteLabRules::kListFrom =
    " lote_lab l LEFT OUTER JOIN pessoa p      ON (l.id_usuario_envio = p.id) ";
const char* const TXLoteLabRules::kListWhere = "(l.id_genotipagem = :id_genotipagem)";
const char* const TXLoteLabRules::kListOrder = "l.nome";

// The plate count uses its own parameter, :id_lote_lab_placa, which must hold the same batch id as
// :id_lote_lab for the count to be this batch's.
const char* const TXLoteLabRules::kSQLRecord =
    "SELECT l.id_genotipagem, l.id_lote_lab, l.nome, l.dt_envio, l.id_usuario_envio, l.status,        p.nome "
    "as nome_usuario_envio, (SELECT count(1)   FROM genotip_placa gp  WHERE (gp.id_lote_lab "
    "=:id_lote_lab_placa) ) AS qte_placa   FROM (lote_lab l LEFT OUTER JOIN pessoa p           ON "
    "(l.id_usuario_envio = p.id))  WHERE (l.id_genotipagem = :id_genotipagem)    AND (l.id_lote_lab = "
    ":id_lote_lab)";
const char* const TXLoteLabRules::kSQLRecordStatus =
    "UPDATE lote_lab    SET status = :status  WHERE (id_lote_lab = :id_lote_lab) ";
const char* const TXLoteLabRules::kSQLPlates =
    "SELECT l.nome as nome_lote, l.id_genotipagem, l.id_lote_lab, gp.id_placa, gp.nome as placa, "
    "g.id_gabarito FROM (lote_lab l INNER JOIN genotip_placa gp       ON (l.id_lote_lab = gp.id_lote_lab))"
    "             INNER JOIN genotipagem g       ON (gp.id_genotipagem = g.id) WHERE (l.id_lote_lab = "
    ":id_lote_lab) ORDER BY gp.id_placa";
// Gives the one row CheckBatch reads; :id_lote_lab_qte is the count's own parameter and needs the
// same batch id as :id_lote_lab.
const char* const TXLoteLabRules::kSQLCheckBatch =
    "SELECT l.status, (SELECT count(1)   FROM genotip_placa  WHERE (id_lote_lab = :id_lote_lab_qte)) AS "
    "qte_placa FROM lote_lab l  WHERE (l.id_genotipagem = :id_genotipagem)  AND (l.id_lote_lab = "
    ":id_lote_lab)";
// Finds a plate by name within the genotyping. The left join still returns a plate that is in no
// batch, with null id_lote_lab and lote, which CheckPlate reads as unlinked.
const char* const TXLoteLabRules::kSQLCheckPlate =
    "SELECT gp.id_placa, gp.nome AS codigo_placa, gp.status, gp.id_lote_lab, l.nome AS lote FROM "
    "genotip_placa gp LEFT OUTER JOIN lote_lab l        ON (gp.id_lote_lab = l.id_lote_lab) WHERE "
    "(gp.id_genotipagem = :id_genotipagem)  AND (gp.nome = :codigo_placa)";
const char* const TXLoteLabRules::kSQLPlateAdd =
    "UPDATE genotip_placa    SET id_lote_lab = :id_lote_lab, status =:status  WHERE (id_genotipagem = "
    ":id_genotipagem)    AND (nome =:nome)";
const char* const TXLoteLabRules::kSQLPlateRemove =
    "UPDATE genotip_placa    SET id_lote_lab = null, status =:status  WHERE (id_genotipagem = "
    ":id_genotipagem)    AND (nome =:nome)";
const char* const TXLoteLabRules::kSQLBatchStatus =
    "UPDATE lote_lab    SET status = :status  WHERE id_lote_lab = :id_lote_lab";
// Counts the plate's wells that still have no NCC among the template positions whose amostra
// equals :amostra.
const char* const TXLoteLabRules::kSQLEmptyWells =
    "SELECT count(1) as poco_vazio FROM  ((genotipagem g INNER JOIN genotip_placa gp          ON (g.id = "
    "gp.id_genotipagem))        INNER JOIN genotip_placa_poco gpp          ON ((gp.id_genotipagem = "
    "gpp.id_genotipagem)              AND (gp.id_placa = gpp.id_placa)))        INNER JOIN gabarito_item gi "
    "          ON ((g.id_gabarito=gi.id_gabarito)                AND (gpp.placa = gi.placa)                "
    "AND (gpp.poco=gi.poco))  WHERE (gp.id_genotipagem = :id_genotipagem)    AND (gp.nome = :placa)    AND "
    "(gpp.ncc is null)    AND (gi.amostra = :amostra) ";

// With no selected row both buttons stay off whatever the status; a batch at or past llClosed
// takes no plates, and an llEmpty batch has no reports.
TXLoteLabButtons TXLoteLabRules::Buttons(bool hasRow, int64_t status) {
    TXLoteLabButtons b;
    b.LotePlaca = hasRow && status < llClosed;
    b.Relatorios = hasRow && status != llEmpty;
    return b;
}

// A closed batch can still be opened for update but not confirmed, and its plate check is off too,
// as is a batch without plates; only an llEmpty batch can be deleted.
TXLoteLabCadState TXLoteLabRules::CadState(int cadOp, int64_t status, int64_t plates) {
    TXLoteLabCadState s;
    switch (cadOp) {
    case opInsert:
        s.CheckVisible = false;
        s.ConfirmEnabled = true;
        break;
    case opUpdate:
        s.CheckEnabled = plates > 0 && status < llClosed;
        s.ConfirmEnabled = status < llClosed;
        if (!s.ConfirmEnabled)
            s.Message = "Lote j\xe1 finalizado.\r\nN\xe3o pode ser alterado.";
        break;
    case opDelete:
        s.ConfirmEnabled = status == llEmpty;
        break;
    default:
        break;
    }
    return s;
}

// Returns each missing field with its name and prompt, in screen order; an empty result means the
// save may go on. The sender and send date are only required when finalizing, and a name of only
// spaces counts as missing.
std::vector<TXLoteLabMissing> TXLoteLabRules::Validate(const std::string& nome, bool finalizar,
                                                       bool hasPerson, bool hasDate) {
    const std::string ask = "Informe o valor para o campo ";
    std::vector<TXLoteLabMissing> out;
    if (Trim(nome).empty())
        out.push_back({"nome", ask + "Lote"});
    if (finalizar && !hasPerson)
        out.push_back({"id_usuario_envio", ask + "Respons\xe1vel pela Amostra"});
    if (finalizar && !hasDate)
        out.push_back({"dt_envio", ask + "Data de Envio da Amostra para o Laborat\xf3rio."});
    return out;
}

// A new batch always starts llEmpty and a finalizing update closes it; every other case gives -1,
// no status to write.
int64_t TXLoteLabRules::StatusToWrite(int cadOp, bool finalizar) {
    if (cadOp == opInsert)
        return llEmpty;
    if (cadOp == opUpdate && finalizar)
        return llClosed;
    return -1;
}

// E.g. " ab12 " becomes "AB12", so typed codes match however they were entered.
std::string TXLoteLabRules::PlateCode(const std::string& typed) {
    return AnsiUpperCase(Trim(typed));
}

// statusMustChange is cleared first, so a refusal never leaves it set. Adding to an llEmpty batch
// sets it, and so does removing when qte_placa is 1 (1 - 1 = 0); removing one of 3 plates leaves
// it false.
TXChainStep TXLoteLabRules::CheckBatch(TXSQL& rows, bool adding, bool& statusMustChange) {
    statusMustChange = false;
    if (rows.RecordCount() == 0)
        return TXChainStep::Stop(ceRefused,
                                 "Lote n\xe3o encontrado.\r\nFavor fechar a tela e iniciar novamente.");
    const int64_t status = Int(rows.FieldValueAt(0, "status"));
    if (status > llHoldsPlates)
        return TXChainStep::Stop(ceRefused,
                                 "Lote n\xe3o est\xe1 mais dispon\xedvel para cadastro de placas.");
    if (adding)
        statusMustChange = status == llEmpty;
    else
        statusMustChange = Int(rows.FieldValueAt(0, "qte_placa")) - 1 == 0;
    return TXChainStep::Next();
}

TXChainStep TXLoteLabRules::CheckPlate(TXSQL& rows, bool adding, int64_t idLoteLab) {
    if (rows.RecordCount() == 0)
        return TXChainStep::Stop(ceRefused, "Placa n\xe3o encontrada.");
    const TXVariant& batch = rows.FieldValueAt(0, "id_lote_lab");
    // Removal checks only that the plate belongs to this batch; its status is not looked at.
    if (!adding) {
        if (batch.IsEmptyOrNull() || batch.AsInt64() != idLoteLab)
            return TXChainStep::Stop(ceRefused, "A placa a ser exclu\xed"
                                                "do n\xe3o est\xe1 vinculado ao lote sendo manipulado.");
        return TXChainStep::Next();
    }
    const int64_t status = Int(rows.FieldValueAt(0, "status"));
    // The status checks come before the batch link, so a plate with status 0 or 99 gets that
    // refusal even when it is already in a batch; any other status passes to the link check.
    if (status == 0)
        return TXChainStep::Stop(ceRefused,
                                 "A Placa ainda n\xe3o tem dados de coleta.\r\nEsta placa deve ser "
                                 "separado para ser RASTREADO.\r\nFavor entrar em contato com o "
                                 "Respons\xe1vel pela Coleta.");
    if (status == 99)
        return TXChainStep::Stop(ceRefused, "A Placa est\xe1 com po\xe7os duplicados.\r\nEsta placa deve ser "
                                            "separado para ser DESCARTADO.\r\nFavor entrar em contato com o "
                                            "Respons\xe1vel pela Coleta.");
    if (!batch.IsEmptyOrNull())
        return TXChainStep::Stop(ceRefused, "A Placa j\xe1 foi adicionado ao lote " +
                                                Text(rows.FieldValueAt(0, "lote")) + ".");
    return TXChainStep::Next();
}
