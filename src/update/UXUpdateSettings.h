#pragma once
// Where the self-update looks for new releases: the update server, its two accounts and the folder the
// releases are published in; and whether this installation updates itself at all.

#include <string>

struct TXUpdateSettings {
    std::string Host; // empty: no update server, the check fails quietly and goes idle
    std::string Port = "21";
    std::string User1, Password1; // method 1/2
    std::string User2, Password2; // method 2/2
    std::string Folder = "public_html";
    // Installed by the system's package manager: its files are the package manager's to replace, so
    // the program never downloads an update.
    bool PackageManaged = false;
};

// The settings file a portable installation keeps beside its program (written by scripts/package).
inline constexpr const char* kUpdateSettingsFile = "sarvolentis-update.conf";

// The installation's settings: the built-in values (set when the release is configured), then those
// of the settings file beside the program, then the environment variables, each when set (even to an
// empty text): SARVOLENTIS_UPDATE_HOST, _PORT, _USER1, _PASSWORD1, _USER2, _PASSWORD2, _FOLDER.
TXUpdateSettings UpdateSettings();

// Reads "key=value" lines (host, port, user1, password1, user2, password2, folder; "#" starts a
// comment) over settings; false when the file cannot be read. Unknown keys are ignored.
bool ReadUpdateSettingsFile(const std::string& path, TXUpdateSettings& settings);

// Whether the program in programFolder (with or without a trailing '/') was installed by the Debian
// package: it lives in a "bin" folder whose "../share/sarvolentis" holds the marker the package
// installs. A portable installation has neither.
bool PackageManagedProgram(const std::string& programFolder);
inline constexpr const char* kPackageMarker = "installed-by-package";
