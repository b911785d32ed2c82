#pragma once
// The texts of the production-server tables as the screens show them, and the chipper's error log
// file: its proposed name, the name it is written under and the writing.

#include "foundation/UXVariant.h"

#include <string>

// 0 "Inativo", 1 "Ativo", anything else (null included) "Erro".
std::string ApiServerStatusText(const TXVariant& status);
bool ApiServerActive(const TXVariant& status);
// The call log's operation: 1 "PRODUCTION CREATE", 2 "PRODUCTION RESULT", 3 "MERGE CREATE",
// 4 "MERGE RESULT", 99 "SMT. SELECIONADA", null "Null", anything else empty.
std::string ApiOperationText(const TXVariant& operation);

// "Log_Erro_" + project code + "_DD_MM_YYYY-HH_MM_SS" (stamp as "yyyy-mm-dd hh:mm:ss").
std::string ChipperLogProposedName(const std::string& projectCode, const std::string& stamp);
// The chosen path with its file name in upper case ending in ".CSV"; the folder stays as chosen.
std::string ChipperLogPath(const std::string& chosen);
// Writes text (Windows-1252) line by line with CR LF; the error text, or empty on success.
std::string WriteChipperLog(const std::string& path, const std::string& text);
