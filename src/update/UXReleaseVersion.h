#pragma once
// The version of this release of the programs, as the self-update compares it with the published one.

#include <string>

// "major.minor.build". scripts/package stamps it into the released executables, so a release is
// packaged from already built binaries.
std::string ReleaseVersion();

// The text in front of the version inside the executable, which the stamping looks for.
inline constexpr char kReleaseStampMarker[] = "SARVOLENTIS-RELEASE-VERSION:";
