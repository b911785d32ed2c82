#pragma once
// The screens the screenshot tour opens after the login when SV_SCREENSHOT_SCREENS is set: one
// picture of the main window per entry. Entries whose class is not registered are skipped.

#include <string>
#include <vector>

struct TXScreenShot {
    const char* Picture;        // file name in the picture folder
    const char* FrameClass;     // class name as registered
    int Op;                     // kOpen, or the registration's operation (1 insert ... 4 delete)
    const char* Params;         // "name=value;..." set on the screen as its caller would; may be null
    const char* Fill = nullptr; // "field=text;..." typed into the screen's edits once it has loaded
    // A button of the screen clicked then; the picture is of the window of the screen it opens.
    const char* Click = nullptr;
    // Makes the file the screen's open dialog is answered with (its path), before the clicks.
    std::string (*MakeFile)() = nullptr;
    // "caption;..." buttons clicked in turn after the fill; the picture waits until the screen is
    // idle again (a run it started has ended).
    const char* Clicks = nullptr;
};

// Opened as the menu opens it; a screen with "Procurar" runs its search first.
constexpr int kOpen = -1;

const std::vector<TXScreenShot>& ScreenShots();
