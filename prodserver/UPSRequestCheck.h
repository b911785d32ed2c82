#pragma once
// Strict checks of the four requests: every member present, of its type and in its range, no member
// more. A violation is a reason naming the member; an empty reason means the request is sound.

#include <nlohmann/json_fwd.hpp>

#include <string>

class TPSRequestCheck {
public:
    using json = nlohmann::json;

    // prefix and suffix as Windows-1252 bytes.
    TPSRequestCheck(std::string prefix, std::string suffix)
        : mPrefix(std::move(prefix)), mSuffix(std::move(suffix)) {}

    std::string ProductionCreate(const json& request) const;
    std::string ProductionResults(const json& request) const;
    std::string MergeCreate(const json& request) const;
    std::string MergeResults(const json& request) const;

    static bool IsWell(const std::string& well);

private:
    std::string Token(const json& request) const;

    std::string mPrefix;
    std::string mSuffix;
};
