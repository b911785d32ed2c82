#pragma once
// A Relacional project with collected plates for the laboratory batch tests, inserted by SQL (the
// plate screens make them in real use). Needs the whole schema, crop 1 and person/user 7.
//
// Template 1: one plate of four wells in collection order A1 (T), B1 (T), C1 (control "NEG"),
// D1 (control without text). Project 10 "PRJ". Batches L1 (0, empty), L2 (1, holds P005),
// L3 (2, closed). Plates P001..P006 with statuses 0, 1, 2, 99, 2, 2:
//   P002: A1 without its treatment, B1 = 123456789012345678 (an empty treatment well: leaves as 1);
//   P003, P006: both treatment wells filled (leave as 2); P005 in L2.

#include <functional>
#include <string>

inline void InsertLoteLabFixture(const std::function<void(const std::string&)>& exec) {
    exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, id_cultura, qte_placa, poco_util, poco_controle) "
         "VALUES (1, 'G4', 4, 1, 1, 1, 2, 2)");
    exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra, "
         "info_controle) VALUES (1, 1, 1, 1, 1, 'A1', 'T', NULL), (1, 1, 2, 2, 1, 'B1', 'T', NULL), "
         "(1, 1, 3, 3, 1, 'C1', 'C', 'NEG'), (1, 1, 4, 4, 1, 'D1', 'C', NULL)");
    exec("INSERT INTO genotipagem (id, projeto_codigo, sequencia_inicial, tipo_coleta, total_placa, "
         "id_cultura, "
         "id_gabarito, status) VALUES (10, 'PRJ', 1, 'R', 6, 1, 1, 5)");
    exec("INSERT INTO lote_lab (id_genotipagem, id_lote_lab, nome, status) VALUES (10, 1, 'L1', 0), "
         "(10, 2, 'L2', 1), (10, 3, 'L3', 2)");
    exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status, id_lote_lab, nome) VALUES "
         "(10, 1, 0, NULL, 'P001'), (10, 2, 1, NULL, 'P002'), (10, 3, 2, NULL, 'P003'), "
         "(10, 4, 99, NULL, 'P004'), (10, 5, 2, 2, 'P005'), (10, 6, 2, NULL, 'P006')");
    for (int plate = 1; plate <= 6; ++plate) {
        const std::string p = std::to_string(plate);
        const std::string a1 = plate == 2 ? "NULL" : std::to_string(1000 + plate);
        const std::string b1 = plate == 2 ? "123456789012345678" : std::to_string(2000 + plate);
        exec(
            "INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, ncc, status_poco) VALUES "
            "(10, " +
            p + ", 1, 'A1', " + a1 + ", 1), (10, " + p + ", 1, 'B1', " + b1 + ", 1), (10, " + p +
            ", 1, 'C1', NULL, 1), (10, " + p + ", 1, 'D1', NULL, 1)");
    }
}
