#pragma once
// Command-line options of sarvolentis-prodserver.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TPSOptions {
    std::string Listen = "127.0.0.1";
    int Port = 0; // 0: any free port (see PortFile)
    std::string PortFile;
    // Token parts as Windows-1252 bytes: the client digests the bytes stored in its database.
    std::string Prefix;
    std::string Suffix;
    std::string StateFile;
    std::string LogFile;
    bool AutoFinish = false;
    bool Admin = true;
    int SeedsPerBag = 1;
    int PlateStart = 1;
    int PlateDigits = 3;
    size_t MaxBodyBytes = 8u << 20;
    bool Help = false;

    // false with error for an unknown option or a bad value.
    bool Parse(const std::vector<std::string>& args, std::string& error);
    static std::string HelpText();
};
