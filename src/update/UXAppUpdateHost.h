#pragma once
// What the update window needs of the main window, handed to it by the program that owns both (the
// update module sits below the shell and does not know its main window).

#include "foundation/UXVersion.h"

#include <functional>

struct TXAppUpdateHost {
    // The running release's version.
    std::function<TXVersion()> RunningVersion;
    // What waits for installation when the program ends: 0 none, 1 a replacement package, 2 a setup
    // program.
    std::function<int()> PendingUpdate;
    std::function<void(int kind)> SetPendingUpdate;
    // "Instalar agora": ends the program the main window's own way (it may ask about open screens, and
    // "Não" there keeps the program running with the update still waiting).
    std::function<void()> InstallNow;
};
