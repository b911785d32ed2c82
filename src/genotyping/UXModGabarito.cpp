/*
 * Creates empty model files, loads and checks a user's model file, and exports the stored archive
 * back to a folder. Load builds everything into a fresh model and assigns it over this one only
 * once every step has passed. It opens the file read-only, runs the structure check and then the
 * view checks of kChecks in order, reads the plate dimensions and the wells, and packs the file
 * into an archive inside a private temporary folder. Export writes that archive into a private
 * temporary folder, unpacks it there and copies the file to the target without overwriting
 * anything. Stages go to the optional OnWait callback through Wait, and every path that has shown
 * a stage clears it with Wait({}).
 */
#include "genotyping/UXModGabarito.h"

#include "exchange/UDB_Struct.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "exchange/UXZip.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string Num(const TXVariant& v) {
    return std::to_string(v.AsInt64());
}

// Empty or null fields read as 0, so a missing plate, row or column number never raises the maxima
// taken in Load.
int Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : static_cast<int>(v.AsInt64());
}

// Null fields become empty text rather than reaching AsString.
std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// A private folder for the archives: the user's folders never get a file of ours.
std::optional<std::string> PrivateFolder(QTemporaryDir& dir) {
    // An invalid folder gives nullopt; Load then reports kPackError and Export reports its own
    // folder error.
    if (!dir.isValid())
        return std::nullopt;
    // encodeName gives the path in the local 8-bit file-name encoding, which is what
    // std::filesystem takes as a native path.
    return std::string(QFile::encodeName(dir.path()).constData());
}

// The query's rows are not read: any row in the view gets this one fixed message.
std::string PlacaCheck(TXMDBQuery&) {
    return Utf8ToCp1252("Conferência do campo [Placa]: \r\n Esse campo deve conter somente o valor 1.");
}

// Only the current row is read. The expected maximum is lowest + wells - 1: min_seq_coleta 1 with
// qte_seq_coleta 96 expects 96, shown beside the max_seq_coleta actually found.
std::string FaixaSeqCheck(TXMDBQuery& q) {
    const int64_t lowest = q.FieldByName("min_seq_coleta").AsInt64();
    const int64_t wells = q.FieldByName("qte_seq_coleta").AsInt64();
    return Utf8ToCp1252("Conferência da sequência de coleta incompleta: \r\n Placa: ") +
           Num(q.FieldByName("placa")) + "." + "\r\n" +
           " Maior Sequencia encontrada: " + Num(q.FieldByName("max_seq_coleta")) + "." + "\r\n" +
           " Maior Sequencia esperada: " + std::to_string(wells + lowest - 1) + ".";
}

// Reads every remaining row, one line per duplicated collection sequence, with the number of times
// it occurs.
std::string SeqRepCheck(TXMDBQuery& q) {
    std::string text = "Sequencia de coleta duplicada:\r\n";
    for (; !q.Eof(); q.Next())
        text += "Placa: " + Num(q.FieldByName("placa")) +
                "   Seq. Coleta: " + Num(q.FieldByName("sequencia_coleta")) +
                Utf8ToCp1252("   Ocorrência: ") + Num(q.FieldByName("seq_coleta_rep")) + "\r\n";
    return text;
}

std::string CoordRepCheck(TXMDBQuery& q) {
    std::string text = "Sequencia de Coordenada(linha,coluna) duplicada:\r\n";
    for (; !q.Eof(); q.Next())
        text += "Placa: " + Num(q.FieldByName("placa")) + "   Linha: " + Num(q.FieldByName("linha")) +
                "   Coluna: " + Num(q.FieldByName("coluna")) + Utf8ToCp1252("   Ocorrência: ") +
                Num(q.FieldByName("coord_rep")) + "\r\n";
    return text;
}

// The well is shown as text, as written in the file.
std::string PocoRepCheck(TXMDBQuery& q) {
    std::string text = Utf8ToCp1252("Poço(s) duplicado(s):\r\n");
    for (; !q.Eof(); q.Next())
        text += "Placa: " + Num(q.FieldByName("placa")) + Utf8ToCp1252("   Poço: ") +
                Text(q.FieldByName("poco")) + Utf8ToCp1252("   Ocorrência: ") +
                Num(q.FieldByName("poco_rep")) + "\r\n";
    return text;
}

// The expected well count is rows times columns: 8 rows and 12 columns expect 96, shown beside the
// qte_poco counted.
std::string IncompletaCheck(TXMDBQuery& q) {
    std::string text = "Placa(s) Incompleta(s):\r\n";
    for (; !q.Eof(); q.Next()) {
        const int64_t rows = q.FieldByName("tot_linha").AsInt64();
        const int64_t columns = q.FieldByName("tot_coluna").AsInt64();
        text += "Placa: " + Num(q.FieldByName("placa")) + "   Total de Linha: " + std::to_string(rows) +
                "   Total de Coluna: " + std::to_string(columns) + Utf8ToCp1252("   Poços Contados: ") +
                Num(q.FieldByName("qte_poco")) + Utf8ToCp1252("   Poços Esperados: ") +
                std::to_string(rows * columns) + "\r\n";
    }
    return text;
}

std::string AmostraCheck(TXMDBQuery& q) {
    std::string text = "Placa(s) Status de Controle Incorreto:\r\n";
    for (; !q.Eof(); q.Next())
        text += "Placa: " + Num(q.FieldByName("placa")) +
                "   Sequencia Coleta: " + Num(q.FieldByName("sequencia_coleta")) +
                "   Controle: Valor Informado [" + Text(q.FieldByName("amostra")) +
                "], Esperado [C]ontrole / [T]ratamento. " + "\r\n";
    return text;
}

// One content check: Wait is the stage text (converted to Windows-1252 where it is used), View is
// the check view of the model definition, and Message turns that view's query into the text shown.
struct TXCheck {
    const char* Wait;
    const char* View;
    std::string (*Message)(TXMDBQuery&);
};

// In this order; the first that finds rows stops the load.
const TXCheck kChecks[] = {
    {"Verificando Sequencia de Placa.", "001_FAIXA_PLACA_ERRO", PlacaCheck},
    {"Verificando Sequencia de Coleta.", "001_FAIXA_SEQ_COLETA_ERRO", FaixaSeqCheck},
    {"Verificando Sequencia de Coleta por Placa.", "001_FAIXA_SEQ_COLETA_REP_ERRO", SeqRepCheck},
    {"Verificando Coordenada(linha,coluna) duplicada.", "001_COORDENADA_REP_ERRO", CoordRepCheck},
    {"Verificando Poço duplicado.", "001_POCO_REP_ERRO", PocoRepCheck},
    {"Verificando Placa Incompleta.", "001_PLACA_INCOMPLETA", IncompletaCheck},
    {"Verificando Placa Incompleta.", "001_STATUS_CONTROLE_ERRO", AmostraCheck},
};

// Shown for any failure to get the private folder, pack the file or read the archive back.
const char* const kPackError = "Erro ao compactar o arquivo.\r\nFeche o banco de dados antes de importar.";

} // namespace

// Does nothing without a callback; an empty stage clears the panel.
void TXModGabarito::Wait(const std::string& stage) const {
    if (OnWait)
        OnWait(stage);
}

bool TXModGabarito::CreateEmptyFile(const std::string& fileName) {
    Wait("Criando BD Access");
    bool ok = false;
    {
        // The connection and the struct live only in this block, so both are destroyed before the
        // stage is cleared and the message shown.
        TXMDBConnection conn;
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(fileName);
        ok = CreateMDBFile(db, mdkModGabarito); // shows its own message on failure
    }
    Wait({});
    if (ok)
        ShowInfo("Banco de dados Criado com sucesso.\r\nArquivo: " + Utf8ToCp1252(fileName));
    return ok;
}

bool TXModGabarito::Load(const std::string& fileName) {
    std::error_code ec;
    // With the error_code overload nothing throws; a missing path and a directory are both
    // refused.
    if (!fs::is_regular_file(fileName, ec)) {
        ShowWarning("Arquivo [" + Utf8ToCp1252(fileName) + Utf8ToCp1252("] não encontrado."));
        return false;
    }
    // Everything is read into next, so any failure below leaves this model unchanged.
    TXModGabarito next;
    bool ok = false;
    try {
        Wait(Utf8ToCp1252("Iniciando Validação do Banco de Dados."));
        TXMDBConnection conn;
        // Read-only: checking a user's file never writes into it or beside it.
        TDB_Struct db;
        db.SetConnection(&conn);
        db.SetFileName(fileName);
        db.SetExtraParams(kMDBReadOnly);
        if (!db.Connect(true))
            return Wait({}), false;
        Wait("Verificando Estrutura de Tabelas.");
        if (!ValidateMDBStructure(db, mdkModGabarito))
            return Wait({}), false;

        Wait("Verificando Dados a ser importado.");
        for (const TXCheck& c : kChecks) {
            Wait(Utf8ToCp1252(c.Wait));
            // The first check that fails stops the load; the later checks are not run.
            if (!PassesMDBCheck(conn, mdkModGabarito, c.View, c.Message))
                return Wait({}), false;
        }

        Wait(Utf8ToCp1252("Carregando Informação da Placa."));
        {
            auto q =
                MDBSelectSQL(&conn, MDBReaderSQL(*MDBView(mdkModGabarito, "100_INFO_PLACA_LINHA_COLUNA")));
            if (!q)
                return Wait({}), false;
            for (; !q->Eof(); q->Next()) {
                // Maxima over the view's rows: the highest plate number and the largest row and
                // column totals.
                next.QtePlaca = std::max(next.QtePlaca, Int(q->FieldByName("placa")));
                next.NLinha = std::max(next.NLinha, Int(q->FieldByName("tot_linha")));
                next.NColuna = std::max(next.NColuna, Int(q->FieldByName("tot_coluna")));
            }
        }

        Wait(Utf8ToCp1252("Carregando Informação do Gabarito."));
        {
            // Rows come sorted by plate, then collection sequence, which is the order Wells keeps.
            auto q = MDBSelectSQL(&conn, "SELECT *   FROM Mod_Gabarito ORDER BY placa, sequencia_coleta ");
            if (!q)
                return Wait({}), false;
            for (; !q->Eof(); q->Next()) {
                TXGabaritoWell w;
                w.Placa = Int(q->FieldByName("PLACA"));
                w.SeqColeta = Int(q->FieldByName("SEQUENCIA_COLETA"));
                w.Linha = Int(q->FieldByName("LINHA"));
                w.Coluna = Int(q->FieldByName("COLUNA"));
                w.Poco = Text(q->FieldByName("POCO"));
                w.Amostra = AnsiUpperCase(Text(q->FieldByName("AMOSTRA")));
                w.InfoControle = AnsiUpperCase(Text(q->FieldByName("INFO_CONTROLE")));
                next.Wells.push_back(std::move(w));
            }
        }
        // Kinds are counted upper-cased, so "c" and "C" are one kind whatever the file's collation.
        const int qtePlaca = next.QtePlaca, nLinha = next.NLinha, nColuna = next.NColuna;
        // Count recomputes all five counts. Only the control and useful well counts are kept from
        // it; the three dimensions read from the view are put back.
        next.Count();
        next.QtePlaca = qtePlaca;
        next.NLinha = nLinha;
        next.NColuna = nColuna;
        // Closed before packing, so this model's connection no longer holds the file while it is
        // packed.
        conn.Close();

        Wait("Compactando Banco de Dados.");
        // XXXXXX becomes a unique suffix; QTemporaryDir removes the folder and its contents when
        // dir goes out of scope.
        QTemporaryDir dir(QDir::tempPath() + "/sv-gabarito-XXXXXX");
        const auto folder = PrivateFolder(dir);
        const std::string base = fs::path(fileName).filename().string();
        const std::string archive =
            folder ? (fs::path(*folder) / XZipFileName(base)).string() : std::string();
        std::optional<std::string> bytes;
        // Packing is not attempted without a folder; bytes stays empty unless ReadAndRemoveFile
        // returns content.
        if (folder && XZipPack(archive, {fileName}))
            bytes = ReadAndRemoveFile(archive);
        if (!bytes) {
            ShowError(kPackError);
            return Wait({}), false;
        }
        // Only the file name is stored, without its folder; Export joins it to the target folder.
        next.NomeArquivo = base;
        next.ArquivoMdb = std::move(*bytes);
        ok = true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        ok = false;
    }
    Wait({});
    if (!ok)
        return false;
    // The callback is moved into next before the assignment, so the wait panel stays connected
    // after this model is replaced.
    next.OnWait = std::move(OnWait);
    *this = std::move(next);
    return true;
}

// Counts are taken per plate. QtePlaca is the highest plate number, not the number of distinct
// plates: plates 1 and 3 give 3. NLinha and NColuna are the widest spans found on any plate: rows
// 2..9 give 8. A well whose Amostra upper-cases to "C" is a control; any other value, empty
// included, counts as useful.
void TXModGabarito::Count() {
    QtePlaca = NLinha = NColuna = PocoUtil = PocoControle = 0;
    struct TSpan {
        int MinL = 0, MaxL = 0, MinC = 0, MaxC = 0;
        bool Any = false;
    };
    std::map<int, TSpan> plates;
    for (const TXGabaritoWell& w : Wells) {
        TSpan& s = plates[w.Placa];
        if (!s.Any) {
            // The first well of a plate sets both ends of its spans.
            s = {w.Linha, w.Linha, w.Coluna, w.Coluna, true};
        } else {
            s.MinL = std::min(s.MinL, w.Linha);
            s.MaxL = std::max(s.MaxL, w.Linha);
            s.MinC = std::min(s.MinC, w.Coluna);
            s.MaxC = std::max(s.MaxC, w.Coluna);
        }
        if (AnsiUpperCase(w.Amostra) == "C")
            ++PocoControle;
        else
            ++PocoUtil;
    }
    for (const auto& [placa, s] : plates) {
        QtePlaca = std::max(QtePlaca, placa);
        NLinha = std::max(NLinha, s.MaxL - s.MinL + 1);
        NColuna = std::max(NColuna, s.MaxC - s.MinC + 1);
    }
}

bool TXModGabarito::CheckBeforeSave() const {
    if (!Wells.empty())
        return true;
    ShowWarning("Deve-se carregar o modelo do gabarito.");
    return false;
}

bool TXModGabarito::Export(const std::string& folder) const {
    std::error_code ec;
    // An empty folder is refused before the filesystem is asked.
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        ShowWarning(Utf8ToCp1252("Diretório inválido"));
        return false;
    }
    // The stored name must be non-empty and pass XZipPlainName before it is joined to the folder.
    if (!HasFile() || NomeArquivo.empty() || !XZipPlainName(NomeArquivo)) {
        ShowWarning(Utf8ToCp1252("Arquivo [") + Utf8ToCp1252(NomeArquivo) +
                    Utf8ToCp1252("] não encontrado."));
        return false;
    }
    Wait("Exportando Modelo de Gabarito(MDB).");
    const fs::path target = fs::path(folder) / NomeArquivo;
    // A file already there is refused up front; copy_file without options refuses it again if one
    // appears later.
    if (fs::exists(target, ec)) {
        Wait({});
        ShowWarning("O Arquivo " + Utf8ToCp1252(target.string()) + Utf8ToCp1252(" já existe."));
        return false;
    }
    bool ok = false;
    try {
        // Written and unpacked in a private folder, then copied without replacing anything: a user's
        // file of the archive's name is never touched, and a failure leaves nothing in the folder.
        QTemporaryDir dir(QDir::tempPath() + "/sv-gabarito-XXXXXX");
        const auto work = PrivateFolder(dir);
        if (!work) {
            ShowError(Utf8ToCp1252("Erro ao criar a pasta temporária."));
        } else {
            const fs::path archive = fs::path(*work) / XZipFileName(NomeArquivo);
            const fs::path unpacked = fs::path(*work) / "x";
            // Throws on failure; the catch below reports it.
            fs::create_directory(unpacked);
            {
                // The stream is closed inside the block and checked, so a short write throws
                // before unpacking starts.
                std::ofstream out(archive, std::ios::binary | std::ios::trunc);
                out.write(ArquivoMdb.data(), static_cast<std::streamsize>(ArquivoMdb.size()));
                out.close();
                if (!out)
                    throw std::runtime_error(archive.string() + ": " + std::strerror(errno));
            }
            // If XZipUnpack returns false, nothing is shown here and ok stays false.
            if (XZipUnpack(archive.string(), unpacked.string())) {
                const fs::path got = unpacked / NomeArquivo;
                if (!fs::is_regular_file(got, ec)) {
                    ShowError(Utf8ToCp1252("Arquivo [") + Utf8ToCp1252(NomeArquivo) +
                              Utf8ToCp1252("] não encontrado."));
                } else if (!fs::copy_file(got, target, fs::copy_options::none, ec)) {
                    // A file that appeared meanwhile is the user's; a partial copy of ours goes.
                    const std::string why = ec.message();
                    // file_exists means the target belongs to the user and is kept; after any
                    // other failure the partial copy is removed.
                    if (ec != std::errc::file_exists)
                        fs::remove(target, ec);
                    ShowError(Utf8ToCp1252(target.string() + ": " + why));
                } else {
                    ok = true;
                }
            }
        }
    } catch (const std::exception& e) {
        // Only the private folder was written to so far.
        ShowError(Utf8ToCp1252(e.what()));
        ok = false;
    }
    Wait({});
    if (ok)
        ShowInfo("Arquivo " + Utf8ToCp1252(NomeArquivo) + " exportado com sucesso.");
    return ok;
}
