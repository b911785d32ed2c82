#include "UPSRequestCheck.h"

#include "chipper/UTTavrin_API_Sec.h"
#include "chipper/UTTavrin_JSON.h"
#include "foundation/UCp1252.h"

#include <nlohmann/json.hpp>

#include <initializer_list>

using json = nlohmann::json;

namespace {

// Every reason has the form "Membro [path] ...", and the caller has already put any nesting prefix
// into the path.
std::string Missing(const std::string& name) {
    return "Membro [" + name + "] ausente.";
}

std::string Wrong(const std::string& name, const char* expected) {
    return "Membro [" + name + "] deve ser " + expected + ".";
}

std::string Bad(const std::string& name, const std::string& why) {
    return "Membro [" + name + "] " + why + ".";
}

// Members other than the expected ones.
std::string Unexpected(const json& obj, const std::string& path, std::initializer_list<const char*> names) {
    // Only the first unknown key is reported. nlohmann::json keeps object keys sorted, so when
    // there are two unknown members the alphabetically first one is named. The path is prefixed
    // exactly as given, so callers pass it with its trailing dot.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char* n : names)
            known = known || it.key() == n;
        if (!known)
            return "Membro [" + path + it.key() + "] inesperado.";
    }
    return {};
}

// A whole number from low up, integer or floating as the client writes it.
std::string WholeNumber(const json& obj, const std::string& path, const char* name, double low, double high) {
    const auto it = obj.find(name);
    if (it == obj.end())
        return Missing(path + name);
    if (!TTavrin_JSON::IsInt(*it))
        return Wrong(path + name, "um número inteiro");
    // The value is read as a double, so the inclusive bounds treat 5 and 5.0 alike. With low 1, a
    // sequence of 0 is out of range and 1 passes. The cap of 1e15 stays below 2^53, where a double
    // still holds every whole number exactly.
    const double v = it->get<double>();
    if (v < low || v > high)
        return Bad(path + name, "fora da faixa");
    return {};
}

std::string Text(const json& obj, const std::string& path, const char* name, bool required) {
    const auto it = obj.find(name);
    if (it == obj.end())
        return Missing(path + name);
    if (!it->is_string())
        return Wrong(path + name, "um texto");
    // required only forbids the empty string. With required false, "" passes, but the member must
    // still be present and must be text.
    if (required && it->get_ref<const std::string&>().empty())
        return Bad(path + name, "vazio");
    return {};
}

// Empty text is not digits, so an empty bag number fails. Only ASCII 0 to 9 count, so signs,
// spaces and decimal points are refused.
bool IsDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// Accepts one ASCII letter of either case followed by at least one digit. "A1" and "h12" pass, "A"
// fails on length and "1A" fails on its first character. The number has no bound, so "A0" and
// "Z999" also pass.
bool TPSRequestCheck::IsWell(const std::string& well) {
    if (well.size() < 2 || !((well[0] >= 'A' && well[0] <= 'Z') || (well[0] >= 'a' && well[0] <= 'z')))
        return false;
    return IsDigits(well.substr(1));
}

std::string TPSRequestCheck::Token(const json& r) const {
    // Both members are proved to be non-empty text before either is examined further. The get
    // calls below therefore cannot throw, and a missing atoken is reported even when token is
    // malformed.
    if (auto e = Text(r, "", "token", true); !e.empty())
        return e;
    if (auto e = Text(r, "", "atoken", true); !e.empty())
        return e;
    // Only token is converted from UTF-8 to Windows-1252, the encoding of the prefix and suffix it
    // is combined with. atoken is compared as received.
    const std::string token = Utf8ToCp1252(r["token"].get<std::string>());
    if (!TTavrin_API_Sec::IsTokenText(token))
        return Bad("token", "deve ter 64 letras ou dígitos");
    const std::string atoken = r["atoken"].get<std::string>();
    if (!TTavrin_API_Sec::IsATokenText(atoken))
        return Bad("atoken", "deve ter 32 dígitos hexadecimais minúsculos");
    // A token may be used again: the client draws one per screen, not per request.
    if (atoken != TTavrin_API_Sec::ATokenOf(mPrefix, token, mSuffix))
        return "Token inválido (atoken).";
    return {};
}

std::string TPSRequestCheck::ProductionCreate(const json& r) const {
    if (!r.is_object())
        return "A requisição deve ser um objeto JSON.";
    if (auto e = Unexpected(r, "",
                            {"production_order_sequence", "project_number", "production_type", "plate_type",
                             "seed_bag_number_list", "control_list", "token", "atoken"});
        !e.empty())
        return e;
    if (auto e = WholeNumber(r, "", "production_order_sequence", 1, 1e15); !e.empty())
        return e;
    if (auto e = Text(r, "", "project_number", true); !e.empty())
        return e;
    if (auto e = Text(r, "", "production_type", true); !e.empty())
        return e;
    // The comparison is exact and case-sensitive, so "package" is refused.
    if (r["production_type"] != "PACKAGE" && r["production_type"] != "PAN")
        return Bad("production_type", "deve ser PACKAGE ou PAN");
    if (auto e = WholeNumber(r, "", "plate_type", 1, 1536); !e.empty())
        return e;
    const auto bags = r.find("seed_bag_number_list");
    if (bags == r.end())
        return Missing("seed_bag_number_list");
    if (!bags->is_array())
        return Wrong("seed_bag_number_list", "uma lista");
    // At least one bag is required, whereas control_list below may be an empty array.
    if (bags->empty())
        return Bad("seed_bag_number_list", "vazio");
    for (size_t i = 0; i < bags->size(); ++i) {
        const std::string name = "seed_bag_number_list[" + std::to_string(i) + "]";
        const json& b = (*bags)[i];
        if (!b.is_string())
            return Wrong(name, "um texto");
        if (!IsDigits(b.get<std::string>()))
            return Bad(name, "deve ter apenas dígitos");
    }
    const auto controls = r.find("control_list");
    if (controls == r.end())
        return Missing("control_list");
    if (!controls->is_array())
        return Wrong("control_list", "uma lista");
    for (size_t i = 0; i < controls->size(); ++i) {
        const std::string path = "control_list[" + std::to_string(i) + "].";
        const json& c = (*controls)[i];
        if (!c.is_object())
            return Wrong("control_list[" + std::to_string(i) + "]", "um objeto");
        if (auto e = Unexpected(c, path, {"well_position", "well_control"}); !e.empty())
            return e;
        if (auto e = Text(c, path, "well_position", true); !e.empty())
            return e;
        // Text has already proved that well_position is a non-empty string, so this get cannot
        // throw.
        if (!IsWell(c["well_position"].get<std::string>()))
            return Bad(path + "well_position", "deve ser uma letra e um número (A1)");
        // well_control must be present and must be text, but it may be empty.
        if (auto e = Text(c, path, "well_control", false); !e.empty())
            return e;
    }
    return Token(r);
}

std::string TPSRequestCheck::ProductionResults(const json& r) const {
    if (!r.is_object())
        return "A requisição deve ser um objeto JSON.";
    if (auto e = Unexpected(r, "", {"production_order_sequence", "token", "atoken"}); !e.empty())
        return e;
    if (auto e = WholeNumber(r, "", "production_order_sequence", 1, 1e15); !e.empty())
        return e;
    return Token(r);
}

std::string TPSRequestCheck::MergeCreate(const json& r) const {
    if (!r.is_object())
        return "A requisição deve ser um objeto JSON.";
    if (auto e = Unexpected(r, "", {"merge_order", "token", "atoken"}); !e.empty())
        return e;
    const auto orders = r.find("merge_order");
    if (orders == r.end())
        return Missing("merge_order");
    if (!orders->is_array())
        return Wrong("merge_order", "uma lista");
    if (orders->empty())
        return Bad("merge_order", "vazio");
    for (size_t i = 0; i < orders->size(); ++i) {
        const std::string at = "merge_order[" + std::to_string(i) + "]";
        const std::string path = at + ".";
        const json& o = (*orders)[i];
        if (!o.is_object())
            return Wrong(at, "um objeto");
        if (auto e = Unexpected(o, path,
                                {"merge_order_sequence", "package_id", "package_position_destination",
                                 "project_number", "printed_package_number", "merge_list_data"});
            !e.empty())
            return e;
        if (auto e = WholeNumber(o, path, "merge_order_sequence", 1, 1e15); !e.empty())
            return e;
        // Unlike the sequences, package_id may be 0.
        if (auto e = WholeNumber(o, path, "package_id", 0, 1e15); !e.empty())
            return e;
        if (auto e = Text(o, path, "package_position_destination", true); !e.empty())
            return e;
        const std::string dest = o["package_position_destination"].get<std::string>();
        // The value must be exactly nine characters: "PACKAGE-3" passes, while "PACKAGE-0",
        // "PACKAGE-6", "PACKAGE-10" and "package-1" all fail.
        if (dest.size() != 9 || dest.compare(0, 8, "PACKAGE-") != 0 || dest[8] < '1' || dest[8] > '5')
            return Bad(path + "package_position_destination", "deve ser PACKAGE-1 a PACKAGE-5");
        if (auto e = Text(o, path, "project_number", true); !e.empty())
            return e;
        if (auto e = Text(o, path, "printed_package_number", false); !e.empty())
            return e;
        const auto seeds = o.find("merge_list_data");
        if (seeds == o.end())
            return Missing(path + "merge_list_data");
        if (!seeds->is_array())
            return Wrong(path + "merge_list_data", "uma lista");
        if (seeds->empty())
            return Bad(path + "merge_list_data", "vazio");
        // Each seed needs a non-empty micro_plate_id and well. The well is not run through IsWell
        // here, so any non-empty text passes.
        for (size_t k = 0; k < seeds->size(); ++k) {
            const std::string sat = path + "merge_list_data[" + std::to_string(k) + "]";
            const json& s = (*seeds)[k];
            if (!s.is_object())
                return Wrong(sat, "um objeto");
            if (auto e = Unexpected(s, sat + ".", {"micro_plate_id", "well"}); !e.empty())
                return e;
            if (auto e = Text(s, sat + ".", "micro_plate_id", true); !e.empty())
                return e;
            if (auto e = Text(s, sat + ".", "well", true); !e.empty())
                return e;
        }
    }
    // Entries of merge_order are checked one by one. Nothing compares their sequences with one
    // another.
    return Token(r);
}

std::string TPSRequestCheck::MergeResults(const json& r) const {
    if (!r.is_object())
        return "A requisição deve ser um objeto JSON.";
    if (auto e = Unexpected(r, "", {"merge_order_sequence", "token", "atoken"}); !e.empty())
        return e;
    if (auto e = WholeNumber(r, "", "merge_order_sequence", 1, 1e15); !e.empty())
        return e;
    return Token(r);
}
