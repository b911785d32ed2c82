#pragma once
// Where the self-update looks for new releases: the update server and its two accounts.

#include <string>

struct TXUpdateSettings {
    std::string Host; // empty: no update server, the check fails quietly and goes idle
    std::string Port = "21";
    std::string User1, Password1; // method 1/2
    std::string User2, Password2; // method 2/2
};

// The installation's built-in values (set when the release is configured), each replaced by its
// environment variable when that is set, even to an empty text: SARVOLENTIS_UPDATE_HOST, _PORT,
// _USER1, _PASSWORD1, _USER2, _PASSWORD2.
TXUpdateSettings UpdateSettings();
