#pragma once
// Names of files the user chooses. Linux paths are case-sensitive: only the file's own name is
// upper-cased and given its extension; the folder stays exactly as chosen.

#include <string>

// For a new file (save dialog): "/home/ana/campo/plantio" -> "/home/ana/campo/PLANTIO.MDB" with
// extension ".MDB"; a name that already ends in the extension (any case) does not get it twice.
std::string UserNewFileName(const std::string& chosen, const std::string& extension);
// For an existing file (open dialog): kept exactly as chosen, so that it is found.
inline std::string UserExistingFileName(const std::string& chosen) {
    return chosen;
}
