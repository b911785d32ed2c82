#include "screens/registry/UXRegistryUser.h"

#include "shell/UAppUser.h"
#include "shell/UFXMain.h"

#include <memory>

TAppUser& RegistryUser() {
    if (TFXMain* main = MainWindow())
        if (auto* user = dynamic_cast<TAppUser*>(main->User()))
            return *user;
    // Made only when needed: the program always has its main window's user.
    static std::unique_ptr<TAppUser> standalone;
    if (!standalone)
        standalone = std::make_unique<TAppUser>();
    return *standalone;
}
