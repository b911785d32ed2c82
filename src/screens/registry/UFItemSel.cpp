/*
 * The value list, where a right counts if the menu action grants it or if it is held under LITEM.
 */
#include "screens/registry/UFItemSel.h"

#include "screens/registry/UXRegistryPairs.h"
#include "shell/UXUserRights.h"

TFItemSel::TFItemSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFItemSel")) {}

bool TFItemSel::HasScreenRight(const char* code) const {
    return TFRegistrySel::HasScreenRight(code) || UserRights().HasRight("LITEM", code);
}
