/*
 * Registers each registry screen under its class name, pairing every list with its registration
 * and giving each its kind: list, registration or other. Screens can then be created by name. The
 * user screen, for one, opens "TFCulturaSel" and "TFConvenioSel" this way.
 */
#include "screens/registry/URegistryScreens.h"

#include "screens/registry/UFControleCad.h"
#include "screens/registry/UFControleSel.h"
#include "screens/registry/UFConvenioCad.h"
#include "screens/registry/UFConvenioSel.h"
#include "screens/registry/UFCulturaCad.h"
#include "screens/registry/UFCulturaSel.h"
#include "screens/registry/UFDefaultsSelect.h"
#include "screens/registry/UFFinalidadeCad.h"
#include "screens/registry/UFFinalidadeSel.h"
#include "screens/registry/UFGeneCad.h"
#include "screens/registry/UFGeneSel.h"
#include "screens/registry/UFGrupoListaCad.h"
#include "screens/registry/UFGrupoListaSel.h"
#include "screens/registry/UFItemCad.h"
#include "screens/registry/UFItemSel.h"
#include "screens/registry/UFListaCad.h"
#include "screens/registry/UFListaSel.h"
#include "screens/registry/UFLocalPlantioCad.h"
#include "screens/registry/UFLocalPlantioSel.h"
#include "screens/registry/UFMunicipioCad.h"
#include "screens/registry/UFMunicipioSel.h"
#include "screens/registry/UFPaisCad.h"
#include "screens/registry/UFPaisSel.h"
#include "screens/registry/UFSafraCad.h"
#include "screens/registry/UFSafraSel.h"
#include "screens/registry/UFTipo_AmostraCad.h"
#include "screens/registry/UFTipo_AmostraSel.h"
#include "screens/registry/UFTipo_TesteCad.h"
#include "screens/registry/UFTipo_TesteSel.h"
#include "screens/registry/UFUFCad.h"
#include "screens/registry/UFUFSel.h"
#include "shell/UXFrameClasses.h"

namespace {

// One template keeps each registration to a single line. The factory lambda captures nothing,
// creates a T on the given container and returns it as the base frame type.
template <class T>
void Register(const char* name, TXFrameKind kind) {
    RegisterFrameClass({name, kind, [](QWidget* c) -> TFXFrame* { return new T(c); }});
}

} // namespace

// The name string is what a caller looks up, so it must match the name used in FindFrameClass and
// CallFrame calls. A name changed on one side only leaves that screen unreachable.
// TFDefaultsSelect is the only screen here registered as fkOther; the other thirty come as fifteen
// list and registration pairs.
void RegisterRegistryScreens() {
    Register<TFDefaultsSelect>("TFDefaultsSelect", fkOther);
    Register<TFCulturaSel>("TFCulturaSel", fkSel);
    Register<TFCulturaCad>("TFCulturaCad", fkCad);
    Register<TFFinalidadeSel>("TFFinalidadeSel", fkSel);
    Register<TFFinalidadeCad>("TFFinalidadeCad", fkCad);
    Register<TFTipo_TesteSel>("TFTipo_TesteSel", fkSel);
    Register<TFTipo_TesteCad>("TFTipo_TesteCad", fkCad);
    Register<TFTipo_AmostraSel>("TFTipo_AmostraSel", fkSel);
    Register<TFTipo_AmostraCad>("TFTipo_AmostraCad", fkCad);
    Register<TFPaisSel>("TFPaisSel", fkSel);
    Register<TFPaisCad>("TFPaisCad", fkCad);
    Register<TFGrupoListaSel>("TFGrupoListaSel", fkSel);
    Register<TFGrupoListaCad>("TFGrupoListaCad", fkCad);
    Register<TFUFSel>("TFUFSel", fkSel);
    Register<TFUFCad>("TFUFCad", fkCad);
    Register<TFSafraSel>("TFSafraSel", fkSel);
    Register<TFSafraCad>("TFSafraCad", fkCad);
    Register<TFGeneSel>("TFGeneSel", fkSel);
    Register<TFGeneCad>("TFGeneCad", fkCad);
    Register<TFControleSel>("TFControleSel", fkSel);
    Register<TFControleCad>("TFControleCad", fkCad);
    Register<TFMunicipioSel>("TFMunicipioSel", fkSel);
    Register<TFMunicipioCad>("TFMunicipioCad", fkCad);
    Register<TFLocalPlantioSel>("TFLocalPlantioSel", fkSel);
    Register<TFLocalPlantioCad>("TFLocalPlantioCad", fkCad);
    Register<TFListaSel>("TFListaSel", fkSel);
    Register<TFListaCad>("TFListaCad", fkCad);
    Register<TFItemSel>("TFItemSel", fkSel);
    Register<TFItemCad>("TFItemCad", fkCad);
    Register<TFConvenioSel>("TFConvenioSel", fkSel);
    Register<TFConvenioCad>("TFConvenioCad", fkCad);
}
