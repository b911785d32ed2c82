// Field work against a real data server holding the application's schema (SQLite; PostgreSQL in the
// _postgres run): a lot goes out as a field database, the crews fill it (plain SQLite, as their own
// application would) and it comes back: plantings in passes, collected wells plate by plate with their
// repetitions, plate and project statuses, every refusal of a file that does not belong here, and the
// one ending of every run. The crew's file is never changed by an import.

#include "UCampoFixture.h"

#include "exchange/UImp_Plantio.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXCampoFile.h"

#include <openssl/evp.h>

#include <sys/stat.h>

using namespace campo_test;

namespace {

// Uppercase hex of n bytes, two digits per byte, the format of the stored hash column.
std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

// Reverses Hex, two characters per byte in base 16. A trailing odd character is ignored, and
// std::stoi throws on text that is not hex.
std::vector<unsigned char> Unhex(const std::string& s) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Expected result texts: planting success (followed by the counts), plantings already imported,
// plates success, and plates already imported.
const char* const kPlantioOk = "Importação dos dados finalizado com sucesso.\r\n Plantios Importados: ";
const char* const kPlantioAgain =
    "Todos os plantios já FORAM importados.\r\nBanco de dados já importado anteriormente.";
const char* const kColetaOk = "Importação das placas finalizado com sucesso.";
const char* const kColetaAgain =
    "Todas as placas já FORAM importadas.\r\nBanco de dados já importado anteriormente.";

} // namespace

TEST_F(CampoTest, PlantingExportFilledByTheCrewIsImportedOnce) {
    Tratamentos(1001, 10);
    const std::string file = Export(ciPlantio, "PLANTIO.MDB");
    EXPECT_EQ(Shown(), "Dados do plantio exportado com sucesso.\r\n");
    EXPECT_TRUE(OtherAcquires(1));
    {
        TCrew crew(file);
        // what the crews' application reads
        EXPECT_EQ(crew.Rows("SELECT COUNT(*), MIN(ncc), MAX(ncc) FROM Planta"), "10,1001.0,1010.0");
        EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Plantio"), "0");
        EXPECT_EQ(crew.Rows("SELECT id_slote, nome, qte_tratamento FROM Lote"), "1,SL1,500");
        EXPECT_EQ(crew.Rows("SELECT id_user, nome, codigo, senha FROM Usua"), "10,ANA CAMPO,ANA,S3NH4");
        EXPECT_EQ(crew.Rows("SELECT id, maquina, rela_inicial, rela_final, id_lote, descricao_lote, info_db, "
                            "id_genotipagem, version_mdb, cb_ncc, cb_nc_plantio FROM Configuracao"),
                  "1,,2000.0,9999.0,1,LOTE NORTE,0,1,01.000,0,0");
        // the field password, checked as the contract says
        const std::string row = crew.Rows("SELECT algorithm, iterations, salt, hash FROM _XMDB_PASSWORD");
        // The row is split at commas into algorithm, iterations, salt and hash; these offsets hold
        // only while no field contains a comma.
        const auto c1 = row.find(','), c2 = row.find(',', c1 + 1), c3 = row.find(',', c2 + 1);
        ASSERT_EQ(row.substr(0, c1), "PBKDF2-SHA256");
        const auto salt = Unhex(row.substr(c2 + 1, c3 - c2 - 1));
        unsigned char hash[32];
        // Recomputes PBKDF2-HMAC-SHA256 over the 7-byte field password, using the stored salt and
        // iteration count, into 32 bytes that must equal the stored hash in uppercase hex.
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(kFieldDBPassword, 7, salt.data(), static_cast<int>(salt.size()),
                                    std::stoi(row.substr(c1 + 1, c2 - c1 - 1)), EVP_sha256(), 32, hash),
                  1);
        EXPECT_EQ(Hex(hash, 32), row.substr(c3 + 1));
        // the field work: ten plantings, one undone, one undo without who and when
        crew.Machine("COLETOR-01");
        // Ten plantings, keys 2001..2010 for NCC 1001..1010. For i = 2 the time is day 03, second
        // 02, which is the row later checked for NCC 1003.
        for (int i = 0; i < 10; ++i)
            crew.Exec("INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio) VALUES (1, " +
                      std::to_string(2001 + i) + ", " + std::to_string(1001 + i) + ", 10, '2025-03-0" +
                      std::to_string(i % 9 + 1) + " 08:00:0" + std::to_string(i % 10) + "')");
        // The first undo has who and when; the second has neither, and the import reports it as
        // ignored.
        crew.Exec(
            "INSERT INTO Plantio_Exc (id_slote, nc_plantio, ncc, id_user, data_plantio, user_plantio_exc, "
            "data_plantio_exc) VALUES (1, 2001, 1001, 10, '2025-03-01 08:00:00', 10, '2025-03-02 09:00:00'), "
            "(1, 2002, 1002, 10, '2025-03-02 08:00:01', NULL, NULL)");
    }
    // Once the crew's connection has closed, the file must be readable and writable by its owner
    // only (0600).
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Snapshots of the file's bytes and of the directory listing, compared after each import to
    // show that neither changes.
    const std::string bytes = Bytes(file);
    const auto files = Files();

    TXGenotipagemPlantioColeta& pc = Pc();
    TRun r = Run(pc, coImportar, file);
    ASSERT_TRUE(r.End);
    EXPECT_EQ(r.End->End, ceSuccess);
    // Eleven are imported, the ten plantings plus the complete undo; the undo without a user is
    // the one ignored.
    EXPECT_EQ(Shown(), std::string(kPlantioOk) +
                           "11\r\n Plantios Atualizados: 0\r\n Plantios Ignorados(atualizados): 1");
    EXPECT_EQ(pc.Plantio.Transf.Rows, 10);
    EXPECT_EQ(pc.Plantio.Transf.Passes, 12);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio WHERE id_genotipagem=1 AND id_lote=1 AND origem_plantio = "
                    "'COLETOR-01' AND user_plantio = 10"),
              10);
    EXPECT_EQ(Rows("SELECT ncc, nc_plantio, data_plantio FROM plantio WHERE ncc = 1003"),
              "1003,2003,2025-03-03 08:00:02");
    EXPECT_EQ(Rows("SELECT ncc, origem_plantio_exc, data_plantio_exc, user_plantio_exc FROM plantio_exc"),
              "1001,COLETOR-01,2025-03-02 09:00:00,10");
    // A planting import sets the project status to 4 and reports it in StatusOut.
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "4");
    EXPECT_EQ(pc.StatusOut, 4);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(OtherAcquires(1));
    EXPECT_EQ(Bytes(file), bytes);
    EXPECT_EQ(Files(), files);

    // the same file again writes nothing and leaves the status
    Exec("UPDATE genotipagem SET status = 5 WHERE id = 1");
    r = Run(Pc(), coImportar, file);
    EXPECT_EQ(Shown(), kPlantioAgain);
    // All 12 rows of the file, 10 plantings and 2 undos, are discarded, so the table counts stay
    // at 10 and 1.
    EXPECT_EQ(mPc->Plantio.Transf.Discarded, 12);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio"), 10);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio_exc"), 1);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "5");
    EXPECT_EQ(Bytes(file), bytes);

    // a second export leaves the planted treatments' plantings in the file
    const std::string again = Export(ciPlantio, "PLANTIO2.MDB");
    // The new export includes the 10 stored plantings, still carrying their origin COLETOR-01.
    EXPECT_EQ(TCrew(again).Rows("SELECT COUNT(*), MIN(origem_plantio) FROM Plantio"), "10,COLETOR-01");
}

// 121 treatments and 120 plantings under keys 3001..3120, except that i = 51 reuses 3050. There is
// also a replanting of 1001 under 3500, and two undos.
TEST_F(CampoTest, PassesOfFiftyNeverLoseRowsSharingARelationKey) {
    Tratamentos(1001, 121);
    const std::string file = Export(ciPlantio, "P120.MDB");
    {
        TCrew crew(file);
        crew.Machine("COLETOR-02");
        crew.Exec("BEGIN");
        // 121 rows in key order; the 50th and 51st share relation key 3050 with different treatments, so
        // the first pass ends inside that group; a replanting of 1001 under a new key in the same sub-lot
        for (int i = 1; i <= 120; ++i) {
            const int key = i == 51 ? 3050 : 3000 + i;
            crew.Exec("INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio) VALUES (1, " +
                      std::to_string(key) + ", " + std::to_string(1000 + i) + ", 10, '2025-03-01 08:00:00')");
        }
        crew.Exec(
            "INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio) VALUES (1, 3500, 1001, "
            "10, '2025-03-05 08:00:00')");
        crew.Exec(
            "INSERT INTO Plantio_Exc (id_slote, nc_plantio, ncc, id_user, data_plantio, user_plantio_exc, "
            "data_plantio_exc) VALUES (1, 3001, 1001, 10, '2025-03-01 08:00:00', 10, '2025-03-05 07:59:00'), "
            "(1, 3002, 1002, 10, '2025-03-01 08:00:01', 10, '2025-03-05 07:59:30')");
        crew.Exec("COMMIT");
    }
    {
        // the reader's passes: 50, 50, then the last 21 with the undone plantings appended
        TXCampoFile f;
        // Reads the crew's file directly, pass after pass, until a pass comes back empty.
        ASSERT_TRUE(f.OpenForImport(file));
        TImp_Plantio imp;
        std::vector<int> sizes;
        std::set<std::pair<double, double>> seen;
        while (true) {
            f.ReadPlantioPass(imp);
            if (imp.Count() == 0)
                break;
            sizes.push_back(imp.Count());
            for (int i = 0; i < imp.Count(); ++i)
                if (!imp.Item(i).Excluido())
                    seen.insert({imp.Item(i).NC_PLANTIO, imp.Item(i).NCC});
        }
        // Passes of 50, 50 and 23, the last being 21 plantings plus the 2 undos. The two rows
        // under 3050 straddle the first boundary, yet both are seen, giving 121 distinct (key,
        // NCC) pairs.
        EXPECT_EQ(sizes, (std::vector<int>{50, 50, 23}));
        EXPECT_EQ(seen.size(), 121u);
        EXPECT_TRUE(seen.count({3050, 1051}) && seen.count({3050, 1050}));
        // After the empty final pass, Item(0) is out of range.
        EXPECT_THROW(imp.Item(0), std::out_of_range);
    }
    Exec("UPDATE genotipagem SET status = 5 WHERE id = 1");
    TRun r = Run(Pc(), coImportar, file);
    ASSERT_TRUE(r.End);
    // the replanting clashes with the table's key: passed over, not failing the file
    EXPECT_EQ(Shown(), std::string(kPlantioOk) +
                           "122\r\n Plantios Atualizados: 0\r\n Plantios Ignorados(atualizados): 1");
    // 122 imported is the 121 plantings plus 2 undos, less the replanting. The table keeps the 120
    // other plantings, both rows under 3050 among them.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio"), 120);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio WHERE nc_plantio = 3050"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio_exc"), 2);
    // a planting import never lowers the status
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "5");

    // a collection export leaves the key planted twice out
    Placas({501});
    // The collection export holds 118 plantings: the 120 stored less the two under key 3050.
    const std::string coleta = Export(ciColeta, "C.MDB");
    TCrew crew(coleta);
    EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Plantio"), "118");
    EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Plantio WHERE nc_plantio = 3050"), "0");
}

namespace {

// Plantings 1001..1010 of lot 1 from COLETOR-01 under keys 2001..2010.
void Planted(CampoTest& t, const std::function<void(const std::string&)>& exec) {
    (void)t;
    // Builds a single multi-row VALUES list; t is unused.
    std::string v;
    for (int i = 0; i < 10; ++i)
        v += std::string(v.empty() ? "" : ", ") + "(1, 1, 1, " + std::to_string(1001 + i) +
             ", 'COLETOR-01', " + std::to_string(2001 + i) + ", '2025-03-01 08:00:00', 10)";
    exec("INSERT INTO plantio (id_genotipagem, id_lote, id_slote, ncc, origem_plantio, nc_plantio, "
         "data_plantio, user_plantio) VALUES " +
         v);
}

// A crew collects well poco of plate idPlaca with the planting under key at time.
void Collect(TCrew& crew, int idPlaca, const std::string& poco, int key, const std::string& time) {
    // The origem_coleta IS NULL condition limits the update to the file's own uncollected row,
    // leaving rows that were exported as already collected by another computer.
    crew.Exec("UPDATE Placa_Poco SET nc_plantio = " + std::to_string(key) +
              ", user_coleta = 10, data_coleta = '" + time + "' WHERE id_placa = " + std::to_string(idPlaca) +
              " AND poco = '" + poco + "' AND origem_coleta IS NULL");
}

} // namespace

// Two plates of 2 rows by 3 columns, 6 wells each and 12 in all; A1 is a treatment well (T) and B3
// a control (C).
TEST_F(CampoTest, CollectionComesBackWellByWellWithRepetitionsAndStatuses) {
    Tratamentos(1001, 10);
    Planted(*this, [this](const std::string& s) { Exec(s); });
    Exec("UPDATE genotipagem SET status = 4 WHERE id = 1");
    Placas({501, 502});
    const std::string a = Export(ciColeta, "COLETA_A.MDB");
    EXPECT_EQ(Shown(), "Dados do coleta exportado com sucesso.\r\n");
    {
        TCrew crew(a);
        EXPECT_EQ(crew.Rows("SELECT id_placa, placa, codigo, tlinha, tcoluna FROM Placa ORDER BY id_placa"),
                  "501,1,SOJ1-501,2,3;502,1,SOJ1-502,2,3");
        EXPECT_EQ(
            crew.Rows(
                "SELECT poco, linha, coluna, seq_coleta, amostra, status_poco, nc_plantio FROM Placa_Poco "
                "WHERE id_placa = 501 AND poco IN ('A1', 'B3') ORDER BY poco"),
            "A1,1,1,1,T,0,;B3,2,3,6,C,0,");
        EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Placa_Poco"), "12");
        EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Plantio"), "10");
        EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Planta"), "0");
        EXPECT_EQ(crew.Rows("SELECT COUNT(*) FROM Lote"), "0");
        EXPECT_EQ(crew.Rows("SELECT info_db FROM Configuracao"), "1");
        crew.Machine("COLETOR-A");
        // plate 501 whole (five treatment wells), plate 502 two wells; a control well is never imported
        const char* wells[] = {"A1", "A2", "A3", "B1", "B2"};
        // Keys 2001..2005 go to plate 501's five treatment wells, one second apart.
        for (int i = 0; i < 5; ++i)
            Collect(crew, 501, wells[i], 2001 + i, "2025-04-01 10:00:0" + std::to_string(i));
        Collect(crew, 502, "A1", 2006, "2025-04-01 11:00:00");
        Collect(crew, 502, "A2", 2007, "2025-04-01 11:00:01");
        Collect(crew, 502, "B3", 2010, "2025-04-01 11:00:02");
        // a relation key the file does not plant
        Collect(crew, 502, "B2", 7777, "2025-04-01 11:00:03");
    }
    const std::string bytes = Bytes(a);
    TRun r = Run(Pc(1, 1, ciColeta), coImportar, a);
    ASSERT_TRUE(r.End);
    // Seven wells are written: five on 501, plus A1 and A2 on 502. On 502, B3 is a control, and
    // B2's key 7777 has no planting, which the message reports once.
    EXPECT_EQ(
        Shown(),
        std::string(kColetaOk) +
            "|Há 1 poço(s) coletado(s) sem plantio relacionado no banco de dados; não foram importados.");
    EXPECT_EQ(Rows("SELECT poco, ncc, id_lote, id_slote, origem_plantio, origem_coleta, user_coleta, "
                   "status_poco FROM "
                   "genotip_placa_poco WHERE id_placa = 501 AND poco = 'A2'"),
              "A2,1002,1,1,COLETOR-01,COLETOR-A,10,1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM genotip_placa_poco WHERE origem_coleta = 'COLETOR-A'"), 7);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM genotip_placa_poco"), 12);
    // Plate 501, fully collected, gets status 2; 502, partly collected, gets 1; the project moves
    // to 5.
    EXPECT_EQ(Rows("SELECT id_placa, status FROM genotip_placa ORDER BY id_placa"), "501,2;502,1");
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "5");
    EXPECT_EQ(Bytes(a), bytes);
    EXPECT_TRUE(OtherAcquires(1));

    // the same file again: equal times are left as they are
    r = Run(Pc(1, 1, ciColeta), coImportar, a);
    // rfind(..., 0) == 0 checks only that the message starts with the already-imported text.
    EXPECT_EQ(Shown().rfind(kColetaAgain, 0), 0u) << Shown();

    // a second computer: collects 501 A1 again (a second repetition) and 502 A3 (not yet collected)
    const std::string b = Export(ciColeta, "COLETA_B.MDB");
    {
        TCrew crew(b);
        // The second export shows 501 A1 as collected by COLETOR-A, in repetition 1, with its key.
        EXPECT_EQ(
            crew.Rows(
                "SELECT origem_coleta, status_poco, nc_plantio FROM Placa_Poco WHERE id_placa = 501 AND "
                "poco = 'A1'"),
            "COLETOR-A,1,2001.0");
        crew.Machine("COLETOR-B");
        // A new A1 row without an origin collects an already collected well again, and it is
        // stored as repetition 2.
        crew.Exec(
            "INSERT INTO Placa_Poco (id_placa, placa, poco, linha, coluna, seq_coleta, amostra, status_poco, "
            "nc_plantio, user_coleta, data_coleta) VALUES (501, 1, 'A1', 1, 1, 1, 'T', 0, 2008, 10, "
            "'2025-04-02 09:00:00')");
        Collect(crew, 502, "A3", 2009, "2025-04-02 09:00:01");
    }
    r = Run(Pc(1, 1, ciColeta), coImportar, b);
    EXPECT_EQ(Shown(), kColetaOk);
    EXPECT_EQ(
        Rows("SELECT status_poco, ncc, origem_coleta FROM genotip_placa_poco WHERE id_placa = 501 AND poco = "
             "'A1' ORDER BY status_poco"),
        "1,1001,COLETOR-A;2,1008,COLETOR-B");
    EXPECT_EQ(
        Rows("SELECT status_poco, ncc, origem_coleta FROM genotip_placa_poco WHERE id_placa = 502 AND poco = "
             "'A3'"),
        "1,1009,COLETOR-B");
    // Both plates now hold wells from two computers and take status 99.
    EXPECT_EQ(Rows("SELECT id_placa, status FROM genotip_placa ORDER BY id_placa"), "501,99;502,99");

    // the second computer again, later for its own A1: only its repetition changes
    {
        TCrew crew(b);
        // Only rows without an origin, the second computer's own, change: A1 gets a later time and
        // key 2010, while A3 gets a time earlier than the one stored.
        crew.Exec(
            "UPDATE Placa_Poco SET data_coleta = '2025-04-03 09:00:00', nc_plantio = 2010 WHERE id_placa = "
            "501 AND poco = 'A1' AND origem_coleta IS NULL");
        crew.Exec(
            "UPDATE Placa_Poco SET data_coleta = '2025-04-01 00:00:00' WHERE id_placa = 502 AND poco = 'A3' "
            "AND origem_coleta IS NULL");
    }
    r = Run(Pc(1, 1, ciColeta), coImportar, b);
    EXPECT_EQ(Shown(), kColetaOk);
    // Repetition 1 from COLETOR-A keeps its time; repetition 2 takes NCC 1010 and the new time.
    EXPECT_EQ(Rows("SELECT status_poco, ncc, origem_coleta, data_coleta FROM genotip_placa_poco WHERE "
                   "id_placa = 501 "
                   "AND poco = 'A1' ORDER BY status_poco"),
              "1,1001,COLETOR-A,2025-04-01 10:00:00;2,1010,COLETOR-B,2025-04-03 09:00:00");
    // an earlier time is left
    EXPECT_EQ(Rows("SELECT data_coleta FROM genotip_placa_poco WHERE id_placa = 502 AND poco = 'A3'"),
              "2025-04-02 09:00:01");
}

// Each refused file is a copy of one planting export with one planting added and a change applied.
// No run starts, nothing is enabled, the file is left as it was, and no planting is written.
TEST_F(CampoTest, FilesThatDoNotBelongAreRefusedBeforeTheProjectIsTaken) {
    Tratamentos(1001, 3);
    const std::string file = Export(ciPlantio, "BASE.MDB");
    auto variant = [&](const std::string& name, const std::vector<std::string>& sqls) {
        const std::string f = Path(name);
        fs::copy_file(file, f);
        TCrew crew(f);
        crew.Machine("COLETOR-01");
        crew.Exec("INSERT INTO Plantio (id_slote, nc_plantio, ncc, id_user, data_plantio) VALUES (1, 2001, "
                  "1001, 10, "
                  "'2025-03-01 08:00:00')");
        for (const auto& s : sqls)
            crew.Exec(s);
        return f;
    };
    struct Case {
        std::string file;
        int64_t project, lote;
        int info;
        const char* shown;
    };
    // The cases cover: lot, kind or project not matching the selection; a blank machine; missing
    // configuration; plantings that all carry an origin; text where a number is due (the field and
    // value are quoted); collection data absent; a missing table, a missing file and an empty
    // name.
    const std::vector<Case> cases = {
        {variant("LOTE.MDB", {}), 1, 2, ciPlantio,
         "Lote selecionado não confere com o lote a ser importado.\r\nLote a ser importado:[LOTE NORTE]"},
        {variant("KIND.MDB", {}), 1, 1, ciColeta,
         "Dados a transferir selecionado não confere com os dados  a ser importado.\r\nBANCO DE DADOS CONTÉM "
         "A "
         "INFORMAÇÃO DE :[Plantio]"},
        {variant("PROJ.MDB", {}), 2, 1, ciPlantio,
         "Dados a transferir não confere com o projeto selecionado."},
        {variant("MAQ.MDB", {"UPDATE Configuracao SET maquina = '   '"}), 1, 1, ciPlantio,
         "Banco de dados sem informação do Computador utilizado no Plantio/Coleta."},
        {variant("NOCFG.MDB", {"DELETE FROM Configuracao"}), 1, 1, ciPlantio,
         "Não foi encontrado informação de configuração do banco de dados.\r\nEnvie o banco de dados ao "
         "Suporte "
         "Técnico."},
        {variant("EMPTY.MDB", {"UPDATE Plantio SET origem_plantio = 'X'"}), 1, 1, ciPlantio,
         "Não há dados de plantio a serem importados nesse banco de dados."},
        {variant("TYPE.MDB", {"UPDATE Plantio SET ncc = '1001) OR (1=1'"}), 1, 1, ciPlantio,
         "Valor inválido no campo [NCC] (NC_PLANTIO 2001): '1001) OR (1=1'"},
        {variant("NOCOL.MDB", {"UPDATE Configuracao SET info_db = 1"}), 1, 1, ciColeta,
         "Não há dados de COLETA a serem importados nesse banco de dados."},
        {variant("PLACA.MDB", {"UPDATE Configuracao SET info_db = 1",
                               "INSERT INTO Placa_Poco (id_placa, placa, poco, linha, coluna, seq_coleta, "
                               "amostra, status_poco, "
                               "nc_plantio) VALUES ('9) OR (1=1', 1, 'A1', 1, 1, 1, 'T', 0, 2001)"}),
         1, 1, ciColeta, "Valor inválido no campo [ID_PLACA]: '9) OR (1=1'"},
        {variant("CFGTYPE.MDB", {"UPDATE Configuracao SET id_lote = 'um'"}), 1, 1, ciPlantio,
         "Valor inválido no campo [ID_LOTE]: 'um'"},
        {variant("NOTAB.MDB", {"DROP TABLE Plantio_Exc"}), 1, 1, ciPlantio,
         "Erro ao Validar a estrutura das tabelas: \r\nTabela: Plantio_Exc não encontada."},
        {Path("NONE.MDB"), 1, 1, ciPlantio, "Banco de dados informado não encontrado."},
        {"", 1, 1, ciPlantio, "Informe o nome do banco de dados."},
    };
    for (const Case& c : cases) {
        const std::string bytes = Bytes(c.file);
        TRun r = Run(Pc(c.project, c.lote, c.info), coImportar, c.file);
        EXPECT_FALSE(r.Started) << c.file;
        EXPECT_EQ(Shown(), c.shown) << c.file;
        EXPECT_TRUE(enables.empty()) << c.file;
        EXPECT_EQ(Bytes(c.file), bytes) << c.file;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plantio"), 0);
    // exports: an existing file, a collection without plates (nothing is left behind)
    EXPECT_FALSE(Run(Pc(), coExportar, file).Started);
    EXPECT_EQ(Shown(), "Banco de dados informado já existe.");
    // A collection export with no plates, and then with a plate but no planted treatments, is
    // refused and leaves no file behind.
    TRun r = Run(Pc(1, 1, ciColeta), coExportar, Path("NOPLATES.MDB"));
    EXPECT_EQ(Shown(), "Não há placas geradas para o projeto.");
    EXPECT_FALSE(fs::exists(Path("NOPLATES.MDB")));
    Placas({501});
    r = Run(Pc(1, 1, ciColeta), coExportar, Path("NOTHING.MDB"));
    EXPECT_EQ(Shown(), "Não há tratamentos a coletar nesse Lote.");
    EXPECT_FALSE(fs::exists(Path("NOTHING.MDB")));
    // a lot deleted after the screen listed it: no file without its configuration
    TXGenotipagemPlantioColeta& gone = Pc(1, 2, ciPlantio);
    Exec("DELETE FROM slote_plantio WHERE id_genotipagem = 1 AND id_lote = 2");
    Exec("DELETE FROM lote_plantio WHERE id_genotipagem = 1 AND id_lote = 2");
    r = Run(gone, coExportar, Path("GONE.MDB"));
    EXPECT_EQ(r.End->End, ceFailed);
    EXPECT_EQ(Shown(), "Erro ao Exportar os dados de Configuração : 2\r\nErro : Lote não encontrado.|Erro ao "
                       "importar os dados.");
    EXPECT_FALSE(fs::exists(Path("GONE.MDB")));
    EXPECT_TRUE(OtherAcquires(1));
}

// A database check or trigger rejects the update of plate 502's well. The run ends in ceSQLError
// at step upd_poco.3, none of the three wells is written (not even plate 501's), and all statuses
// stay as they were.
TEST_F(CampoTest, AnSQLErrorMidImportWritesNoPlateAndTheNextRunCompletes) {
    Tratamentos(1001, 10);
    Planted(*this, [this](const std::string& s) { Exec(s); });
    Exec("UPDATE genotipagem SET status = 4 WHERE id = 1");
    Placas({501, 502});
    const std::string file = Export(ciColeta, "C.MDB");
    {
        TCrew crew(file);
        crew.Machine("COLETOR-A");
        Collect(crew, 501, "A1", 2001, "2025-04-01 10:00:00");
        Collect(crew, 501, "A2", 2002, "2025-04-01 10:00:01");
        Collect(crew, 502, "A1", 2003, "2025-04-01 10:00:02");
    }
    // the second plate's well is refused by the engine (a check on PostgreSQL, a trigger on SQLite)
    if (UsePostgres())
        Exec("ALTER TABLE genotip_placa_poco ADD CONSTRAINT boom CHECK (id_placa <> 502 OR origem_coleta IS "
             "NULL)");
    else
        Exec("CREATE TRIGGER boom BEFORE UPDATE ON genotip_placa_poco WHEN NEW.id_placa = 502 AND "
             "NEW.origem_coleta IS NOT NULL BEGIN SELECT RAISE(ABORT, 'boom'); END");
    TRun r = Run(Pc(1, 1, ciColeta), coImportar, file);
    ASSERT_TRUE(r.End);
    EXPECT_EQ(r.End->End, ceSQLError);
    EXPECT_EQ(r.End->Step, "upd_poco.3");
    EXPECT_EQ(Shown().rfind("sql error upd_poco.3:", 0), 0u) << Shown();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM genotip_placa_poco WHERE origem_coleta IS NOT NULL"), 0);
    EXPECT_EQ(Rows("SELECT status FROM genotip_placa ORDER BY id_placa"), "0;0");
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "4");
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(OtherAcquires(1));
    Exec(UsePostgres() ? "ALTER TABLE genotip_placa_poco DROP CONSTRAINT boom" : "DROP TRIGGER boom");
    // With the check removed, the same file imports all three wells and both plates get status 1.
    r = Run(*mPc, coImportar, file);
    EXPECT_EQ(Shown(), kColetaOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM genotip_placa_poco WHERE origem_coleta = 'COLETOR-A'"), 3);
    EXPECT_EQ(Rows("SELECT status FROM genotip_placa ORDER BY id_placa"), "1;1");

    // the semaphore held by another session
    auto otherConn = Connect();
    auto other = OpenSession(*otherConn);
    other->gui.SemaphoreAcquire("SMF_PRJ", "", "1", true, false);
    ASSERT_EQ(other->WaitLine({"acquired:", "inuse:"}), "acquired:SMF_PRJ::1");
    r = Run(*mPc, coImportar, file);
    EXPECT_EQ(r.End->End, ceInUse);
    EXPECT_EQ(Shown(),
              "Outra sessão acessando este Projeto da Genotipagem.\r\nAguarde alguns segundos e tente a "
              "atualização novamente.");
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
}
