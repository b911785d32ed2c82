/*
 * Sets up the municipality search over a query that uses the aliases m and uf. Id and name are
 * searched on m, and the third page on uf.codigo. Setup runs after every page is configured, and
 * the order group offers name first or state first.
 */
#include "screens/registry/UFMunicipioSel.h"

#include "foundation/UCp1252.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "screens/registry/UXRegistryPairs.h"

TFMunicipioSel::TFMunicipioSel(QWidget* container)
    : TFRegistrySel(container, RegistryPair("TFMunicipioSel")) {
    // Qualified: the state has an id of its own.
    SPC->ConfigId.Column = "m.id";
    SPC->ConfigNome.Caption = Utf8ToCp1252("Município");
    SPC->ConfigNome.Column = "m.nome";
    SPC->Config3.Caption = "UF";
    SPC->Config3.Column = "uf.codigo";
    SPC->Setup();
    ORG->SetItems({{Utf8ToCp1252("Município + UF"), "m.nome, uf.codigo"},
                   {Utf8ToCp1252("UF + Município"), "uf.codigo,m.nome"}});
}
