/*
 * Builds the fixed list of screens the screenshot tour visits, and the two files that two of those
 * screens import. The list is a static built on the first call. Each entry gives the picture's
 * file name, the screen class, the operation (kOpen or 1 to 4) and the screen's parameters. Some
 * entries also give text to type, a button or buttons to press, and a function that makes the file
 * their open dialog is answered with. TreatmentListFile and SelectionWithErrorsFile write into the
 * picture folder and return the path, or an empty string when they cannot.
 */
#include "app/UXScreenshotShots.h"

#include "exchange/UXMDBConnection.h"
#include "exchange/UXTransfFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The files the tour's screens read lie beside the pictures (scripts/screenshots keeps only the pictures
// of that folder).
std::filesystem::path FilesFolder() {
    // Uses SV_SCREENSHOT_DIR when it is set and not empty; otherwise a folder in the temporary
    // directory named with this process id, so two runs do not share files.
    const char* pictures = std::getenv("SV_SCREENSHOT_DIR");
    const auto folder = pictures && *pictures ? std::filesystem::path(pictures)
                                              : std::filesystem::temp_directory_path() /
                                                    ("sv-screenshots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A breeder's treatment list for the transfer screen to import.
std::string TreatmentListFile() {
    const auto folder = FilesFolder();
    const std::string file = (folder / "TRATAMENTOS SJ27TRT.MDB").string();
    // A file from an earlier run is removed, so each run starts from a new model and rows from
    // that run are not kept.
    std::filesystem::remove(file);
    if (!TXTransfFile::CreateModel(mdkTratamento, file))
        return {};
    TXMDBConnection conn;
    conn.Open("Data Source=" + file);
    // All 36 inserts go in one transaction.
    conn.BeginTrans();
    const char* const parents[] = {"BRS 284 X M 6410", "TMG 7062 X NS 5959", "M 5917 X BMX DESAFIO"};
    // Rows come in pairs: i=4 and i=5 both get nc 4103 and lineage SJ27-1103, with rep 1 and 2,
    // ncc 27030005 and 27030006, and collection order 5 and 6; the genealogy cycles through the
    // three crosses.
    for (int i = 0; i < 36; ++i)
        conn.Execute("INSERT INTO Tratamento (ncc, nc, rep, ordem_coleta, linhagem, genealogia) VALUES (" +
                     std::to_string(27030001 + i) + ", " + std::to_string(4101 + i / 2) + ", " +
                     std::to_string(1 + i % 2) + ", " + std::to_string(i + 1) + ", 'SJ27-" +
                     std::to_string(1101 + i / 2) + "', '" + parents[i % 3] + "')");
    conn.CommitTrans();
    conn.Close();
    return file;
}

// A breeders' seed selection for the chipper project with the mistakes such files carry.
std::string SelectionWithErrorsFile() {
    const auto folder = FilesFolder();
    const std::string file = (folder / "SJ27CHP_SELECAO.CSV").string();
    // Binary mode, so the \r\n line ends are written exactly as given.
    std::ofstream out(file, std::ios::binary);
    // The file is semicolon-separated with a header. Its rows give one envelope two wells, repeat
    // a row entirely, carry a fractional envelope id, a lineage with its cross appended, an
    // unselected row, another project code and an empty well.
    out << "SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO\r\n"
           "S;1;27040001;SJ27-1101;SJ27CHP001;A1;SJ27CHP\r\n"
           "S;1;27040001;SJ27-1101;SJ27CHP001;A2;SJ27CHP\r\n"
           "S;1;27040002;SJ27-1102;SJ27CHP001;B1;SJ27CHP\r\n"
           "S;1;27040002;SJ27-1102;SJ27CHP001;B1;SJ27CHP\r\n"
           "S;2;27040003.5;SJ27-1103;SJ27CHP001;C1;SJ27CHP\r\n"
           "S;2;27040004;SJ27-1104 BRS 284 X M 6410 RETROCRUZA;SJ27CHP002;A1;SJ27CHP\r\n"
           "N;2;27040005;SJ27-1105;SJ27CHP002;A2;SJ27CHP\r\n"
           "S;3;27040006;SJ27-1106;SJ27CHP002;B2;SJ26CHP\r\n"
           "S;3;27040007;SJ27-1107;SJ27CHP002;;SJ27CHP\r\n";
    // Returns an empty string when the stream failed during the open or the write.
    return out ? file : std::string();
}

} // namespace

// scripts/screenshots fills the database from scripts/screenshots.sql before this tour (record 1 of
// each table exists).
const std::vector<TXScreenShot>& ScreenShots() {
    // Built once, on the first call; the returned reference stays valid for the life of the
    // program. An entry's file function is called only by the tour's Click, just before its
    // buttons are pressed, so the file is made only when that screen is reached.
    static const std::vector<TXScreenShot> shots = {
        {"defaults.png", "TFDefaultsSelect", kOpen, nullptr},
        {"pessoa-sel.png", "TFPessoaSel", kOpen, nullptr},
        {"pessoa-insert.png", "TFPessoaCad", 1, nullptr, "nome=FERNANDA LIMA DE SOUZA"},
        {"direito-sel.png", "TFDireitoSel", kOpen, nullptr},
        {"convenio-update.png", "TFConvenioCad", 2, "id=1"},
        {"lista-update.png", "TFListaCad", 2, "id=1"},
        {"item-update.png", "TFItemCad", 2, "id=1"},
        {"gene-update.png", "TFGeneCad", 2, "id=1;id_cultura=1"},
        {"safra-update.png", "TFSafraCad", 2, "id=1;id_cultura=1"},
        {"cultura-sel.png", "TFCulturaSel", kOpen, nullptr},
        {"cultura-insert.png", "TFCulturaCad", 1, nullptr},
        {"cultura-update.png", "TFCulturaCad", 2, "id=1"},
        {"cultura-consult.png", "TFCulturaCad", 3, "id=1"},
        {"cultura-delete.png", "TFCulturaCad", 4, "id=1"},
        {"municipio-sel.png", "TFMunicipioSel", kOpen, nullptr},
        {"municipio-update.png", "TFMunicipioCad", 2, "id=1"},
        {"localplantio-sel.png", "TFLocalPlantioSel", kOpen, nullptr},
        {"localplantio-update.png", "TFLocalPlantioCad", 2, "id=1"},
        {"localplantio-insert.png", "TFLocalPlantioCad", 1, nullptr,
         "codigo=RVD01;nome=ESTACAO RIO VERDE;id_municipio=3;endereco=RODOVIA GO-174 KM "
         "12;regiao=CENTRO-OESTE;altitude=748;"
         "latitude=17 47 53 S;longitude=50 55 41 W"},
        {"grupo-sel.png", "TFGrUsuarioSel", kOpen, nullptr},
        {"grupo-rights.png", "TFGrUsuarioCad", 2, "id=1"},
        {"modgabarito-sel.png", "TFModGabaritoSel", kOpen, nullptr},
        {"modgabarito-update.png", "TFModGabaritoCad", 2, "id=1;id_cultura=1"},
        {"genotipagem-insert.png", "TFGenotipagemCad", 1, "id_cultura=1;id_safra=1;id_convenio=1",
         "projeto_codigo=SJ27SEL;sequencia_inicial=2001;total_placa=2;pesquisador_responsavel=MARIANA ALVES;"
         "responsavel_coleta=JOAO BATISTA;data_envio=15022027;data_resultado=31032027"},
        {"genotipagem-update.png", "TFGenotipagemCad", 2, "id=1;id_cultura=1;id_safra=1;id_convenio=1"},
        {"genotipagem-sel.png", "TFGenotipagemSel", kOpen, nullptr},
        {"gabarito.png", "TFGenotipagemGabarito", kOpen, "id=2;id_cultura=1;id_safra=1;id_convenio=1"},
        {"transferencia.png", "TFGenotipagemTransf", kOpen, "id=1;id_cultura=1;id_safra=1;id_convenio=1"},
        {"lotelab-sel.png", "TFLoteLabSel", kOpen,
         "id_genotipagem=2;projeto_codigo=SJ26LAB;sequencia_inicial=1;tipo_coleta=Relacional"},
        {"lotelab-placas.png", "TFRelaPlacaLoteCad", kOpen,
         "id_genotipagem=2;id_lote_lab=1;nome_lote=LOTE 01;status=1;exportar=N"},
        {"lotelab-exportar.png", "TFRelaPlacaLoteCad", kOpen,
         "id_genotipagem=2;id_lote_lab=2;nome_lote=LOTE 02;status=2;exportar=S;projeto_codigo=SJ26LAB"},
        {"modgabarito-design.png", "TFModGabaritoCad", 2, "id=2;id_cultura=1", nullptr, "Desenhar Modelo"},
        {"relatorios.png", "TFGenotipagemRel", kOpen, "id=2;id_cultura=1;id_safra=1;id_convenio=1",
         "Arquivo=/home/ana/relatorios/SJ26LAB_PLACAS.CSV"},
        {"plantio-coleta.png", "TFGenotipagemPlantioColeta", kOpen,
         "id=3;id_cultura=1;id_safra=1;id_convenio=1"},
        {"gabarito-coletado.png", "TFGenotipagemGabarito", kOpen,
         "id=3;id_cultura=1;id_safra=1;id_convenio=1"},
        {"transferencia-importada.png", "TFGenotipagemTransf", kOpen,
         "id=4;id_cultura=1;id_safra=1;id_convenio=1", nullptr, nullptr, TreatmentListFile,
         "Banco de Dados MS Access;Importar"},
        {"maqc.png", "TFTAVRIN_MAQC", kOpen, "arquivo_origem=/home/ana/selecao/SJ26CHP_Selecao_Safra26.csv",
         "Projeto=SJ26CHP"},
        {"chipper.png", "TFGenotipagemChipper", kOpen, "id=5;id_cultura=1;id_safra=1;id_convenio=1"},
        {"chipper-selecao-erros.png", "TFGenotipagemChipper", kOpen,
         "id=5;id_cultura=1;id_safra=1;id_convenio=1", "Info=Chipper Tavrin - Selecionador de Semente",
         nullptr, SelectionWithErrorsFile, "Arquivo;Importar"},
        {"api-servers.png", "TFAPI_ServersSel", kOpen, nullptr},
    };
    return shots;
}
