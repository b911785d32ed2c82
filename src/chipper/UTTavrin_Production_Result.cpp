/*
 * Holds the production-result reply, obtained from the server by Request or from a file by
 * LoadFromFile, and turns it into micro-plates for the import. CheckReply decides whether the
 * reply may be imported at all. BuildPlates then walks data.production_plate_position, keeps the
 * taken positions, groups them into plates keyed by upper-cased micro-plate id, and ends with
 * CheckStorable, which notes on a plate each value the import could not store. Callers later set
 * each plate's State, which the three counters and SummaryText read. Reply is shared by Status,
 * PositionCount, Position and BuildPlates, so it must be filled before any of them is called.
 */
#include "chipper/UTTavrin_Production_Result.h"

#include "chipper/UTTavrin_JSON.h"
#include "chipper/UTTavrin_MaterialCode.h"
#include "chipper/UXWaitLines.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <stdexcept>
#include <utility>

using json = nlohmann::json;

namespace {

const std::string& EmptyReplyText() {
    static const std::string text = Utf8ToCp1252("Mensagem de retorno Vazio (PRODUCTION_ORDER_RESULT).");
    return text;
}

// Returns false for empty text and for any sign, space or decimal point; for example, "0042"
// passes, while "-1" and "12 " fail.
bool IsDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

TXTavrin_Production_Result::TXTavrin_Production_Result() : TXObject("TXTavrin_Production_Result") {}

bool TXTavrin_Production_Result::Request(int64_t sequence, std::string& err) {
    // Cleared first, so a failed request never keeps Ok from an earlier call.
    Ok = false;
    if (Comm.BaseURL.empty()) {
        LastMessage = Utf8ToCp1252("Caminho para o SERVIDOR não informado.");
        err = LastMessage;
        return false;
    }
    if (!Comm.RequestResults(sequence)) {
        LastMessage = Comm.ErrorText;
        err = LastMessage;
        return false;
    }
    // The parse outcome is not checked here; CheckReply later refuses a reply that has no true
    // success.
    TTavrin_JSON::Parse(Comm.ReplyText, Reply);
    Ok = true;
    LastMessage.clear();
    return true;
}

bool TXTavrin_Production_Result::LoadFromFile(std::string& err) {
    Loaded = false;
    if (FileName.empty()) {
        err = Utf8ToCp1252("Nome do Arquivo não informado.");
        return false;
    }
    QFile file(QString::fromStdString(FileName));
    if (!file.exists()) {
        err = Utf8ToCp1252("Arquivo [") + FileName + Utf8ToCp1252("] não encontrado.");
        return false;
    }
    // A file that exists but cannot be opened is passed on to the parse below as an empty byte
    // array.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!TTavrin_JSON::Parse(std::string_view(bytes.constData(), size_t(bytes.size())), Reply)) {
        err = Utf8ToCp1252(
            "Erro durante a leitura do arquivo.\r\nNão foi possível carregar a estrutura JSON (nil).");
        return false;
    }
    Loaded = true;
    return true;
}

std::string TXTavrin_Production_Result::Status() const {
    // Status is only the text at data.production_order_status; CheckReply first checks that both
    // the object and the text exist.
    return TTavrin_JSON::Text(TTavrin_JSON::Object(Reply, "data"), "production_order_status");
}

bool TXTavrin_Production_Result::CheckReply(std::string& err) {
    std::string message;
    // There are three outcomes. Success with a status other than CREATED passes. Success without
    // data or status, or with CREATED, is refused with its own text. Any other reply is refused
    // with its reason.
    if (TTavrin_JSON::Bool(Reply, "success")) {
        const json& data = TTavrin_JSON::Object(Reply, "data");
        // Without data there is no status: read as an empty reply, never as status 0 over the recorded one.
        if (!TTavrin_JSON::HasObject(Reply, "data") ||
            !TTavrin_JSON::HasString(data, "production_order_status")) {
            message = "Retorno do Servidor Tavrin (PRODUCTION_RESULT): \r\n" + EmptyReplyText();
        } else {
            const std::string status = Status();
            // Any status except CREATED passes, including an unknown word; for example, RUNNING,
            // PAUSED or FINISHED_OK all go on to the import.
            if (status != "CREATED") {
                Ok = true;
                LastMessage.clear();
                return true;
            }
            message = Utf8ToCp1252(
                          "O Projeto ainda não iniciou a Amostragem das Sementes (Máquina A/B) (Status [") +
                      status + "]).";
        }
    } else {
        // The reason is trimmed before the empty check, so a reason of spaces falls back to the
        // empty-reply text.
        message = Trim(TTavrin_JSON::Text(Reply, "reason"));
        if (message.empty())
            message = EmptyReplyText();
        message = "Retorno do Servidor Tavrin (PRODUCTION_RESULT): \r\n" + message;
    }
    // Every refusal path ends here, so Ok is false and err equals LastMessage.
    Ok = false;
    LastMessage = message;
    err = message;
    return false;
}

int TXTavrin_Production_Result::StatusIndex() const {
    const std::string status = Status();
    // Returns the position in StatusNames plus one; for example, RUNNING gives 2, FINISHED_OK
    // gives 5 and a lower-case running gives 0.
    for (int i = 0; i < 5; ++i)
        if (status == StatusNames[i])
            return i + 1;
    return 0;
}

int TXTavrin_Production_Result::PositionCount() const {
    return static_cast<int>(
        TTavrin_JSON::Array(TTavrin_JSON::Object(Reply, "data"), "production_plate_position").size());
}

const json& TXTavrin_Production_Result::Position(int i) const {
    const json& list = TTavrin_JSON::Array(TTavrin_JSON::Object(Reply, "data"), "production_plate_position");
    // An index out of range gives the shared empty object instead of throwing, so callers can read
    // fields from it without a bound check.
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        return TTavrin_JSON::EmptyObject();
    return list[static_cast<size_t>(i)];
}

TTavrin_Placa_Result& TXTavrin_Production_Result::Plate(int i) {
    // Throws std::out_of_range naming the last valid index and the index asked for; with no plates
    // the limit shown is -1.
    if (i < 0 || i >= PlateCount())
        throw std::out_of_range(Utf8ToCp1252("Índice de referência da placa fora da Faixa. Limite: [") +
                                std::to_string(PlateCount() - 1) + "] / Referenciado [" + std::to_string(i) +
                                "].");
    return *mPlates[static_cast<size_t>(i)];
}

TTavrin_Placa_Result* TXTavrin_Production_Result::FindPlate(const std::string& microPlateId) {
    // The key is upper-cased both here and when a plate is added, so ids that differ only in case
    // map to one plate.
    const auto it = mPlateIndex.find(AnsiUpperCase(microPlateId));
    return it == mPlateIndex.end() ? nullptr : mPlates[it->second].get();
}

void TXTavrin_Production_Result::BuildPlates() {
    // Rebuilt from nothing on each call, so calling it twice does not double the plates or their
    // wells.
    mPlates.clear();
    mPlateIndex.clear();
    const json& list = TTavrin_JSON::Array(TTavrin_JSON::Object(Reply, "data"), "production_plate_position");
    using Clock = std::chrono::steady_clock;
    auto lastRepaint = Clock::now();
    size_t shown = 0; // index + 1 of a taken position whose progress is not shown yet
    auto ShowProgress = [this](size_t position) {
        if (!Comm.Wait)
            return;
        // The total shown is the number of plates built so far, not the number of positions; for
        // example, position 120 spread over 3 plates shows (120 / 3).
        Comm.Wait->SetText(TXWaitLines::ProgressLine, Utf8ToCp1252("Conferência de Poço/Placa recebido (") +
                                                          std::to_string(position) + " / " +
                                                          std::to_string(mPlates.size()) + ").");
        Comm.Wait->Refresh();
    };
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        const json& e = list[i];
        // Only objects with situation 1 are taken; skipped entries also leave shown unchanged.
        if (!e.is_object() || TTavrin_JSON::Int(e, "situation") != 1)
            continue;
        const std::string mp = Trim(TTavrin_JSON::Text(e, "micro_plate_id"));
        const std::string pid = Trim(TTavrin_JSON::Text(e, "plate_id"));
        const std::string well = TTavrin_JSON::Text(e, "well");
        TTavrin_Placa_Result* plate = FindPlate(mp);
        // A plate is created by the first taken position that names its micro-plate, and its SMT
        // plate id comes from that position.
        if (!plate) {
            auto created = std::make_unique<TTavrin_Placa_Result>();
            created->MicroPlateId = mp;
            created->PlateId = pid;
            plate = created.get();
            mPlateIndex.emplace(AnsiUpperCase(mp), mPlates.size());
            mPlates.push_back(std::move(created));
        }
        // A later position naming another SMT plate is not added as a well and only leaves a note,
        // so the plate keeps its first id.
        if (plate->PlateId != pid) {
            plate->AddNote("Micro-Placa [" + mp + "] / Placa SMT esperado [" + plate->PlateId +
                           "] / Encontrado [" + pid + "] para o poco [" + well + "]");
        } else if (!plate->AddWell(TTavrin_JSON::Text(e, "subject_id"),
                                   TTavrin_JSON::Int(e, "counter_per_package"), well)) {
            // AddWell refused a second position for a well the plate already has; the first one is
            // kept and the duplicate is noted.
            plate->AddNote("MicroPlate_ID: " + mp + ";Plate_ID: " + plate->PlateId +
                           ";Well(DUPLICADO): " + well);
        }
        // The progress line is repainted a few times a second, not once per position of a big reply;
        // the last taken position is always shown.
        shown = i + 1;
        const auto now = Clock::now();
        if (now - lastRepaint >= std::chrono::milliseconds(100)) {
            lastRepaint = now;
            ShowProgress(shown);
            shown = 0;
        }
    }
    if (shown)
        ShowProgress(shown);
    // Runs once all plates are built, so repeated seeds and material codes are found across
    // plates, not only within one.
    CheckStorable();
}

void TXTavrin_Production_Result::CheckStorable() {
    // What the import writes must fit its columns and keys; a finding here keeps the whole result from
    // being written instead of failing halfway through a plate.
    struct Seed {
        std::string bag;
        int64_t counter;
        std::string where;
    };
    // codes maps each material code to the first seed that gave it, and seeds maps each (bag,
    // counter) pair to the first place it appeared.
    std::map<int64_t, Seed> codes;
    std::map<std::pair<int64_t, int64_t>, std::string> seeds;
    for (auto& plate : mPlates) {
        const std::string& mp = plate->MicroPlateId;
        // An SMT plate id that is too long is noted, but the plate's wells are still checked.
        if (plate->PlateId.size() > MaxPlateIdLength)
            plate->AddNote("Erro; MICROPLACA [" + mp + "] - PLACA SMT [" + plate->PlateId + "] com mais de " +
                           std::to_string(MaxPlateIdLength) + " caracteres.");
        for (int w = 0; w < plate->WellCount(); ++w) {
            const TTavrin_Poco_Result& well = plate->Well(w);
            const std::string where = "MICROPLACA [" + mp + "] / POCO [" + well.Well + "]";
            bool valid = true;
            // A subject id must be digits only, at most 12 of them, which keeps the stoll below
            // within int64; for example, a 13-digit id is refused.
            if (!IsDigits(well.SubjectId) || well.SubjectId.size() > MaxSubjectIdDigits) {
                plate->AddNote("Erro; " + where + " - SUBJECT_ID [" + well.SubjectId +
                               Utf8ToCp1252("] não é um número inteiro de até 12 dígitos."));
                valid = false;
            }
            // The counter must lie between 1 and 99999; for example, both 0 and 100000 are
            // refused.
            if (well.Counter < 1 || well.Counter > MaxCounter) {
                plate->AddNote("Erro; " + where + " - COUNTER_PER_PACKAGE [" + std::to_string(well.Counter) +
                               "] fora da faixa (1 a 99999).");
                valid = false;
            }
            // A well with either fault is left out of the duplicate checks, because its values
            // cannot form a key.
            if (!valid)
                continue;
            const int64_t bag = std::stoll(well.SubjectId);
            const auto seedKey = std::make_pair(bag, well.Counter);
            // The same bag and counter on two wells is noted on the later well's plate, naming the
            // first place; the code check is skipped because that code would only match itself.
            const auto [seedIt, newSeed] = seeds.emplace(seedKey, where);
            if (!newSeed) {
                plate->AddNote("Erro; " + where + " - SEMENTE [" + well.SubjectId + " / " +
                               std::to_string(well.Counter) + Utf8ToCp1252("] já retornada em ") +
                               seedIt->second + ".");
                continue;
            }
            // When two distinct seeds give the same material code, the second is noted together
            // with the first seed's bag, counter and place.
            const int64_t code = TavrinMaterialCode(bag, well.Counter);
            const auto [codeIt, newCode] = codes.emplace(code, Seed{well.SubjectId, well.Counter, where});
            if (!newCode)
                plate->AddNote("Erro; " + where + Utf8ToCp1252(" - CÓDIGO DE MATERIAL [") +
                               std::to_string(code) + "] da semente [" + well.SubjectId + " / " +
                               std::to_string(well.Counter) + "] igual ao da semente [" + codeIt->second.bag +
                               " / " + std::to_string(codeIt->second.counter) + "] em " +
                               codeIt->second.where + ".");
        }
    }
}

int TXTavrin_Production_Result::ImportedCount() const {
    int n = 0;
    for (const auto& p : mPlates)
        n += p->State > 0;
    return n;
}

int TXTavrin_Production_Result::NotFoundCount() const {
    int n = 0;
    for (const auto& p : mPlates)
        n += p->State == -1;
    return n;
}

int TXTavrin_Production_Result::PreviouslyImportedCount() const {
    int n = 0;
    for (const auto& p : mPlates)
        n += p->State == -2;
    return n;
}

std::string TXTavrin_Production_Result::SummaryText() const {
    // The total includes plates still at State 0, so the three counts need not add up to it.
    return "Resumo de Placas Coletadas (Maq. A/B):\r\nMicroPlacas Importadas: " +
           std::to_string(ImportedCount()) + Utf8ToCp1252("\r\nMicroPlacas NÃO ENCONTADAS: ") +
           std::to_string(NotFoundCount()) +
           "\r\nMicroPlacas Importadas Anteriormente: " + std::to_string(PreviouslyImportedCount()) +
           "\r\nTotal de MicroPlacas Recebidas: " + std::to_string(PlateCount());
}

void TXTavrin_Production_Result::ShowSummary() {
    // When Ok is false, LastMessage is shown instead of the counts, so a refused reply shows its
    // refusal text.
    if (Ok)
        ShowInfo(SummaryText());
    else
        ShowError(LastMessage);
}
