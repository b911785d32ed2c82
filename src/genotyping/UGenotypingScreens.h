#pragma once
// Makes the genotyping screens known to the main window by class name (their main-menu actions and
// the project list's work buttons then appear). Called once at start-up.

void RegisterGenotypingScreens();
