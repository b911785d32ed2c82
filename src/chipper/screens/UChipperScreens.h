#pragma once
// Makes the chipper screens known to the main window by class name (their main-menu actions then
// appear). Called once at start-up.

void RegisterChipperScreens();
