/*
 * Builds the update settings in three layers, each overriding the one before: compiled-in
 * defaults, the key=value file beside the executable, and one environment variable per key. kKeys
 * maps each key name to its member, so the file reader and the environment loop share one table.
 */
#include "update/UXUpdateSettings.h"

#include "foundation/UXText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef SV_UPDATE_HOST
#define SV_UPDATE_HOST ""
#endif
#ifndef SV_UPDATE_PORT
#define SV_UPDATE_PORT "21"
#endif
#ifndef SV_UPDATE_USER1
#define SV_UPDATE_USER1 ""
#endif
#ifndef SV_UPDATE_PASSWORD1
#define SV_UPDATE_PASSWORD1 ""
#endif
#ifndef SV_UPDATE_USER2
#define SV_UPDATE_USER2 ""
#endif
#ifndef SV_UPDATE_PASSWORD2
#define SV_UPDATE_PASSWORD2 ""
#endif

namespace {

namespace fs = std::filesystem;

struct TXSettingKey {
    const char* Name; // in the file; upper-cased after SARVOLENTIS_UPDATE_ in the environment
    std::string TXUpdateSettings::*Member;
};

const TXSettingKey kKeys[] = {
    {"host", &TXUpdateSettings::Host},     {"port", &TXUpdateSettings::Port},
    {"user1", &TXUpdateSettings::User1},   {"password1", &TXUpdateSettings::Password1},
    {"user2", &TXUpdateSettings::User2},   {"password2", &TXUpdateSettings::Password2},
    {"folder", &TXUpdateSettings::Folder},
};

// Resolves the executable through the Linux /proc link. On failure it returns an empty path, which
// makes UpdateSettings skip both the file and the package check.
fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

} // namespace

bool ReadUpdateSettingsFile(const std::string& path, TXUpdateSettings& settings) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        const size_t eq = text.find('=');
        if (text.empty() || text[0] == '#' || eq == std::string::npos)
            continue;
        // The key is lower-cased, and the value is everything after the first '=', trimmed. So
        // "Port = 2121" sets Port to "2121", and a value may itself contain '='. When a key is
        // repeated, the later line wins.
        const std::string key = LowerCase(Trim(std::string_view(text).substr(0, eq)));
        for (const TXSettingKey& k : kKeys)
            if (key == k.Name)
                settings.*k.Member = Trim(std::string_view(text).substr(eq + 1));
    }
    return true;
}

bool PackageManagedProgram(const std::string& programFolder) {
    const fs::path folder = fs::path(programFolder).lexically_normal();
    // With a trailing '/' the normalized path has an empty filename: for "/x/bin/" the filename is
    // "", so its parent "/x/bin" is the folder checked.
    const fs::path bin = folder.filename().empty() ? folder.parent_path() : folder;
    std::error_code ec;
    return bin.filename() == "bin" &&
           fs::is_regular_file(bin.parent_path() / "share" / "sarvolentis" / kPackageMarker, ec);
}

TXUpdateSettings UpdateSettings() {
    TXUpdateSettings s;
    s.Host = SV_UPDATE_HOST;
    s.Port = SV_UPDATE_PORT;
    s.User1 = SV_UPDATE_USER1;
    s.Password1 = SV_UPDATE_PASSWORD1;
    s.User2 = SV_UPDATE_USER2;
    s.Password2 = SV_UPDATE_PASSWORD2;
    const fs::path folder = ProgramFolder();
    if (!folder.empty()) {
        ReadUpdateSettingsFile((folder / kUpdateSettingsFile).string(), s);
        s.PackageManaged = PackageManagedProgram(folder.string());
    }
    // A variable that is set but empty still overrides and clears the member. Each variable's name
    // ends in the key upper-cased, for example FOLDER for "folder".
    for (const TXSettingKey& k : kKeys)
        if (const char* value = std::getenv(("SARVOLENTIS_UPDATE_" + UpperCase(k.Name)).c_str()))
            s.*k.Member = value;
    return s;
}
