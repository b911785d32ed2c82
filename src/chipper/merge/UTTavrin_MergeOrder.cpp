/*
 * Drives merge orders package by package. LoadPackages reads the packages of a project from
 * PackagesSQL rows, and AddPackageWells or UpdatePackageWells reads each package's seeds from
 * SmtsSQL rows. Transmit then builds one request per package and either writes it to a file or
 * posts it through Comm, turning each reply into the package's Answered, Status and Message.
 * Operation must be "CREATE" or "RESULT". It picks the status queried, the URL, the request shape
 * and the reply interpreter. The selection-file tool fills the same Packages list for
 * SaveAllToFile.
 */
#include "chipper/merge/UTTavrin_MergeOrder.h"

#include "chipper/UTTavrin_JSON.h"
#include "chipper/UXWaitLines.h"
#include "chipper/merge/UTTavrin_Selected_Seed.h"
#include "chipper/merge/UXMergeTexts.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "sql/UXSQL.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using json = nlohmann::json;

// Packages of one project in one status, ordered by envelope barcode; that row order decides the
// CREATE positions in LoadPackages.
const char* const TXTavrin_MergeOrder::PackagesSQL =
    "SELECT gpc.id as pk_package, gpc.barcode_env as nc, gpc.nome_pcte as linhagem, gpc.status, "
    "gpc.saida_pcte as saida, g.projeto_codigo as projeto FROM genotip_pcte_chipper gpc INNER JOIN "
    "genotipagem g ON (gpc.id_genotipagem = g.id) WHERE (gpc.id_genotipagem = :id_genotipagem) AND "
    "(gpc.status = :status)  ORDER BY gpc.barcode_env ";

// The seeds of one package ordered by plate key and well; the outer join still returns a well that
// has no matching plate row.
const char* const TXTavrin_MergeOrder::SmtsSQL =
    "SELECT gp.nome as microplaca, gpp.poco, gpp.id_placa, gpp.placa, gpp.status_poco  FROM  "
    "GENOTIP_PLACA_POCO GPP    LEFT OUTER JOIN GENOTIP_PLACA GP ON ( (GPP.ID_GENOTIPAGEM = "
    "GP.ID_GENOTIPAGEM) "
    "AND (GPP.ID_PLACA = GP.ID_PLACA) ) WHERE  (gpp.id_genotipagem = :id_genotipagem) AND ( "
    "gpp.id_pcte_chipper = :id_pcte_chipper )  ORDER BY  gpp.id_placa, gpp.poco ";

// Only the per-run state is reset; Positions, ProjectId, Operation, OutputFile and Comm keep their
// values.
void TXTavrin_MergeOrder::Clear() {
    Packages.clear();
    Cursor = 0;
    AnsweredCursor = 0;
    LastMessage.clear();
    WrittenFiles.clear();
}

// PackagesParams throws before Select when Operation is neither value, so no query runs then.
void TXTavrin_MergeOrder::SQLPackages(TXSQLSessionGUI& session, const std::string& name) {
    TXSQL& sql = session.SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = PackagesSQL;
    PackagesParams(sql);
    session.Select(name);
}

void TXTavrin_MergeOrder::PackagesParams(TXSQL& sql) const {
    int status;
    if (Operation == "CREATE")
        status = 0;
    else if (Operation == "RESULT")
        status = 1;
    else
        throw std::runtime_error(Cp("Propriedade [Operation] não definido."));
    sql.ParamInteger("id_genotipagem", ProjectId);
    sql.ParamInteger("status", status);
}

// Binary search on the list sorted by PackageId. An existing package is returned as is; otherwise
// a new one with only PackageId set is inserted at its sorted place. Example: with ids 10 and 30,
// a new 20 lands between them. References stay valid across later inserts because each package
// lives behind its own unique_ptr.
TStructMergeOrder& TXTavrin_MergeOrder::AddPackage(int64_t packageId) {
    auto at = std::lower_bound(
        Packages.begin(), Packages.end(), packageId,
        [](const std::unique_ptr<TStructMergeOrder>& p, int64_t id) { return p->PackageId < id; });
    if (at != Packages.end() && (*at)->PackageId == packageId)
        return **at;
    auto package = std::make_unique<TStructMergeOrder>();
    package->PackageId = packageId;
    return **Packages.insert(at, std::move(package));
}

void TXTavrin_MergeOrder::LoadPackages(const TXSQL& rows) {
    Packages.clear();
    // A Positions of zero or less is taken as 1, so the modulo below never divides by zero.
    const int positions = std::max(1, Positions);
    for (int r = 0; r < rows.RecordCount(); ++r) {
        // A repeated pk_package lands on the same package, and the later row overwrites its
        // fields.
        TStructMergeOrder& p = AddPackage(rows.FieldValueAt(r, "pk_package").AsInt64());
        p.ProjectCode = rows.FieldValueAt(r, "projeto").AsString();
        p.Barcode = rows.FieldValueAt(r, "nc").AsInt64();
        p.Lineage = rows.FieldValueAt(r, "linhagem").AsString();
        p.Status = static_cast<int>(rows.FieldValueAt(r, "status").AsInt64());
        // CREATE deals positions round robin by row index. Example: with Positions 3, rows 0 to 4
        // get 1, 2, 3, 1, 2. The index counts every row, repeated packages included. RESULT takes
        // the stored saida instead.
        p.Position = Operation == "CREATE" ? r % positions + 1
                                           : static_cast<int>(rows.FieldValueAt(r, "saida").AsInt64());
    }
}

void TXTavrin_MergeOrder::SQLFindSmts(TXSQLSessionGUI& session, const std::string& name, int pPcte) {
    TXSQL& sql = session.SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = SmtsSQL;
    SmtsParams(sql, pPcte);
    session.Select(name);
}

void TXTavrin_MergeOrder::SmtsParams(TXSQL& sql, int pPcte) const {
    // pPcte is an index into Packages, not a package id; an index out of range throws before any
    // parameter is set.
    if (pPcte < 0 || pPcte >= PackageCount())
        throw std::runtime_error("[SQLFindSmts] valor de pPcte fora da faixa.");
    sql.ParamInteger("id_genotipagem", ProjectId);
    sql.ParamInteger("id_pcte_chipper", Packages[static_cast<size_t>(pPcte)]->PackageId);
}

void TXTavrin_MergeOrder::AddPackageWells(const TXSQL& rows, int index) {
    TStructMergeOrder& p = Package(index);
    for (int r = 0; r < rows.RecordCount(); ++r) {
        TTavrin_Merge_Poco w;
        w.MicroPlateId = rows.FieldValueAt(r, "microplaca").AsString();
        w.Well = rows.FieldValueAt(r, "poco").AsString();
        w.PlateDbId = rows.FieldValueAt(r, "id_placa").AsInt64();
        w.PlateNumber = rows.FieldValueAt(r, "placa").AsInt64();
        w.Status = static_cast<int>(rows.FieldValueAt(r, "status_poco").AsInt64());
        // A seed the package already holds (same plate and well, case aside) is dropped.
        p.AddWell(w);
    }
}

void TXTavrin_MergeOrder::UpdatePackageWells(const TXSQL& rows, int index) {
    TStructMergeOrder& p = Package(index);
    for (int r = 0; r < rows.RecordCount(); ++r) {
        // Rows whose plate and well match no seed of the package are skipped; the match ignores
        // case.
        TTavrin_Merge_Poco* w = p.FindWell(rows.FieldValueAt(r, "microplaca").AsString(),
                                           rows.FieldValueAt(r, "poco").AsString());
        if (!w)
            continue;
        w->PlateDbId = rows.FieldValueAt(r, "id_placa").AsInt64();
        w->PlateNumber = rows.FieldValueAt(r, "placa").AsInt64();
        // The stored spelling goes into the UPDATE.
        w->Well = rows.FieldValueAt(r, "poco").AsString();
    }
}

std::string TXTavrin_MergeOrder::URL() const {
    // Any Operation other than RESULT uses the create URL.
    return Operation == "RESULT" ? Comm.MergeResultsURL() : Comm.MergeCreateURL();
}

// RESULT asks by the package id alone. CREATE sends a one-element merge_order array holding
// CreateObject. The tokens are taken from Comm on each call.
std::string TXTavrin_MergeOrder::RequestText(const TStructMergeOrder& package) const {
    json message = json::object();
    message["token"] = Comm.Token();
    message["atoken"] = Comm.AToken();
    if (Operation == "RESULT")
        message["merge_order_sequence"] = static_cast<double>(package.PackageId);
    else
        message["merge_order"] = json::array({package.CreateObject()});
    return TTavrin_JSON::Text(message);
}

// Example: OutputFile /out/order.json and package id 42 give /out/order000000000042.json.
std::string TXTavrin_MergeOrder::FileNameFor(const TStructMergeOrder& package) const {
    const std::filesystem::path out(OutputFile);
    std::filesystem::path name =
        out.parent_path() /
        (out.stem().string() + IntToStrZero(package.PackageId, 12) + out.extension().string());
    return name.string();
}

bool TXTavrin_MergeOrder::WriteText(const std::string& fileName, const std::string& text,
                                    std::string* error) {
    // Written whole or not at all: a failed write never leaves a truncated order file behind.
    QSaveFile file(QString::fromStdString(fileName));
    // QSaveFile writes to a temporary file, and the target is replaced only on commit.
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
        // An empty text counts as a failure because written must be above zero, and commit is
        // reached only when the write was whole.
        ok = written == static_cast<qint64>(text.size()) && written > 0 && file.commit();
    }
    // The reason is taken from the file's errorString, also when the write itself fell short.
    if (!ok && error)
        *error = FromQString(file.errorString());
    return ok;
}

bool TXTavrin_MergeOrder::Transmit(TXWaitLines* wait) {
    // Both are reset on each call, so WrittenFiles lists only this run's files, even when the run
    // stops early.
    LastMessage.clear();
    WrittenFiles.clear();
    const int total = PackageCount();
    for (int i = 0; i < total; ++i) {
        TStructMergeOrder& p = *Packages[static_cast<size_t>(i)];
        // After a failed run, Cursor still holds the index of the package that stopped it.
        Cursor = i;
        if (wait) {
            wait->SetText(TXWaitLines::ProgressLine, Cp("Transmissão dos dados para o Servidor (") +
                                                         FormatInteger("#,##00", i + 1) + " / " +
                                                         FormatInteger("#,##00", total) + ")");
            wait->Refresh();
        }
        // Lets pending GUI events run before each package's work.
        QCoreApplication::processEvents();
        const std::string body = RequestText(p);
        // With OutputFile set, nothing is posted and no reply is interpreted, so Answered and
        // Status stay as they were.
        if (!OutputFile.empty()) {
            const std::string name = FileNameFor(p);
            // The first file that cannot be written ends the run; the files already written stay
            // on disk and stay listed in WrittenFiles.
            if (!WriteText(name, body)) {
                LastMessage = "Falha ao salvar/gravar arquivo [" + name + "].";
                return false;
            }
            WrittenFiles.push_back(name);
            continue;
        }
        // The same body is sent again until PostMerge returns true or the user declines. A true
        // ends the loop whatever the reply says; only a false asks the user.
        for (;;) {
            if (Comm.PostMerge(Operation, body)) {
                p.RequestText = Comm.RequestText;
                p.ReplyText = Comm.ReplyText;
                if (Operation == "RESULT")
                    InterpretResult(p);
                else
                    InterpretCreate(p);
                break;
            }
            // The transport error is kept on the package before asking, so it is still there if
            // the user stops.
            p.Message = Comm.ErrorText;
            if (!Confirm(Cp("Erro de comunicação com o Servidor Tavrin.\r\nContinuar a comunicação?"), true))
                return false;
        }
    }
    return true;
}

void TXTavrin_MergeOrder::InterpretCreate(TStructMergeOrder& p) const {
    // Answered first records only whether any reply text came back; the branches below overwrite
    // it, except on the Unknown Error case.
    p.Answered = !p.ReplyText.empty();
    json reply;
    TTavrin_JSON::Parse(p.ReplyText, reply);
    const bool success = TTavrin_JSON::Bool(reply, "success");
    const std::string reason = TTavrin_JSON::Text(reply, "reason");
    // An Unknown Error reason keeps that first Answered and leaves Status untouched.
    if (!success && reason == "Unknown Error") {
        p.Message = "Erro Desconhecido, entre em contato com a EQUIPE TI/WDX.";
        return;
    }
    std::string error;
    if (!success) {
        // Only the first entry of data.error is used, and only when it is a string. It is
        // converted from UTF-8 to Windows-1252 before the search below.
        const json& errors = TTavrin_JSON::Array(TTavrin_JSON::Object(reply, "data"), "error");
        if (!errors.empty() && errors[0].is_string())
            error = Utf8ToCp1252(errors[0].get<std::string>());
    }
    // A failure whose error text contains "duplicada" is handled like a success: Answered is set
    // and Status becomes 1.
    if (success || error.find("duplicada") != std::string::npos) {
        p.Answered = true;
        p.Status = 1;
        p.Message = "Dados transmitido com sucesso (Create).";
    } else {
        p.Answered = false;
        p.Message = "Erro: " + error;
    }
}

void TXTavrin_MergeOrder::InterpretResult(TStructMergeOrder& p) const {
    // Answered stays false on every early return below; only a checked, finished reply sets it.
    p.Answered = false;
    json reply;
    TTavrin_JSON::Parse(p.ReplyText, reply);
    if (!TTavrin_JSON::Bool(reply, "success")) {
        p.Message = "Erro: " + TTavrin_JSON::Text(reply, "reason");
        return;
    }
    const json& data = TTavrin_JSON::Object(reply, "data");
    const std::string word = TTavrin_JSON::Text(data, "merge_order_status");
    // Only a status word starting with FINISHED goes on; any other word is reported in Message.
    if (word.rfind("FINISHED", 0) != 0) {
        p.Message = "Status do pacote: " + word;
        return;
    }
    const json& order = TTavrin_JSON::Object(data, "merge_order");
    // The reply must echo the package's project code and its barcode as an integer package_id. A
    // missing or non-integer package_id fails the check before Int reads it.
    if (TTavrin_JSON::Text(order, "project_number") != p.ProjectCode ||
        !TTavrin_JSON::IsInt(order.contains("package_id") ? order["package_id"] : json()) ||
        TTavrin_JSON::Int(order, "package_id") != p.Barcode) {
        p.Message = Cp("Erro: Conferência dos dados do pacote não confere. [ENTRE EM CONTATO COM O ADMIN DO "
                       "SISTEMA (TI)].");
        return;
    }
    p.Answered = true;
    // Example: FINISHED_NOK contains _NOK and gives 3, while FINISHED or FINISHED_OK give 4.
    p.Status = word.find("_NOK") != std::string::npos ? 3 : 4;
    // The seeds read from the database are replaced by those the reply reports with situation 1.
    // Other seeds are skipped, and AddWell drops repeats of a plate and well.
    p.Wells.clear();
    for (const json& s : TTavrin_JSON::Array(order, "merge_list_data")) {
        if (TTavrin_JSON::Int(s, "situation") != 1)
            continue;
        TTavrin_Merge_Poco w;
        w.PlateId = AnsiUpperCase(TTavrin_JSON::Text(s, "plate_id"));
        w.MicroPlateId = AnsiUpperCase(TTavrin_JSON::Text(s, "micro_plate_id"));
        w.Well = AnsiUpperCase(TTavrin_JSON::Text(s, "well"));
        w.Status = 1;
        p.AddWell(w);
    }
    // An empty Message marks a result that passed every check.
    p.Message.clear();
}

int TXTavrin_MergeOrder::AnsweredCount() const {
    return static_cast<int>(
        std::count_if(Packages.begin(), Packages.end(),
                      [](const std::unique_ptr<TStructMergeOrder>& p) { return p->Answered; }));
}

TStructMergeOrder& TXTavrin_MergeOrder::Package(int index) {
    // The message names the highest valid index, which is -1 on an empty list.
    if (index < 0 || index >= PackageCount())
        throw std::runtime_error(Cp("Índice do pacote fora da Faixa. Limite: [") +
                                 std::to_string(PackageCount() - 1) + "] / Referenciado [" +
                                 std::to_string(index) + "].");
    return *Packages[static_cast<size_t>(index)];
}

bool TXTavrin_MergeOrder::LoadSelectionFile(const std::string& fileName, std::string& error) {
    error.clear();
    std::error_code ec;
    // The error_code form turns a missing or unreadable path into a false result instead of an
    // exception.
    if (!std::filesystem::is_regular_file(fileName, ec)) {
        error = Cp("Arquivo [") + fileName + Cp("] não encontrado.");
        return false;
    }
    std::ifstream in(fileName, std::ios::binary);
    // The file is read whole as raw bytes; any conversion happens in SplitLines.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadSelectionText(bytes, error);
}

bool TXTavrin_MergeOrder::LoadSelectionText(std::string_view bytes, std::string& error) {
    error.clear();
    std::string storage;
    const std::vector<std::string_view> lines = TXTavrin_Selected_Seed::SplitLines(bytes, storage);
    // Only the first 80 characters of the first line are compared, so text after them does not
    // affect the header check.
    const std::string first(lines.empty() ? std::string_view() : lines[0].substr(0, 80));
    if (first != TXTavrin_Selected_Seed::Header) {
        error = Cp("Inconsistência na estrutura do arquivo recebido.\r\nCabecalho esperado [") +
                TXTavrin_Selected_Seed::Header + "]\r\nCabecalho recebido [" + first + "].";
        return false;
    }
    // Packages is cleared only after the header passes, so a rejected file leaves the previous
    // list in place.
    Packages.clear();
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string rest(lines[i]);
        if (Trim(rest).empty())
            continue;
        std::string f[8];
        for (std::string& field : f)
            field = Trim(CutToken(rest, ";"));
        // UpperCase makes the mark case-insensitive: a first field starting with s or S selects
        // the line, and other lines are skipped without any error.
        if (UpperCase(f[0]).rfind('S', 0) != 0)
            continue;
        int64_t key = 0;
        // A line is skipped silently when its eighth field is not a number of at most 12 digits,
        // or when it has no plate or no well.
        if (!TXTavrin_Selected_Seed::ParseNumber12(f[7], key) || f[4].empty() || f[5].empty())
            continue;
        // The first line of a key decides the package's project, barcode and lineage; later lines
        // with the same key only add seeds.
        const bool fresh =
            std::none_of(Packages.begin(), Packages.end(),
                         [key](const std::unique_ptr<TStructMergeOrder>& p) { return p->PackageId == key; });
        TStructMergeOrder& p = AddPackage(key);
        if (fresh) {
            p.ProjectCode = f[6];
            int64_t barcode = 0;
            // A barcode that does not parse leaves 0, with no error.
            TXTavrin_Selected_Seed::ParseNumber12(f[2], barcode);
            p.Barcode = barcode;
            p.Lineage = f[3];
        }
        TTavrin_Merge_Poco w;
        w.MicroPlateId = f[4];
        w.Well = f[5];
        p.AddWell(w);
    }
    return true;
}

bool TXTavrin_MergeOrder::SaveAllToFile(const std::string& fileName) {
    json orders = json::array();
    int position = 0;
    for (const auto& p : Packages) {
        // Positions are reassigned here by list order, which is package id order, and loaded ones
        // are overwritten. The sixth package gets 1 again.
        p->Position = position % 5 + 1;
        ++position;
        orders.push_back(p->CreateObject());
    }
    json message = json::object();
    message["token"] = Comm.Token();
    message["atoken"] = Comm.AToken();
    message["merge_order"] = orders;
    LastMessage.clear();
    // LastMessage takes the reason only when the write fails.
    return WriteText(fileName, TTavrin_JSON::Text(message), &LastMessage);
}
