/*
 * Registers the rights, user group, person, user account and password change screens by class
 * name, each with a lambda that creates it on a container. The user account screen is registered
 * only as a registration, with no list here.
 */
#include "screens/registry/URightsScreens.h"

#include "screens/registry/UFAlteracaoUsuarioSenhaCad.h"
#include "screens/registry/UFDireitoCad.h"
#include "screens/registry/UFDireitoSel.h"
#include "screens/registry/UFGrUsuarioCad.h"
#include "screens/registry/UFGrUsuarioSel.h"
#include "screens/registry/UFPessoaCad.h"
#include "screens/registry/UFPessoaSel.h"
#include "screens/registry/UFUsuarioCad.h"
#include "shell/UXFrameClasses.h"

void RegisterRightsScreens() {
    RegisterFrameClass({"TFDireitoSel", fkSel, [](QWidget* c) { return new TFDireitoSel(c); }});
    RegisterFrameClass({"TFDireitoCad", fkCad, [](QWidget* c) { return new TFDireitoCad(c); }});
    RegisterFrameClass({"TFGrUsuarioSel", fkSel, [](QWidget* c) { return new TFGrUsuarioSel(c); }});
    RegisterFrameClass({"TFGrUsuarioCad", fkCad, [](QWidget* c) { return new TFGrUsuarioCad(c); }});
    RegisterFrameClass({"TFPessoaSel", fkSel, [](QWidget* c) { return new TFPessoaSel(c); }});
    RegisterFrameClass({"TFPessoaCad", fkCad, [](QWidget* c) { return new TFPessoaCad(c); }});
    // The user account screen in turn opens "TFGrUsuarioSel", registered above, when groups are
    // chosen.
    RegisterFrameClass({"TFUsuarioCad", fkCad, [](QWidget* c) { return new TFUsuarioCad(c); }});
    RegisterFrameClass(
        {"TFAlteracaoUsuarioSenhaCad", fkCad, [](QWidget* c) { return new TFAlteracaoUsuarioSenhaCad(c); }});
}
