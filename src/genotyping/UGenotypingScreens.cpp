#include "genotyping/UGenotypingScreens.h"

#include "genotyping/UFGenotipagemCad.h"
#include "genotyping/UFModGabaritoCad.h"
#include "shell/UXFrameClasses.h"

void RegisterGenotypingScreens() {
    RegisterFrameClass({"TFModGabaritoCad", fkCad, [](QWidget* c) { return new TFModGabaritoCad(c); }});
    RegisterFrameClass({"TFGenotipagemCad", fkCad, [](QWidget* c) { return new TFGenotipagemCad(c); }});
}
