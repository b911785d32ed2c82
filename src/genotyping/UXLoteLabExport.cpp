/*
 * Builds the export files of a laboratory batch: SQL gives each kind's query over :id_genotipagem
 * and :id_lote_lab, and WriteCSV turns its result rows into a CSV through Header and Line. Three
 * of the four queries share kWellsFrom, so their rows come one per well, plate by plate in
 * collection order. Captions, KindOf and StatementId map a kind to and from its screen caption and
 * statement id. Refusal ties the collection exports to the batch status.
 */
#include "genotyping/UXLoteLabExport.h"

#include "foundation/UXCSVWriter.h"
#include "foundation/UXText.h"
#include "sql/UXSQL.h"

namespace {

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// The wells of the batch in collection order, with what the template says of each.
const char* const kWellsFrom =
    " FROM        (((genotipagem gnt INNER JOIN gabarito g              ON (gnt.id_gabarito = g.id))         "
    "  "
    "INNER JOIN genotip_placa gp              ON (gnt.id = gp.id_genotipagem))           INNER JOIN "
    "genotip_placa_poco gpp              ON ((gp.id_genotipagem = gpp.id_genotipagem) AND (gp.id_placa = "
    "gpp.id_placa)))           INNER JOIN gabarito_item gi              ON ((g.id = gi.id_gabarito) AND "
    "(gpp.placa = gi.placa) AND (gpp.poco = gi.poco))  WHERE (gnt.id = :id_genotipagem) AND (gp.id_lote_lab "
    "= :id_lote_lab) ORDER BY gp.id_placa, gi.seq_coleta";

// Only an amostra of exactly "C" marks a control; a null or any other value counts as a collection
// well.
bool IsControl(const TXSQL& rows, int row) {
    const TXVariant& v = rows.FieldValueAt(row, "amostra");
    return !v.IsEmptyOrNull() && v.AsString() == "C";
}

} // namespace

// The position of each caption is its TXLoteLabExportKind value, so KindOf depends on this order.
std::vector<std::string> TXLoteLabExport::Captions() {
    return {"Interface Kraken - Coleta", "Listagem das Placas", "Listagem das Placas x Po\xe7os", "BrAPI"};
}

int TXLoteLabExport::KindOf(const std::string& caption) {
    const std::vector<std::string> all = Captions();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == caption)
            return static_cast<int>(i);
    return -1;
}

std::string TXLoteLabExport::StatementId(int kind) {
    switch (kind) {
    case ekKraken:
        return "e.kraken";
    case ekPlacas:
        return "e.placa";
    case ekPlacasPocos:
        return "e.plpc";
    case ekBrAPI:
        return "e.brapi";
    default:
        return {};
    }
}

std::string TXLoteLabExport::SQL(int kind) {
    switch (kind) {
    // The plate type is useful plus control wells per plate, e.g. 94 + 2 wells on 1 plate give 96;
    // Line writes a null or zero result as an empty field.
    case ekKraken:
        // A model without plates gives an empty plate type, not a division by zero.
        return std::string(
                   "SELECT Cast(gpp.ncc as Varchar(18)) as subject_id, gp.nome as plate_id, gpp.poco as "
                   "well, gi.amostra, gi.info_controle, ((g.poco_util + g.poco_controle) / "
                   "NULLIF(g.qte_placa, 0)) as plate_type") +
               kWellsFrom;
    case ekPlacas:
        return "SELECT l.nome as nome_lote, gp.nome as nome_placa, g.projeto_codigo FROM (lote_lab l       "
               "INNER "
               "JOIN genotip_placa gp          ON ((l.id_lote_lab = gp.id_lote_lab) AND (l.id_genotipagem = "
               "gp.id_genotipagem)))      INNER JOIN genotipagem g          ON (g.id = l.id_genotipagem) "
               "WHERE "
               "(l.id_lote_lab=:id_lote_lab) AND (g.id = :id_genotipagem) ORDER BY gp.nome";
    case ekPlacasPocos:
        return std::string("SELECT gp.nome as nome_placa, gpp.poco, Cast(gpp.ncc as Varchar(18)) as NCC, "
                           "gi.amostra, gi.info_controle") +
               kWellsFrom;
    case ekBrAPI:
        return std::string(
                   "SELECT gp.nome as nome_placa, gpp.poco, Cast(gpp.ncc as Varchar(18)) as ncc, "
                   "gi.amostra, gi.info_controle, gi.linha, gi.coluna, (g.poco_util + g.poco_controle) / "
                   "NULLIF(g.qte_placa, 0) as poco_placa, (SELECT c.nome FROM cultura c WHERE c.id = "
                   "gnt.id_cultura) as cultura") +
               kWellsFrom;
    default:
        return {};
    }
}

// Only Kraken and BrAPI depend on the batch: a status of 1 or lower refuses them, e.g. status 1
// gives the Kraken text and status 2 gives empty. The two listings are never refused.
std::string TXLoteLabExport::Refusal(int kind, int64_t batchStatus) {
    if ((kind == ekKraken || kind == ekBrAPI) && batchStatus <= 1)
        return kind == ekKraken ? "Deve-se finalizar o lote para gerar os dados de coleta para o Kraken."
                                : "Deve-se finalizar o lote para gerar os dados de envio ao laborat\xf3rio.";
    return {};
}

std::vector<std::string> TXLoteLabExport::Header(int kind) {
    switch (kind) {
    case ekKraken:
        return {"SUBJECT_ID", "PLATE_ID", "WELL", "SAMPLE_TYPE", "PLATE_TYPE"};
    case ekPlacas:
        return {"LOTE", "PLACA_DNA", "PROJETO", ""};
    case ekPlacasPocos:
        return {"PLACA", "POCO", "NCC", "AMOSTRA", "INFO_CONTROLE"};
    default:
        return {};
    }
}

std::vector<std::string> TXLoteLabExport::Line(int kind, const TXSQL& rows, int row) {
    std::vector<std::string> out;
    Line(kind, rows, row, out);
    return out;
}

// Each field is assigned into the strings already in out, so a caller reusing one vector keeps
// their buffers; a null value clears the slot, so no text carries over from the previous row.
void TXLoteLabExport::Line(int kind, const TXSQL& rows, int row, std::vector<std::string>& out) {
    auto text = [&](size_t i, const char* field) {
        const TXVariant& v = rows.FieldValueAt(row, field);
        if (v.IsEmptyOrNull())
            out[i].clear();
        else
            out[i] = v.AsString();
    };
    switch (kind) {
    case ekKraken: {
        out.resize(5);
        // A control well puts its info_controle in the subject column, and only when that text is
        // empty does the sample type get "C". A control is thus marked in exactly one of the two
        // columns, and a collection well leaves the sample type empty.
        const bool control = IsControl(rows, row);
        text(0, control ? "info_controle" : "subject_id");
        text(1, "plate_id");
        text(2, "well");
        out[3] = control && Text(rows.FieldValueAt(row, "info_controle")).empty() ? "C" : "";
        text(4, "plate_type");
        if (out[4] == "0")
            out[4].clear();
        return;
    }
    case ekPlacas:
        out.resize(4);
        text(0, "nome_lote");
        text(1, "nome_placa");
        text(2, "projeto_codigo");
        out[3].clear();
        return;
    case ekPlacasPocos:
        out.resize(5);
        text(0, "nome_placa");
        text(1, "poco");
        text(2, "ncc");
        out[3] = IsControl(rows, row) ? "CONTROLE" : "COLETA";
        text(4, "info_controle");
        return;
    default:
        out.clear();
        return;
    }
}

std::string TXLoteLabExport::Progress(int row, int count) {
    return "Registros Exportados: (" + IntToStrZero(row, 4) + "/" + IntToStrZero(count, 4) + ")";
}

// Writing stops at the first failed line. Progress runs only after a line was written, with the
// 1-based row and the total, e.g. (1, 96) after the first of 96 rows. With no rows only the header
// is written, and error is set only on failure.
bool TXLoteLabExport::WriteCSV(int kind, const TXSQL& rows, const std::string& path,
                               const std::function<void(int, int)>& progress, std::string& error) {
    TXCSVWriter writer;
    const int count = rows.RecordCount();
    bool ok = writer.Open(path) && writer.WriteLine(Header(kind));
    std::vector<std::string> line;
    for (int i = 0; ok && i < count; ++i) {
        Line(kind, rows, i, line);
        ok = writer.WriteLine(line);
        if (ok && progress)
            progress(i + 1, count);
    }
    // Finish runs only when every line was written, and a failure at any stage, Finish included,
    // ends in Discard.
    ok = ok && writer.Finish();
    if (!ok) {
        writer.Discard();
        error = writer.Error();
    }
    return ok;
}
