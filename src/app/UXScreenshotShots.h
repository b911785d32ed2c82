#pragma once
// The screens the screenshot tour opens after the login when SV_SCREENSHOT_SCREENS is set: one
// picture of the main window per entry. Entries whose class is not registered are skipped.

#include <vector>

struct TXScreenShot {
    const char* Picture;    // file name in the picture folder
    const char* FrameClass; // class name as registered
    int Op;                 // kSelection, or the registration's operation (1 insert ... 4 delete)
    const char* Id;         // the record a registration opens on (its parameter "id"); may be null
};

constexpr int kSelection = -1;

const std::vector<TXScreenShot>& ScreenShots();
