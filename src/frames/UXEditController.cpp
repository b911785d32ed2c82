/*
 * Base controller bound to a control and a field, plus the registry that picks the controller
 * class for a control. The registry is a function-local static that is filled with the built-in
 * kinds on first use. Register puts each new kind ahead of the earlier ones, and Create walks them
 * from the front, falling back to the base controller.
 */
#include "frames/UXEditController.h"

#include "frames/UXDataEntry.h"
#include "frames/UXEditControllers.h"

#include <QLabel>

TXEditController::TXEditController(TXDataEntry& entry, QWidget* control, std::string field)
    : QObject(&entry), mEntry(entry), mControl(control), mField(std::move(field)) {
    if (control) {
        OriginalPolicy = control->focusPolicy();
        mControlClass = control->metaObject();
    }
}

std::string TXEditController::ControlName() const {
    return mControl ? mControl->objectName().toStdString() : std::string();
}

bool TXEditController::Windowed() const {
    return mControl && !qobject_cast<QLabel*>(mControl.data());
}

void TXEditController::Focus() {
    if (!mControl)
        return;
    mEntry.BringControlIntoView(mControl);
    mControl->setFocus(Qt::OtherFocusReason);
}

void TXEditController::Changed() {
    mEntry.ControlChanged(*this);
}

TXEditControllerRegistry& TXEditControllerRegistry::Instance() {
    static TXEditControllerRegistry registry;
    return registry;
}

TXEditControllerRegistry::TXEditControllerRegistry() {
    // Runs inside the static's initialisation, so the built-in kinds are present before Instance()
    // first returns.
    RegisterBuiltInEditControllers(*this);
}

void TXEditControllerRegistry::Register(std::string name, std::function<bool(const QWidget&)> accepts,
                                        TXEditControllerFactory factory) {
    mKinds.insert(mKinds.begin(), TKind{std::move(name), std::move(accepts), std::move(factory)});
}

std::unique_ptr<TXEditController> TXEditControllerRegistry::Create(TXDataEntry& entry, QWidget* control,
                                                                   const std::string& field) const {
    if (control)
        for (const TKind& k : mKinds)
            if (k.Accepts(*control))
                return k.Factory(entry, control, field);
    // A null control, or one that no kind accepts, gets the base controller, which reads null and
    // ignores writes.
    return std::make_unique<TXEditController>(entry, control, field);
}

std::string TXEditControllerRegistry::KindOf(const QWidget& control) const {
    for (const TKind& k : mKinds)
        if (k.Accepts(control))
            return k.Name;
    return {};
}
