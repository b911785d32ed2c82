#include "update/UXReleaseVersion.h"

#include <cstring>

#ifndef SV_RELEASE_VERSION
#define SV_RELEASE_VERSION "0.0.0"
#endif

// Writable and with external linkage so the compiler keeps the bytes and reads them at run time:
// the stamping rewrites the 20 bytes after the marker in the executable file.
extern char gSarvolentisReleaseStamp[48];
[[gnu::used]] char gSarvolentisReleaseStamp[48] = "SARVOLENTIS-RELEASE-VERSION:" SV_RELEASE_VERSION;

std::string ReleaseVersion() {
    constexpr size_t prefix = sizeof kReleaseStampMarker - 1;
    static_assert(sizeof gSarvolentisReleaseStamp > prefix + 1);
    const char* version = gSarvolentisReleaseStamp + prefix;
    return std::string(version, strnlen(version, sizeof gSarvolentisReleaseStamp - prefix));
}
