#pragma once
// The application user the choosers, panels and registry screens read and set.

class TAppUser;

// The main window's user; without a main window (tools, tests) a record of this module's own.
TAppUser& RegistryUser();
