#pragma once
// Two projects for the reports, inserted by SQL (the field, plate and chipper screens make them in
// real use). Needs the whole schema and crop 1. The expected files of the tests are worked out by hand
// from these rows.
//
// Project 10 "PRJ" (Relacional), template 1 (one plate: A1 T, B1 T, C1 control "NEG", D1 control).
//   Lots 1 "LOTE A" (sub-lot "SL A1"), 2 "LOTE B" ("SL B1"). Genes G2 "GENE DOIS", G1 "GENE UM".
//   Treatments 1001..1005 (1001's genealogy holds ";", 1002's a line break, 1005 without order).
//   Plantings: P1 1001/9001 lot A, P2 1002/9002 lot A, P3 1003/9001 lot A (lot and code repeat P1),
//   P4 1003/9003 lot B (the NCC repeats P3), P5 1004 without code, lot B.
//   Plates P001 (0, empty), P002 (2: A1 <- P1, B1 <- P4), P003 (99: A1 <- P3); 1003 collected twice.
//   P2 and P5 are planted and not collected; 1004 and 1005 are not planted.
// Project 20 "CHP" (Chipper): treatments 2001..2003, plates C001 (SMT "SMT-1") and C002 (no SMT plate);
//   packages K1 (id 1, envelope 700000000002, status 3, seeds C001 A1 collected, C001 B1 status 0,
//   C002 A1 status null), K2 (id 2, envelope 700000000001, status 1, seed C002 B1 status 5),
//   K3 (id 3, envelope 700000000003, nothing else, no seeds).

#include <functional>
#include <string>

// postgres: the engine's name of the character function (chr, char on SQLite) for the line break.
inline void InsertRelFixture(const std::function<void(const std::string&)>& exec, bool postgres) {
    const std::string crlf = postgres ? "chr(13) || chr(10)" : "char(13) || char(10)";
    exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, id_cultura, qte_placa, poco_util, poco_controle) "
         "VALUES (1, 'G4', 4, 1, 1, 1, 2, 2)");
    exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra, "
         "info_controle) VALUES (1, 1, 1, 1, 1, 'A1', 'T', NULL), (1, 1, 2, 2, 1, 'B1', 'T', NULL), "
         "(1, 1, 3, 3, 1, 'C1', 'C', 'NEG'), (1, 1, 4, 4, 1, 'D1', 'C', NULL)");
    exec("INSERT INTO genotipagem (id, projeto_codigo, sequencia_inicial, tipo_coleta, total_placa, "
         "id_cultura, "
         "id_safra, id_convenio, id_gabarito, status) VALUES (10, 'PRJ', 1, 'R', 3, 1, NULL, NULL, 1, 5), "
         "(20, 'CHP', 1, 'C', 2, 1, NULL, NULL, 1, 5)");
    exec("INSERT INTO gene (id, codigo_lab, id_cultura, nome) VALUES (1, 'G2', 1, 'GENE DOIS'), "
         "(2, 'G1', 1, 'GENE UM'), (3, 'G3', 1, 'GENE TRES')");
    exec("INSERT INTO genotipagemgene (id_genotipagem, id_gene) VALUES (10, 1), (10, 2)");
    exec("INSERT INTO lote_plantio (id_lote, id_genotipagem, nome) VALUES (1, 10, 'LOTE A'), (2, 10, 'LOTE "
         "B')");
    exec("INSERT INTO slote_plantio (id_genotipagem, id_lote, id_slote, nome) VALUES (10, 1, 1, 'SL A1'), "
         "(10, 2, 1, 'SL B1')");
    exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta, linhagem, genealogia) VALUES "
         "(10, 1001, 5001, 1, 1, 'LIN1', 'GEN;A'), (10, 1002, 5002, 1, 2, 'LIN2', 'GEN' || " +
         crlf +
         " || 'B'), (10, 1003, 5003, 2, 3, 'LIN3', NULL), (10, 1004, 5004, 1, 4, 'LIN4', 'G4'), "
         "(10, 1005, 5005, 1, NULL, 'LIN5', NULL), (20, 2001, 6001, 1, 1, 'LC1', 'GC1'), "
         "(20, 2002, 6002, 1, 2, 'LC2', NULL), (20, 2003, 6003, 1, 3, 'LC3', NULL)");
    exec("INSERT INTO plantio (id_genotipagem, ncc, nc_plantio, data_plantio, id_lote, id_slote, "
         "origem_plantio) "
         "VALUES (10, 1001, 9001, '01/10/2026', 1, 1, 'MAQ1'), (10, 1002, 9002, '01/10/2026', 1, 1, 'MAQ1'), "
         "(10, 1003, 9001, '02/10/2026', 1, 1, 'MAQ2'), (10, 1003, 9003, '03/10/2026', 2, 1, 'MAQ2'), "
         "(10, 1004, NULL, '04/10/2026', 2, 1, 'MAQ3')");
    exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status, nome) VALUES (10, 1, 0, 'P001'), "
         "(10, 2, 2, 'P002'), (10, 3, 99, 'P003'), (20, 1, 2, 'C001'), (20, 2, 1, 'C002')");
    exec("INSERT INTO genotip_placa_chipper (id_genotipagem, id_placa, placa_smt) VALUES (20, 1, 'SMT-1'), "
         "(20, 2, NULL)");
    exec("INSERT INTO genotip_pcte_chipper (id, barcode_env, saida_pcte, id_genotipagem, status, grupo, "
         "nome_pcte) VALUES (1, 700000000002, 1, 20, 3, 11, 'PCTE;UM'), (2, 700000000001, 2, 20, 1, 12, "
         "'PCTE DOIS'), (3, 700000000003, NULL, 20, NULL, NULL, NULL)");
    const char* const wells =
        "INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco, ncc, id_lote, "
        "id_slote, origem_plantio, data_coleta, origem_coleta, id_pcte_chipper, status_chipper) VALUES ";
    std::string sql = wells;
    for (int plate = 1; plate <= 3; ++plate)
        for (const char* well : {"A1", "B1", "C1", "D1"}) {
            const std::string w = well;
            std::string values = "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL";
            if (plate == 2 && w == "A1")
                values = "1001, 1, 1, 'MAQ1', '05/10/2026', 'COL1', NULL, NULL";
            else if (plate == 2 && w == "B1")
                values = "1003, 2, 1, 'MAQ2', '05/10/2026', 'COL1', NULL, NULL";
            else if (plate == 3 && w == "A1")
                values = "1003, 1, 1, 'MAQ2', '06/10/2026', 'COL2', NULL, NULL";
            sql += std::string(sql.size() > std::string(wells).size() ? ", " : "") + "(10, " +
                   std::to_string(plate) + ", 1, '" + w + "', 1, " + values + ")";
        }
    exec(sql);
    exec(std::string(wells) + "(20, 1, 1, 'A1', 1, 2001, NULL, NULL, NULL, '07/10/2026', 'CHIP', 1, 1), "
                              "(20, 1, 1, 'B1', 1, 2002, NULL, NULL, NULL, '07/10/2026', 'CHIP', 1, 0), "
                              "(20, 1, 1, 'C1', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                              "(20, 1, 1, 'D1', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                              "(20, 2, 1, 'A1', 1, 2003, NULL, NULL, NULL, '08/10/2026', 'CHIP', 1, NULL), "
                              "(20, 2, 1, 'B1', 1, 2002, NULL, NULL, NULL, '08/10/2026', 'CHIP', 2, 5), "
                              "(20, 2, 1, 'C1', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                              "(20, 2, 1, 'D1', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
}
