#pragma once
// The frame control of selection screens: the registration class, the key fields handed to it and the
// hooks around opening it.

#include "shell/UXFrameControl.h"

#include <functional>
#include <string>

class TFXFrame;

class TXSelControl : public TXFrameControl {
    Q_OBJECT
public:
    using TXFrameControl::TXFrameControl;

    // The key field names, separated by ";".
    std::string PrimaryKey = "id";
    // The registration class; OnCadClass may change it. Empty: the screen has no registration.
    std::string CadClass;

    std::function<void(TXSelControl& sender, std::string& cadClass)> OnCadClass;
    std::function<void(TXSelControl& sender, TFXFrame* cad)> OnCadCreated;
    std::function<void(TXSelControl& sender, int op, bool& allow)> OnCadCreating;
};
