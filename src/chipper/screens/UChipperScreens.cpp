/*
 * Registers each chipper screen under its class name and frame kind. The shell can then build it
 * by name, and each factory creates the frame with new on the container it is given.
 */
#include "chipper/screens/UChipperScreens.h"

#include "chipper/screens/UFAPILogCad.h"
#include "chipper/screens/UFAPILogSel.h"
#include "chipper/screens/UFAPI_ServersCad.h"
#include "chipper/screens/UFAPI_ServersSel.h"
#include "chipper/screens/UFGenotipagemChipper.h"
#include "chipper/screens/UFModeloAPISel.h"
#include "chipper/screens/UFTAVRIN_LOG.h"
#include "chipper/screens/UFTAVRIN_MAQC.h"
#include "shell/UXFrameClasses.h"

namespace {

// One captureless factory per frame type T; the name string is stored with it.
template <class T>
void Register(const char* name, TXFrameKind kind) {
    RegisterFrameClass({name, kind, [](QWidget* c) -> TFXFrame* { return new T(c); }});
}

} // namespace

// These names must match the ones used to open screens, for example the CadClass "TFAPILogCad" set
// in TFAPILogSel.
void RegisterChipperScreens() {
    Register<TFAPI_ServersSel>("TFAPI_ServersSel", fkSel);
    Register<TFAPI_ServersCad>("TFAPI_ServersCad", fkCad);
    Register<TFModeloAPISel>("TFModeloAPISel", fkSel);
    Register<TFAPILogSel>("TFAPILogSel", fkSel);
    Register<TFAPILogCad>("TFAPILogCad", fkCad);
    Register<TFTAVRIN_LOG>("TFTAVRIN_LOG", fkOther);
    Register<TFTAVRIN_MAQC>("TFTAVRIN_MAQC", fkOther);
    Register<TFGenotipagemChipper>("TFGenotipagemChipper", fkOther);
}
