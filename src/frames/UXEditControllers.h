/*
 * Declares the controllers that RegisterBuiltInEditControllers puts in the registry, each
 * overriding the value and hook methods of TXEditController for one control kind. The label and
 * up-down also change the focus rules, and the date edit adds a condition on leaving.
 */
#pragma once
// The controllers of the framework's control kinds. Null maps: an empty text, no selection or no item
// reads as null; null writes as empty, unchecked, 0 or -1 as the kind allows.

#include "frames/UXEditController.h"

// Registers the kinds below in the registry (done once, when the registry is first used).
void RegisterBuiltInEditControllers(TXEditControllerRegistry& registry);

// A label holds text but is not windowed, so it has no enter, exit or tab stop.
class TXEditControllerLabel : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
    bool Windowed() const override { return false; }
};

// A folder tree whose value is the current item's file path.
class TXEditControllerShellTreeView : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// An up-down valued as a smallint. It keeps its tab stop, but its enter and exit are not watched.
class TXEditControllerUpDown : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
    bool HooksFocus() const override { return false; }
};

// A source editor whose value is its plain text.
class TXEditControllerXSourceEdit : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A spin box valued as an int.
class TXEditControllerSpinEdit : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A single-line edit whose value is its text; Hook adds a Windows-1252 validator.
class TXEditControllerEdit : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A number edit valued as a double or an int64, depending on its EntryRequired kind.
class TXEditControllerXNumEdit : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A plain-text memo in which Tab moves the focus out.
class TXEditControllerMemo : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A line edit with an input mask; writes keep the user's selection.
class TXEditControllerMaskEdit : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A date edit valued by day number, null while incomplete; ExitAllowed is false while its text is
// neither empty nor a valid date.
class TXEditControllerXDateEdit : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
    bool ExitAllowed() const override;
};

// A combo box valued by item index.
class TXEditControllerComboBox : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A check box stored as its checked or unchecked character.
class TXEditControllerXCheckBox : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A check box stored as a bool.
class TXEditControllerCheckBox : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};

// A radio group valued by item index.
class TXEditControllerRadioGroup : public TXEditController {
public:
    using TXEditController::TXEditController;
    void Clear() override;
    void ReadValue(TXVariant& value) const override;
    void WriteValue(const TXVariant& value) override;
    void Hook() override;
};
