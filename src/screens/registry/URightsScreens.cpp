#include "screens/registry/URightsScreens.h"

#include "screens/registry/UFAlteracaoUsuarioSenhaCad.h"
#include "screens/registry/UFGrUsuarioCad.h"
#include "screens/registry/UFUsuarioCad.h"
#include "shell/UXFrameClasses.h"

void RegisterRightsScreens() {
    RegisterFrameClass({"TFGrUsuarioCad", fkCad, [](QWidget* c) { return new TFGrUsuarioCad(c); }});
    RegisterFrameClass({"TFUsuarioCad", fkCad, [](QWidget* c) { return new TFUsuarioCad(c); }});
    RegisterFrameClass(
        {"TFAlteracaoUsuarioSenhaCad", fkCad, [](QWidget* c) { return new TFAlteracaoUsuarioSenhaCad(c); }});
}
