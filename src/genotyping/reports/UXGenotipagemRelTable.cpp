/*
 * Holds the static table of every report and the helpers the runner uses on it. Build makes the
 * table once through All; Reports lists a group's entries for the screen's list, skipping
 * chipper-only ones for other projects, and Find looks one up by group and number. TitleValues and
 * HeaderValues give the first CSV lines, SQL fills each query's {lote} placeholder with a lot
 * condition, and the status functions turn stored codes into texts. Captions, titles, headers,
 * wait and error texts are converted from UTF-8 to the cp1252 the CSV lines carry.
 */
#include "genotyping/reports/UXGenotipagemRelTable.h"

#include "foundation/UCp1252.h"

namespace {

// Every text shown or written goes through this once, at build time.
std::string U(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// Sort keys that may be null come first on both engines.
#define NF " NULLS FIRST"

// A treatment's columns, by the collected well or the planting that names it.
const char* const kTreatment = "t.nc, t.rep, t.ordem_coleta, t.linhagem, t.genealogia";

// The planting's lot, sub-lot and treatment, for the planting reports.
const char* const kPlantingJoins =
    " LEFT OUTER JOIN lote_plantio lp ON ((lp.id_genotipagem = pl.id_genotipagem) AND (lp.id_lote = "
    "pl.id_lote)) LEFT OUTER JOIN slote_plantio sl ON ((sl.id_genotipagem = pl.id_genotipagem) AND "
    "(sl.id_lote = pl.id_lote) AND (sl.id_slote = pl.id_slote))";

// The well that collected a planting (the planting's whole key).
const char* const kWellOfPlanting =
    " LEFT OUTER JOIN genotip_placa_poco gpp ON ((gpp.id_genotipagem = pl.id_genotipagem) AND (gpp.id_lote "
    "= pl.id_lote) AND (gpp.id_slote = pl.id_slote) AND (gpp.ncc = pl.ncc) AND (gpp.origem_plantio = "
    "pl.origem_plantio))";

// Every well of every plate holding a collected well (of the chosen lot), with its package, template
// item, SMT plate, lot and treatment; the seed-selection list and the collected-wells report.
const char* const kCollectedWells =
    "SELECT gpp.id_pcte_chipper as merge_order_sequence, gpctc.grupo, gpctc.barcode_env, gpctc.nome_pcte, "
    "gp.nome as placa_dna, gpp.poco as poco_dna, g.projeto_codigo, gplc.placa_smt, gbi.amostra, "
    "gbi.info_controle, gpp.data_coleta, Cast(gpp.ncc as Varchar(18)) as ncc, t.nc, t.rep, t.ordem_coleta, "
    "t.linhagem, t.genealogia, gpp.origem_coleta, lp.nome as nome_lote, sl.nome as nome_slote"
    " FROM genotip_placa_poco gpp"
    " LEFT OUTER JOIN genotipagem g ON (g.id = gpp.id_genotipagem)"
    " LEFT OUTER JOIN genotip_pcte_chipper gpctc ON ((gpctc.id_genotipagem = gpp.id_genotipagem) AND "
    "(gpctc.id = gpp.id_pcte_chipper))"
    " LEFT OUTER JOIN genotip_placa gp ON ((gp.id_genotipagem = gpp.id_genotipagem) AND (gp.id_placa = "
    "gpp.id_placa))"
    " LEFT OUTER JOIN gabarito_item gbi ON ((gbi.id_gabarito = g.id_gabarito) AND (gbi.placa = gpp.placa) "
    "AND (gbi.poco = gpp.poco))"
    " LEFT OUTER JOIN genotip_placa_chipper gplc ON ((gplc.id_genotipagem = gpp.id_genotipagem) AND "
    "(gplc.id_placa = gpp.id_placa))"
    " LEFT OUTER JOIN lote_plantio lp ON ((lp.id_genotipagem = gpp.id_genotipagem) AND (lp.id_lote = "
    "gpp.id_lote))"
    " LEFT OUTER JOIN slote_plantio sl ON ((sl.id_genotipagem = gpp.id_genotipagem) AND (sl.id_lote = "
    "gpp.id_lote) AND (sl.id_slote = gpp.id_slote))"
    " LEFT OUTER JOIN tratamento t ON ((t.id_genotipagem = gpp.id_genotipagem) AND (t.ncc = gpp.ncc))"
    " WHERE (gpp.id_genotipagem = :id_genotipagem) AND gpp.id_placa IN (SELECT DISTINCT gpp.id_placa   FROM "
    "genotip_placa_poco gpp  WHERE (gpp.id_genotipagem = :id_genotipagem_placa)        AND (gpp.ncc is not "
    "null){lote})"
    " ORDER BY gp.nome" NF ", gbi.seq_coleta" NF ", gpp.id_placa, gpp.placa, gpp.poco, gpp.status_poco";

// condition follows the project filter, so it must begin with " AND"; an empty one lists every
// plate of the project. The plate name sorts first with nulls first, then the plate id breaks
// ties.
std::string Plates(const char* condition) {
    return std::string("SELECT gp.nome, gp.status FROM genotip_placa gp WHERE (gp.id_genotipagem = "
                       ":id_genotipagem)") +
           condition + " ORDER BY gp.nome" NF ", gp.id_placa";
}

// The planting rows of a duplicate check (view), each with the well that collected it.
std::string Duplicates(const char* view, const char* on) {
    // view holds the duplicated keys; it is joined back to plantio by project plus the on
    // condition, which must also begin with " AND", so each duplicated key lists every planting
    // that shares it, with that planting's lot, sub-lot, treatment and the well and plate that
    // collected it (empty when not collected).
    return std::string(
               "SELECT lp.nome as nome_lote, sl.nome as nome_slote, pl.data_plantio, pl.origem_plantio, "
               "gp.nome as nome_placa, gpp.poco, Cast(pl.nc_plantio as Varchar(18)) as nc_plantio, "
               "Cast(pl.ncc as Varchar(18)) as ncc, ") +
           kTreatment + " FROM " + view +
           " v INNER JOIN plantio pl ON ((pl.id_genotipagem = v.id_genotipagem)" + on + ")" + kPlantingJoins +
           " LEFT OUTER JOIN tratamento t ON ((t.id_genotipagem = pl.id_genotipagem) AND (t.ncc = pl.ncc))" +
           kWellOfPlanting +
           " LEFT OUTER JOIN genotip_placa gp ON ((gp.id_genotipagem = gpp.id_genotipagem) AND (gp.id_placa "
           "= "
           "gpp.id_placa))"
           " WHERE (v.id_genotipagem = :id_genotipagem)"
           " ORDER BY lp.nome" NF ", pl.nc_plantio" NF
           ", pl.ncc, pl.id_lote, pl.id_slote, pl.origem_plantio, gpp.id_placa" NF ", gpp.poco" NF;
}

// Only the headers are converted; field names are matched against query columns as written.
std::vector<TXRelColumn> Cols(std::initializer_list<TXRelColumn> list) {
    std::vector<TXRelColumn> out(list);
    for (TXRelColumn& c : out)
        c.Header = Utf8ToCp1252(c.Header);
    return out;
}

// NCC, NC, REP, ORDEM_COLETA, LINHAGEM, GENEALOGIA.
std::vector<TXRelColumn> TreatmentCols() {
    // NC is written as a number and REP as an integer; NCC is cast to text in the queries so its
    // digits are written as stored.
    return Cols({{"NCC", "ncc", rcText},
                 {"NC", "nc", rcNumber},
                 {"REP", "rep", rcInteger},
                 {"ORDEM_COLETA", "ordem_coleta", rcInteger},
                 {"LINHAGEM", "linhagem", rcText},
                 {"GENEALOGIA", "genealogia", rcText}});
}

// a is taken by value, so the left list is extended and returned without touching the caller's
// copy.
std::vector<TXRelColumn> operator+(std::vector<TXRelColumn> a, const std::vector<TXRelColumn>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<TXRelColumn> SeedSelectionCols() {
    // The first four columns are package kinds: SELECIONADO has no field and prints "SIM", and all
    // four stay empty for wells with no package. Here REP and ORDEM_COLETA are numbers, unlike
    // TreatmentCols.
    return Cols({{"SELECIONADO", "", rcPackSelected},
                 {"AGRUPAMENTO", "grupo", rcPackNumber},
                 {"ID_ENVELOPE", "barcode_env", rcPackNumber},
                 {"LINHAGEM_ENVELOPE", "nome_pcte", rcPackText},
                 {"PLACA_DNA", "placa_dna", rcText},
                 {"POCO_DNA", "poco_dna", rcText},
                 {"PROJETO", "projeto_codigo", rcText},
                 {"MERGE_ORDER_SEQUENCE", "merge_order_sequence", rcNumber},
                 {"PLACA_SMT", "placa_smt", rcText},
                 {"AMOSTRA", "amostra", rcText},
                 {"INFO_CONTROLE", "info_controle", rcText},
                 {"DATA_COLETA", "data_coleta", rcText},
                 {"NCC", "ncc", rcText},
                 {"NC", "nc", rcNumber},
                 {"REP", "rep", rcNumber},
                 {"ORDEM_COLETA", "ordem_coleta", rcNumber},
                 {"LINHAGEM", "linhagem", rcText},
                 {"GENEALOGIA", "genealogia", rcText}});
}

// The order of the add calls is the order Reports returns within a group; Find depends only on
// group and number.
std::vector<TXRelReport> Build() {
    std::vector<TXRelReport> all;
    // Reports default to no lot filter and to being shown for every project; the group and number
    // pair is what Find matches.
    auto add = [&](int group, int number, const char* caption, const char* title, const char* titleEnd,
                   std::vector<TXRelColumn> columns, std::vector<TXRelQuery> queries,
                   TXRelLotFilter lot = rlNone, bool chipperOnly = false) {
        TXRelReport r;
        r.Group = group;
        r.Number = number;
        r.Caption = U(caption);
        r.Title = U(title);
        // TitleEnd is kept unconverted; a trailing ";" asks TitleValues for one more empty value
        // after the title.
        r.TitleEnd = titleEnd;
        r.Columns = std::move(columns);
        for (TXRelQuery& q : queries) {
            // A query with no wait text gets the default one; an empty error text stays empty, so
            // rcError columns only print in reports whose queries name one.
            q.Wait = U(q.Wait.empty() ? "Solicitando dados ao Servidor." : q.Wait.c_str());
            q.Error = U(q.Error.c_str());
        }
        r.Queries = std::move(queries);
        r.Lot = lot;
        r.ChipperOnly = chipperOnly;
        all.push_back(std::move(r));
    };
    // Shared by the three plate reports; STATUS codes go through PlateStatusText.
    const std::vector<TXRelColumn> plates =
        Cols({{"PLACA", "nome", rcText}, {"STATUS", "status", rcPlateStatus}});

    // ---- 1: the project in general
    add(1, 1, "1 - Relação de Placas Geradas", "Relação de Placas Geradas (", ").;", plates,
        {{"rel.placas", Plates(""), {}, {}}});
    // Used plates have a status above 0, available ones exactly 0, matching PlateStatusText's
    // "Disponível." for 0.
    add(1, 2, "2 - Placas Utilizadas", "Relação de Placas Utilizadas (", ").;", plates,
        {{"rel.placas", Plates(" AND  (gp.status > 0) "), {}, {}}});
    add(1, 3, "3 - Placas Disponíveis", "Relação de Placas Disponiveis (", ").;", plates,
        {{"rel.placas", Plates(" AND  (gp.status = 0) "), {}, {}}});
    // With an empty title the file starts with the header line.
    add(1, 4, "4 - Gabarito", "", "",
        Cols({{"PLACA", "placa", rcInteger},
              {"POCO", "poco", rcText},
              {"SEQ_COLETA", "seq_coleta", rcInteger},
              {"AMOSTRA", "amostra", rcText},
              {"INFO_CONTROLE", "info_controle", rcText}}),
        {{"rel.gabarito",
          "SELECT gi.placa, gi.poco, gi.seq_coleta, gi.amostra, gi.info_controle  FROM genotipagem g INNER "
          "JOIN gabarito_item gi ON (gi.id_gabarito = g.id_gabarito) WHERE (g.id = :id_genotipagem) ORDER BY "
          "gi.seq_coleta, gi.placa, gi.poco",
          {},
          {}}});
    add(1, 5, "5 - Genes a Analisar", "", "",
        Cols({{"GENE", "codigo_lab", rcText},
              {"DESCRICAO", "nome", rcText},
              {"RESULTADO", "codigo_lab", rcText}}),
        {{"rel.genes",
          "SELECT gene.codigo_lab, gene.nome FROM genotipagemgene gg INNER JOIN gene ON (gene.id = "
          "gg.id_gene) "
          "WHERE (gg.id_genotipagem = :id_genotipagem) ORDER BY gene.codigo_lab" NF ", gene.id",
          {},
          {}}});

    // ---- 2: error analysis
    const std::vector<TXRelColumn> dupl = Cols({{"ERRO", "", rcError},
                                                {"LOTE", "nome_lote", rcText},
                                                {"SUBLOTE", "nome_slote", rcText},
                                                {"DATA_PLANTIO", "data_plantio", rcText},
                                                {"MAQ_PLANTIO", "origem_plantio", rcText},
                                                {"PLACA", "nome_placa", rcText},
                                                {"POÇO", "poco", rcText},
                                                {"NC_PLANTIO", "nc_plantio", rcText}}) +
                                          TreatmentCols();
    // Both queries write into one file under one header; each row's ERRO column is the error text
    // of the query it came from, so the two kinds of duplicate can be told apart. Each query shows
    // its own wait text while it runs.
    add(2, 1, "1 - Plantio - Duplicação ", "Relação de NCC/NC_PLANTIO Duplicado (", ").;", dupl,
        {{"rel.dupl.ncp",
          Duplicates("vplantio_ncp_dupl", " AND (pl.id_lote = v.id_lote) AND (pl.nc_plantio = v.nc_plantio)"),
          "Solicitando NC_Plantio Duplicado.", "NC_PLANTIO Duplicado"},
         {"rel.dupl.ncc", Duplicates("vplantio_ncc_dupl", " AND (pl.ncc = v.ncc)"),
          "Solicitando NCC Duplicado.", "NCC Duplicado"}});
    // Only plates with status 99 (duplicated well) and wells holding an NCC are listed.
    add(2, 2, "2 - Coleta - Duplicação de Placa ", "Relação de Placas Duplicadas a serem descartadas (",
        ").;",
        TreatmentCols() + Cols({{"PLACA", "nome_placa", rcText},
                                {"POÇO", "poco", rcText},
                                {"MAQ_COLETA", "origem_coleta", rcText},
                                {"DATA_COLETA", "data_coleta", rcText}}),
        {{"rel.dupl.placa",
          std::string("SELECT Cast(gpp.ncc as Varchar(18)) as ncc, ") + kTreatment +
              ", gp.nome as nome_placa, gpp.poco, gpp.origem_coleta, gpp.data_coleta FROM genotip_placa_poco "
              "gpp INNER JOIN genotip_placa gp ON ((gp.id_genotipagem = gpp.id_genotipagem) AND (gp.id_placa "
              "= "
              "gpp.id_placa)) LEFT OUTER JOIN tratamento t ON ((t.id_genotipagem = gpp.id_genotipagem) AND "
              "(t.ncc = gpp.ncc)) WHERE (gpp.id_genotipagem = :id_genotipagem) AND (gp.status = 99) AND "
              "(gpp.ncc is not null) ORDER BY GPP.ID_PLACA, GPP.ORIGEM_COLETA" NF ", GPP.POCO, gpp.placa, "
              "gpp.status_poco",
          {},
          {}}});
    // The plantings are joined by the well's whole planting key, so a collected NCC with no
    // matching planting still appears with empty lot-side columns.
    add(2, 3, "3 - Coleta - Duplicação de NCC ", "Relação de NCC coletado em Duplicidade (", ").;",
        TreatmentCols() + Cols({{"LOTE", "nome_lote", rcText}, {"NC_PLANTIO", "nc_plantio", rcText}}),
        {{"rel.dupl.coleta",
          std::string("SELECT Cast(gpp.ncc as Varchar(18)) as ncc, ") + kTreatment +
              ", lp.nome as nome_lote, Cast(pl.nc_plantio as Varchar(18)) as nc_plantio FROM "
              "vcoleta_ncc_dupl v "
              "INNER JOIN genotip_placa_poco gpp ON ((gpp.id_genotipagem = v.id_genotipagem) AND (gpp.ncc = "
              "v.ncc)) LEFT OUTER JOIN tratamento t ON ((t.id_genotipagem = gpp.id_genotipagem) AND (t.ncc = "
              "gpp.ncc)) LEFT OUTER JOIN lote_plantio lp ON ((lp.id_genotipagem = gpp.id_genotipagem) AND "
              "(lp.id_lote = gpp.id_lote)) LEFT OUTER JOIN plantio pl ON ((pl.id_genotipagem = "
              "gpp.id_genotipagem) AND (pl.id_lote = gpp.id_lote) AND (pl.id_slote = gpp.id_slote) AND "
              "(pl.ncc "
              "= gpp.ncc) AND (pl.origem_plantio = gpp.origem_plantio)) WHERE (v.id_genotipagem = "
              ":id_genotipagem) ORDER BY gpp.ncc, gpp.data_coleta" NF ", gpp.id_placa, gpp.placa, gpp.poco, "
              "gpp.status_poco",
          {},
          {}}});

    // ---- 3: planting
    add(3, 1, "1 - Tratamentos faltando Plantar", "Relação de Tratamentos não Plantados (", ").;",
        TreatmentCols(),
        {{"rel.nao.plantados",
          std::string("SELECT Cast(t.ncc as Varchar(18)) as ncc, ") + kTreatment +
              " FROM tratamento t LEFT OUTER JOIN plantio pl ON ((pl.id_genotipagem = t.id_genotipagem) AND "
              "(pl.ncc = t.ncc)) WHERE (t.id_genotipagem = :id_genotipagem) AND (pl.nc_plantio is null) "
              "ORDER BY "
              "t.ordem_coleta" NF ", t.ncc, pl.id_lote" NF ", pl.id_slote" NF ", pl.origem_plantio" NF,
          {},
          {}}});
    // TitleEnd ")." has no ";", so the title is one value on its line. With rlPlanting, {lote}
    // becomes a condition on pl.id_lote when a lot is chosen.
    add(3, 2, "2 - Tratamentos Plantados", "Relação de Tratamentos Plantados (", ").",
        Cols({{"NCC", "ncc", rcText},
              {"NC", "nc", rcNumber},
              {"REP", "rep", rcInteger},
              {"NC_PLANTIO", "nc_plantio", rcText},
              {"DATA_PLANTIO", "data_plantio", rcText},
              {"MAQ_PLANTIO", "origem_plantio", rcText},
              {"LOTE_PLANTIO", "nome_lote", rcText},
              {"SUB_LOTE_PLANTIO", "nome_slote", rcText}}),
        {{"rel.plantados",
          std::string(
              "SELECT Cast(t.ncc as Varchar(18)) as ncc, t.nc, t.rep, Cast(pl.nc_plantio as "
              "Varchar(18)) as nc_plantio, pl.data_plantio, pl.origem_plantio, lp.nome as nome_lote, "
              "sl.nome as nome_slote FROM tratamento t INNER JOIN plantio pl ON ((pl.id_genotipagem = "
              "t.id_genotipagem) AND (pl.ncc = t.ncc))") +
              kPlantingJoins +
              " WHERE (t.id_genotipagem = :id_genotipagem) AND (pl.nc_plantio is not null){lote} ORDER BY "
              "t.ncc, "
              "pl.id_lote, pl.id_slote, pl.origem_plantio",
          {},
          {}}},
        rlPlanting);

    // ---- 4: collection
    add(4, 1, "1 - Tratamentos Faltando Coletar", "Relação de Tratamentos plantados e não coletados (", ").;",
        Cols({{"NC_PLANTIO", "nc_plantio", rcText},
              {"DATA_PLANTIO", "data_plantio", rcText},
              {"MAQ_PLANTIO", "origem_plantio", rcText},
              {"LOTE", "nome_lote", rcText},
              {"SUB_LOTE", "nome_slote", rcText}}) +
            TreatmentCols(),
        {{"rel.nao.coletados",
          std::string("SELECT Cast(pl.nc_plantio as Varchar(18)) as nc_plantio, pl.data_plantio, "
                      "pl.origem_plantio, lp.nome as nome_lote, sl.nome as nome_slote, Cast(pl.ncc as "
                      "Varchar(18)) as ncc, ") +
              kTreatment + " FROM plantio pl" + kPlantingJoins +
              " LEFT OUTER JOIN tratamento t ON ((t.id_genotipagem = pl.id_genotipagem) AND (t.ncc = "
              "pl.ncc))" +
              kWellOfPlanting +
              " WHERE (pl.id_genotipagem = :id_genotipagem) AND (gpp.ncc is null){lote} ORDER BY t.ncc" NF
              ", pl.ncc, pl.id_lote, pl.id_slote, pl.origem_plantio",
          {},
          {}}},
        rlPlanting);
    // rlCollection puts the gpp.id_lote condition inside the plate subquery: the lot picks the
    // plates, but every well of those plates is listed, including wells of other lots.
    add(4, 2, "2 - Tratamentos Coletados", "", "",
        SeedSelectionCols() + Cols({{"MAQ_COLETA", "origem_coleta", rcText},
                                    {"LOTE", "nome_lote", rcText},
                                    {"SUB_LOTE", "nome_slote", rcText}}),
        {{"rel.coletados", kCollectedWells, {}, {}}}, rlCollection);
    // {lote} sits before GROUP BY, so the lot filters wells before they are counted per plate.
    add(4, 3, "3 - Resumo Placa x Poço Coletado", "Resumo de Placa x Poço coletados (", ").",
        Cols({{"LOTE", "nome_lote", rcText},
              {"PLACA", "nome_placa", rcText},
              {"POCO_COLETADO", "poco_coletado", rcNumber},
              {"STATUS", "status", rcPlateStatus},
              {"PLACA_SMT", "placa_smt", rcText}}),
        {{"rel.resumo",
          "SELECT lp.nome as nome_lote, gp.nome as nome_placa, COUNT(1) as poco_coletado, gp.status, "
          "gplc.placa_smt FROM genotip_placa_poco gpp INNER JOIN genotip_placa gp ON ((gp.id_genotipagem = "
          "gpp.id_genotipagem) AND (gp.id_placa = gpp.id_placa)) LEFT OUTER JOIN lote_plantio lp ON "
          "((lp.id_genotipagem = gpp.id_genotipagem) AND (lp.id_lote = gpp.id_lote)) LEFT OUTER JOIN "
          "genotip_placa_chipper gplc ON ((gplc.id_genotipagem = gpp.id_genotipagem) AND (gplc.id_placa = "
          "gpp.id_placa)) WHERE (gpp.id_genotipagem = :id_genotipagem) AND (gpp.ncc is not null){lote} GROUP "
          "BY "
          "lp.nome, gp.id_placa, gp.nome, gp.status, gplc.placa_smt ORDER BY gp.nome" NF ", gp.id_placa, "
          "lp.nome" NF,
          {},
          {}}},
        rlCollection);
    // The last argument marks it chipper-only, so Reports lists it only when the project's
    // collection type is chipper. It uses the same query as 4 - 2 with fewer columns.
    add(4, 4, "4 - Chipper - Seleção Semente", "", "", SeedSelectionCols(),
        {{"rel.selecao", kCollectedWells, {}, {}}}, rlCollection, true);

    // ---- 5: chipper
    add(5, 1, "1 - Seleção de Sementes - Analítico", "", "",
        Cols({{"PROJETO", "projeto_codigo", rcText},
              {"MERGE_ORDER_SEQUENCE", "id", rcNumber},
              {"ID_ENVELOPE", "barcode_env", rcNumber},
              {"LINHAGEM_PACOTE", "nome_pcte", rcText},
              {"AGRUPAMENTO", "grupo", rcNumber},
              {"SAIDA_PACOTE", "saida_pcte", rcInteger},
              {"STATUS_PACOTE", "status", rcPackageStatus},
              {"STATUS_SEMENTE", "status_chipper", rcSeedStatus},
              {"MICROPLACA", "nome_placa", rcText},
              {"POÇO", "poco", rcText},
              {"PLACA_SMT", "placa_smt", rcText},
              {"NC_ORIGEM", "nc", rcNumber},
              {"REP_SMT", "rep", rcInteger},
              {"LINHAGEM", "linhagem", rcText},
              {"GENEALOGIA", "genealogia", rcText}}),
        {{"rel.sementes",
          "SELECT g.projeto_codigo, GPC.id, GPC.barcode_env, GPC.nome_pcte, GPC.grupo, GPC.saida_pcte, "
          "GPC.status, GPP.status_chipper, GP.nome as nome_placa, GPP.poco, GPLC.placa_smt, t.nc, t.rep, "
          "t.linhagem, t.genealogia FROM genotip_pcte_chipper GPC INNER JOIN genotipagem g ON (g.id = "
          "GPC.id_genotipagem) INNER JOIN genotip_placa_poco GPP ON ((GPP.id_genotipagem = "
          "GPC.id_genotipagem) "
          "AND (GPP.id_pcte_chipper = GPC.id)) LEFT OUTER JOIN genotip_placa GP ON ((GP.id_genotipagem = "
          "GPP.id_genotipagem) AND (GP.id_placa = GPP.id_placa)) LEFT OUTER JOIN genotip_placa_chipper GPLC "
          "ON "
          "((GPLC.id_genotipagem = GPP.id_genotipagem) AND (GPLC.id_placa = GPP.id_placa)) LEFT OUTER JOIN "
          "tratamento t ON ((t.id_genotipagem = GPP.id_genotipagem) AND (t.ncc = GPP.ncc)) WHERE "
          "(GPC.id_genotipagem = :id_genotipagem) ORDER BY GPC.BARCODE_ENV, GPLC.PLACA_SMT" NF ", GPP.NCC" NF
          ", GPP.id_placa, GPP.placa, GPP.poco, GPP.status_poco",
          {},
          {}}});
    // Package rows hold id, status and smt_selecionar, so Line computes the collected and
    // not-collected columns for them. The counts query comes first and is marked by its last
    // value, so its totals (wells with a package and a seed status other than 1, per package) are
    // stored before the package rows are written.
    add(5, 2, "2 - Seleção de Sementes - Pacotes", "", "",
        Cols({{"PROJETO", "projeto_codigo", rcText},
              {"MERGE_ORDER_SEQUENCE", "id", rcNumber},
              {"ID_ENVELOPE", "barcode_env", rcNumber},
              {"LINHAGEM_PACOTE", "nome_pcte", rcText},
              {"AGRUPAMENTO", "grupo", rcNumber},
              {"STATUS_PACOTE", "status", rcPackageStatus},
              {"SMT_COLETAR", "smt_selecionar", rcToCollect},
              {"SMT_COLETADO", "", rcCollected},
              {"SMT_NAO_COLETADO", "", rcNotCollected}}),
        {{"rel.pacotes.nsel",
          "SELECT GPP.ID_PCTE_CHIPPER, GPP.STATUS_CHIPPER, COUNT(1) AS COUNT_SMT_NSEL FROM "
          "GENOTIP_PLACA_POCO GPP "
          " WHERE (GPP.ID_GENOTIPAGEM = :id_genotipagem) AND (GPP.ID_PCTE_CHIPPER IS NOT NULL) AND "
          "((GPP.STATUS_CHIPPER IS NULL) OR (GPP.STATUS_CHIPPER <> 1)) GROUP BY GPP.ID_PCTE_CHIPPER, "
          "GPP.STATUS_CHIPPER ORDER BY GPP.ID_PCTE_CHIPPER",
          {},
          {},
          true},
         {"rel.pacotes",
          "SELECT g.projeto_codigo, GPC.id, GPC.barcode_env, GPC.nome_pcte, GPC.grupo, GPC.status, "
          "COUNT(GPP.id_pcte_chipper) AS SMT_SELECIONAR FROM genotip_pcte_chipper GPC INNER JOIN genotipagem "
          "g "
          "ON (g.id = GPC.id_genotipagem) LEFT OUTER JOIN genotip_placa_poco GPP ON ((GPP.id_genotipagem = "
          "GPC.id_genotipagem) AND (GPP.id_pcte_chipper = GPC.id)) WHERE (GPC.id_genotipagem = "
          ":id_genotipagem) GROUP BY g.projeto_codigo, GPC.id, GPC.barcode_env, GPC.nome_pcte, GPC.grupo, "
          "GPC.status ORDER BY GPC.BARCODE_ENV",
          {},
          {}}});
    // Returned by value into All's static, so the table and the pointers taken into it last for
    // the program's run.
    return all;
}

} // namespace

const char* const TXGenotipagemRelTable::kNotChipper = "O Tipo de Coleta do Projeto n\xe3o \xe9 CHIPPER.";

// Five captions, converted once on the first call; the screen's group list is filled from them.
const std::vector<std::string>& TXGenotipagemRelTable::Groups() {
    static const std::vector<std::string> groups = {U("1- Genotipagem - Geral"), U("2 - Análise de Erro"),
                                                    U("3 - Plantio"), U("4 - Coleta"), U("5 - Chipper")};
    return groups;
}

const std::vector<TXRelReport>& TXGenotipagemRelTable::All() {
    // Built on the first call from any of the lookups below.
    static const std::vector<TXRelReport> all = Build();
    return all;
}

// With chipper false, chipper-only entries (only 4 - 4 here) are left out. The pointers point into
// the static table.
std::vector<const TXRelReport*> TXGenotipagemRelTable::Reports(int group, bool chipper) {
    std::vector<const TXRelReport*> out;
    for (const TXRelReport& r : All())
        if (r.Group == group && (chipper || !r.ChipperOnly))
            out.push_back(&r);
    return out;
}

// Null when no report has that group and number.
const TXRelReport* TXGenotipagemRelTable::Find(int group, int number) {
    for (const TXRelReport& r : All())
        if (r.Group == group && r.Number == number)
            return &r;
    return nullptr;
}

// Title "Relação de Placas Geradas (", code "P01", end ").;" gives {"Relação de Placas Geradas
// (P01).", ""}, written as a line ending in ";". With end ")." it gives the single value. An empty
// title gives no values, and Begin then skips both the title and its blank line.
std::vector<std::string> TXGenotipagemRelTable::TitleValues(const TXRelReport& report,
                                                            const std::string& code) {
    if (report.Title.empty())
        return {};
    std::string end = report.TitleEnd;
    const bool field = !end.empty() && end.back() == ';';
    if (field)
        end.pop_back();
    std::vector<std::string> out{report.Title + code + end};
    if (field)
        out.emplace_back();
    return out;
}

// The extra empty value makes the header end with ";", like every data line.
std::vector<std::string> TXGenotipagemRelTable::HeaderValues(const TXRelReport& report) {
    std::vector<std::string> out;
    out.reserve(report.Columns.size() + 1);
    for (const TXRelColumn& c : report.Columns)
        out.push_back(c.Header);
    out.emplace_back();
    return out;
}

// Only the first {lote} is replaced; 6 is the placeholder's length. When no lot was chosen, or the
// report has no lot filter, it is replaced by nothing. Each condition names the alias its reports
// use: pl for plantings, gpp for wells.
std::string TXGenotipagemRelTable::SQL(const TXRelReport& report, const TXRelQuery& query, bool lotChosen) {
    std::string sql = query.SQL;
    const size_t at = sql.find("{lote}");
    if (at == std::string::npos)
        return sql;
    std::string condition;
    if (lotChosen && report.Lot == rlPlanting)
        condition = " AND (pl.id_lote = :id_lote)";
    else if (lotChosen && report.Lot == rlCollection)
        condition = "   AND (gpp.id_lote = :id_lote) ";
    sql.replace(at, 6, condition);
    return sql;
}

// Codes outside the list print with their number, so an unknown status is still visible in the
// file.
std::string TXGenotipagemRelTable::PlateStatusText(long long status) {
    switch (status) {
    case 0:
        return U("Disponível.");
    case 1:
        return "Parcialmente Coletado.";
    case 2:
        return "Completamente Coletado.";
    case 3:
        return U("Enviado ao Laboratório.");
    case 99:
        return U("Poço duplicado na Placa.");
    default:
        return "Status Desconhecido (" + std::to_string(status) + ")";
    }
}

// -1 is what a null status reads as in Line, so it prints empty; 2 is not in the list and prints
// as not handled, with its number.
std::string TXGenotipagemRelTable::PackageStatusText(long long status) {
    switch (status) {
    case -1:
        return {};
    case 0:
        return U("Não Transmitido");
    case 1:
        return "Transmitido(CREATED)";
    case 3:
        return "Produzido com Erro(FINISHED_NOK)";
    case 4:
        return "Produzido(FINISHED_OK)";
    default:
        return U("Status Não Tratado [") + std::to_string(status) + "]";
    }
}

// Only 0 and 1 have texts; null reads as 0 in Line and prints "Não Coletado".
std::string TXGenotipagemRelTable::SeedStatusText(long long status) {
    switch (status) {
    case 0:
        return U("Não Coletado");
    case 1:
        return "Coletado";
    default:
        return U("Status Não Tratado [") + std::to_string(status) + "]";
    }
}
