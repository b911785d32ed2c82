/*
 * Registers each genotyping screen class with the shell under its class name, with a kind (fkCad,
 * fkSel or fkOther) and a factory that builds the frame inside a given container widget. Other
 * code opens screens by these names: the template list's CadClass is "TFModGabaritoCad", and each
 * work button carries a FrameClass.
 */
#include "genotyping/UGenotypingScreens.h"

#include "exchange/UFGenotipagemPlantioColeta.h"
#include "exchange/UFGenotipagemTransf.h"
#include "genotyping/UFGenotipagemCad.h"
#include "genotyping/UFGenotipagemLocate.h"
#include "genotyping/UFGenotipagemSel.h"
#include "genotyping/UFLoteLabCad.h"
#include "genotyping/UFLoteLabSel.h"
#include "genotyping/UFModGabaritoCad.h"
#include "genotyping/UFModGabaritoSel.h"
#include "genotyping/UFRelaPlacaLoteCad.h"
#include "genotyping/plates/UFGenotipagemGabarito.h"
#include "genotyping/reports/UFGenotipagemRel.h"
#include "shell/UXFrameClasses.h"

void RegisterGenotypingScreens() {
    // A registered name must match the string other code uses exactly, or that code cannot find
    // the screen; for example, SelControl()->CadClass in the template list must equal this first
    // entry.
    RegisterFrameClass({"TFModGabaritoCad", fkCad, [](QWidget* c) { return new TFModGabaritoCad(c); }});
    RegisterFrameClass({"TFModGabaritoSel", fkSel, [](QWidget* c) { return new TFModGabaritoSel(c); }});
    RegisterFrameClass({"TFGenotipagemSel", fkSel, [](QWidget* c) { return new TFGenotipagemSel(c); }});
    RegisterFrameClass({"TFGenotipagemLocate", fkSel, [](QWidget* c) { return new TFGenotipagemLocate(c); }});
    RegisterFrameClass({"TFGenotipagemCad", fkCad, [](QWidget* c) { return new TFGenotipagemCad(c); }});
    RegisterFrameClass(
        {"TFGenotipagemTransf", fkOther, [](QWidget* c) { return new TFGenotipagemTransf(c); }});
    RegisterFrameClass({"TFGenotipagemPlantioColeta", fkOther,
                        [](QWidget* c) { return new TFGenotipagemPlantioColeta(c); }});
    RegisterFrameClass({"TFLoteLabSel", fkSel, [](QWidget* c) { return new TFLoteLabSel(c); }});
    RegisterFrameClass({"TFLoteLabCad", fkCad, [](QWidget* c) { return new TFLoteLabCad(c); }});
    RegisterFrameClass({"TFRelaPlacaLoteCad", fkOther, [](QWidget* c) { return new TFRelaPlacaLoteCad(c); }});
    RegisterFrameClass(
        {"TFGenotipagemGabarito", fkOther, [](QWidget* c) { return new TFGenotipagemGabarito(c); }});
    RegisterFrameClass({"TFGenotipagemRel", fkOther, [](QWidget* c) { return new TFGenotipagemRel(c); }});
}
