#pragma once
// Binds one control of a data entry to one field: reads, writes and clears the control's value and
// reports its changes. The kind of controller is chosen by the control's class through a registry, so
// that controls of other libraries (lookup combo box, grid) bring their own.

#include "foundation/UXVariant.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXDataEntry;

class TXEditController : public QObject {
    Q_OBJECT
public:
    // control may be null: a field without a control.
    TXEditController(TXDataEntry& entry, QWidget* control, std::string field);

    TXDataEntry& Entry() const { return mEntry; }
    QWidget* Control() const { return mControl; }
    // False while the control is being destroyed: its own class is gone, yet its QWidget part still
    // sends events (a focused control clears its focus).
    bool ControlWhole() const { return mControl && mControl->metaObject() == mControlClass; }
    const std::string& Field() const { return mField; }
    std::string ControlName() const;

    // Controls that take part in the focus rules (enter, exit, tab stop); a label does not.
    virtual bool Windowed() const;
    // Enter and exit are watched (every windowed control but the up-down).
    virtual bool HooksFocus() const { return Windowed(); }
    virtual void Clear() {}
    virtual void ReadValue(TXVariant& value) const { value = TXVariant::Null(); }
    virtual void Focus();
    virtual void WriteValue(const TXVariant&) {}
    // Whether leaving the control now may run the exit check (a date edit holding an impossible date
    // keeps the focus itself).
    virtual bool ExitAllowed() const { return true; }
    // Connects the control's change notification to Changed().
    virtual void Hook() {}

    TXVariant Value() const {
        TXVariant v;
        ReadValue(v);
        return v;
    }

    // The tab-stop focus policy the control had when bound.
    Qt::FocusPolicy OriginalPolicy = Qt::NoFocus;

protected:
    // Every change of the control's value ends here.
    void Changed();

private:
    TXDataEntry& mEntry;
    QPointer<QWidget> mControl;
    const QMetaObject* mControlClass = nullptr;
    std::string mField;
};

using TXEditControllerFactory = std::function<std::unique_ptr<TXEditController>(
    TXDataEntry& entry, QWidget* control, const std::string& field)>;

// Control kinds tested in order; the first whose test accepts the control makes its controller.
class TXEditControllerRegistry {
public:
    static TXEditControllerRegistry& Instance();

    // A kind tested before every kind registered earlier (a more specific control class).
    void Register(std::string name, std::function<bool(const QWidget&)> accepts,
                  TXEditControllerFactory factory);
    // The controller for control (the base one when no kind accepts it).
    std::unique_ptr<TXEditController> Create(TXDataEntry& entry, QWidget* control,
                                             const std::string& field) const;
    // Name of the kind chosen for control ("" for the base).
    std::string KindOf(const QWidget& control) const;

private:
    TXEditControllerRegistry();
    struct TKind {
        std::string Name;
        std::function<bool(const QWidget&)> Accepts;
        TXEditControllerFactory Factory;
    };
    std::vector<TKind> mKinds; // most specific first
};

// Registers a controller class for widgets of class W (and derived ones).
template <class W, class C>
void RegisterEditController(std::string name) {
    TXEditControllerRegistry::Instance().Register(
        std::move(name), [](const QWidget& w) { return dynamic_cast<const W*>(&w) != nullptr; },
        [](TXDataEntry& e, QWidget* c, const std::string& f) { return std::make_unique<C>(e, c, f); });
}
