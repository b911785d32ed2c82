#pragma once
// What one node of the group editor's option tree edits: the main-menu action of the node (none for
// submenus and items without an action) and the rights text being edited for it.

#include "shell/UXActionList.h"

#include <string>

class TDireitoLocal {
public:
    explicit TDireitoLocal(const TXAction* action = nullptr) : Action(action) {}

    const TXAction* Action = nullptr;
    std::string Direitos; // codes joined with ";"

    std::string ActionName() const { return Action ? Action->Name : std::string(); }
};
