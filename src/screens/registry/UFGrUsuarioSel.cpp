/*
 * Selects user groups from grusuario with id and name columns, using the inherited search pages
 * and order group. The search adds only the select and from parts to the query started by the base
 * BSearchClick, then RunBuiltSearch runs it.
 */
#include "screens/registry/UFGrUsuarioSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "sql/UXSQL.h"

TFGrUsuarioSel::TFGrUsuarioSel(QWidget* container) : TFXSel(container) {
    SelControl()->FrameCaption = ToQString(Utf8ToCp1252("Seleção de grupo de usuário"));
    SelControl()->LocalRightsName = "LGRUSUARIO";
    SelControl()->CadClass = "TFGrUsuarioCad";
    SelControl()->SetClientWidth(378);
    SelControl()->SetClientHeight(416);
    AddSearchPages();
    AddOrderGroup();
    SG->SetScript("id;ID;50;R;N.3\nnome;Nome;150;L;S");
}

void TFGrUsuarioSel::BSearchClick() {
    TFXSel::BSearchClick();
    TXSQL& sql = Session().SQL();
    sql.AddSelect("id,nome");
    sql.AddFrom("grusuario");
    RunBuiltSearch();
}
