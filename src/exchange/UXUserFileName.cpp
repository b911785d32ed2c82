/*
 * Splits the chosen path at its last '/', upper-cases only the name after it and appends the
 * upper-cased extension unless the name already ends with it.
 */
#include "exchange/UXUserFileName.h"

#include "foundation/UXText.h"

std::string UserNewFileName(const std::string& chosen, const std::string& extension) {
    if (chosen.empty())
        return chosen;
    const size_t slash = chosen.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
    std::string name = UpperCase(slash == std::string::npos ? chosen : chosen.substr(slash + 1));
    const std::string ext = UpperCase(extension);
    // Both sides are upper-cased first, so "plantio.mdb" with ".MDB" is left as "PLANTIO.MDB".
    if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        name += ext;
    return folder + name;
}
