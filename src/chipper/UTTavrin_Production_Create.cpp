/*
 * Builds the production-order request as a JSON object and either posts it to the production
 * server or writes it to a file. Reset puts every key in place with placeholder values. The
 * setters and the two loaders then fill them from project fields and database rows, and
 * MessageText renders the object for both Send and SaveToFile. After a post, CheckReply reads the
 * reply held by Comm into Success and LastMessage, which ShowOutcome reports. The sequence -1 left
 * by Reset marks a message that was never filled, and SaveToFile refuses it.
 */
#include "chipper/UTTavrin_Production_Create.h"

#include "chipper/UTTavrin_JSON.h"
#include "chipper/UXWaitLines.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"
#include "sql/UXSQLRecordList.h"

#include <QSaveFile>
#include <QString>

using json = nlohmann::json;

TXTavrin_Production_Create::TXTavrin_Production_Create() : TXObject("TXTavrin_Production_Create") {
    // Called here so that Message has every key from construction on; otherwise SaveToFile would
    // find an empty object.
    Reset();
}

void TXTavrin_Production_Create::Reset() {
    // Replacing the whole object drops the list entries of an earlier order, so a second run does
    // not send the first run's seed bags or controls.
    Message = json::object();
    Message["production_order_sequence"] = -1;
    Message["project_number"] = "";
    Message["production_type"] = "";
    Message["plate_type"] = -1;
    Message["seed_bag_number_list"] = json::array();
    Message["control_list"] = json::array();
    Message["token"] = "";
    Message["atoken"] = "";
    Success = false;
    LastMessage.clear();
}

void TXTavrin_Production_Create::SetSequence(int64_t sequence) {
    Message["production_order_sequence"] = sequence;
}

void TXTavrin_Production_Create::SetProjectNumber(const std::string& projectNumber) {
    Message["project_number"] = TTavrin_JSON::String(projectNumber);
}

void TXTavrin_Production_Create::SetProductionType(const std::string& productionType) {
    Message["production_type"] = TTavrin_JSON::String(productionType);
}

void TXTavrin_Production_Create::SetPlateType(int64_t plateType) {
    Message["plate_type"] = plateType;
}

void TXTavrin_Production_Create::SetTokenParts(const std::string& prefix, const std::string& suffix) {
    Comm.SetTokenParts(prefix, suffix);
    // Token and atoken are copied into Message at this call only; changing Comm's token parts
    // later leaves the message as it was.
    Message["token"] = Comm.Token();
    Message["atoken"] = Comm.AToken();
}

void TXTavrin_Production_Create::SetProgress(const std::string& text) {
    // Without a wait display the loaders run with no progress shown.
    if (!Comm.Wait)
        return;
    Comm.Wait->SetText(TXWaitLines::ProgressLine, text);
    Comm.Wait->Refresh();
}

void TXTavrin_Production_Create::LoadControls(const TXSQLRecordList& rows) {
    const size_t poco = static_cast<size_t>(rows.Struct.FieldIndex("poco"));
    const size_t info = static_cast<size_t>(rows.Struct.FieldIndex("info_controle"));
    json& list = Message["control_list"];
    // Any non-array value under the key is replaced, so the push_back below always appends to an
    // array.
    if (!list.is_array())
        list = json::array();
    const int n = rows.Count();
    for (int r = 0; r < n; ++r) {
        const TXSQLRecord& rec = rows.Record(r);
        // A blank control info gives an empty well_control rather than the bare prefix; for
        // example, info "3" gives "controlposition3".
        const std::string control = Trim(rec.Value(info).AsString());
        json item = json::object();
        item["well_position"] = TTavrin_JSON::String(rec.Value(poco).AsString());
        item["well_control"] =
            TTavrin_JSON::String(control.empty() ? std::string() : "controlposition" + control);
        list.push_back(std::move(item));
        // The progress counts from 1; for example, the third of 40 rows shows (3 / 40).
        SetProgress("Carregando Controle (" + std::to_string(r + 1) + " / " + std::to_string(n) + ")");
    }
}

void TXTavrin_Production_Create::LoadSeedBags(const TXSQLRecordList& rows) {
    const size_t ncc = static_cast<size_t>(rows.Struct.FieldIndex("ncc"));
    json& list = Message["seed_bag_number_list"];
    if (!list.is_array())
        list = json::array();
    const int n = rows.Count();
    for (int r = 0; r < n; ++r) {
        list.push_back(TTavrin_JSON::String(rows.Record(r).Value(ncc).AsString()));
        SetProgress("Carregando tratamento (" + std::to_string(r + 1) + " / " + std::to_string(n) + ")");
    }
}

std::string TXTavrin_Production_Create::MessageText() const {
    return TTavrin_JSON::Text(Message);
}

bool TXTavrin_Production_Create::Send(std::string& err) {
    // Checked before posting, so a missing address returns a message instead of posting to an
    // empty URL.
    if (Comm.BaseURL.empty()) {
        err = Utf8ToCp1252("Caminho para o SERVIDOR não informado.");
        return false;
    }
    // On a failed post err takes Comm's error text; the result returned is Comm.Ok as PostCreate
    // left it.
    if (!Comm.PostCreate(MessageText()))
        err = Comm.ErrorText;
    return Comm.Ok;
}

bool TXTavrin_Production_Create::SaveToFile() {
    if (!Message.is_object() || Message.empty() ||
        TTavrin_JSON::Int(Message, "production_order_sequence") == -1) {
        ShowError(Utf8ToCp1252("Dados JSON - Tavrin Production Order não carregado."));
        return false;
    }
    if (FileName.empty()) {
        ShowError(Utf8ToCp1252("Nome do Arquivo não Informado."));
        return false;
    }
    const std::string text = MessageText();
    // Written whole or not at all: a failed write never leaves a truncated order file behind.
    QSaveFile file(QString::fromStdString(FileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
    // On a short write the commit is skipped, so QSaveFile discards its temporary file and the
    // target keeps its previous contents.
    if (written != static_cast<qint64>(text.size()) || !file.commit())
        return false;
    return written > 0;
}

bool TXTavrin_Production_Create::CheckReply(std::string& err) {
    json reply;
    // The parse result is not checked; the reply is judged only by its success field.
    TTavrin_JSON::Parse(Comm.ReplyText, reply);
    Success = TTavrin_JSON::Bool(reply, "success");
    if (Success) {
        LastMessage.clear();
        return true;
    }
    std::string message = TTavrin_JSON::Text(reply, "reason");
    // A reason made only of spaces counts as missing, and the fixed text below takes its place.
    if (Trim(message).empty())
        message = Utf8ToCp1252("Erro não retornado do SERVIDOR API/REST (PRODUCTION_CREATE).");
    LastMessage = "Retorno do Servidor Tavrin (PRODUCTION_CREATE): \r\n" + message;
    err = LastMessage;
    return false;
}

void TXTavrin_Production_Create::ShowOutcome(bool fileMode) {
    // In file mode the file message is shown whatever Success holds.
    if (fileMode)
        ShowInfo("Arquivo Gerado com Sucesso.");
    else if (Success)
        ShowInfo(Utf8ToCp1252("Ordem de Produção criado com sucesso no Servidor Tavrin (Maq. A/B)."));
    else
        ShowError(LastMessage);
}
