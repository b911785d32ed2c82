#include "update/UXUpdateSettings.h"

#include <cstdlib>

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
std::string Setting(const char* variable, const char* builtIn) {
    const char* value = std::getenv(variable);
    return value ? value : builtIn;
}
} // namespace

TXUpdateSettings UpdateSettings() {
    TXUpdateSettings s;
    s.Host = Setting("SARVOLENTIS_UPDATE_HOST", SV_UPDATE_HOST);
    s.Port = Setting("SARVOLENTIS_UPDATE_PORT", SV_UPDATE_PORT);
    s.User1 = Setting("SARVOLENTIS_UPDATE_USER1", SV_UPDATE_USER1);
    s.Password1 = Setting("SARVOLENTIS_UPDATE_PASSWORD1", SV_UPDATE_PASSWORD1);
    s.User2 = Setting("SARVOLENTIS_UPDATE_USER2", SV_UPDATE_USER2);
    s.Password2 = Setting("SARVOLENTIS_UPDATE_PASSWORD2", SV_UPDATE_PASSWORD2);
    return s;
}
