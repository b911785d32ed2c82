#include "screens/registry/URegistryScreens.h"

#include "screens/registry/UFDefaultsSelect.h"
#include "shell/UXFrameClasses.h"

void RegisterRegistryScreens() {
    RegisterFrameClass({"TFDefaultsSelect", fkOther, [](QWidget* c) { return new TFDefaultsSelect(c); }});
}
