/*
 * Lists every row of direito ordered by name, in code, name and type columns, and starts that
 * search as soon as the session is ready. The type column shows TXDireitoTipo's text for the
 * stored letter instead of the letter. Moving to a row whose DIREITOSISTEMA is 'S' disables update
 * and delete for it; any other row enables them.
 */
#include "screens/registry/UFDireitoSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "screens/registry/UXDireitoTipo.h"
#include "sql/UXSQL.h"

#include <QPushButton>

TFDireitoSel::TFDireitoSel(QWidget* container) : TFXSel(container) {
    SelControl()->FrameCaption = QStringLiteral("Direitos");
    SelControl()->LocalRightsName = "LDIREITO";
    SelControl()->PrimaryKey = "codigo";
    SelControl()->CadClass = "TFDireitoCad";
    SelControl()->SetClientWidth(712);
    SelControl()->SetClientHeight(325);
    AddSubScrollBox();
    SG->SetScript(Utf8ToCp1252("codigo;Código;60;C;S\nnome;Nome;140;L;S\ntipo;Tipo;80;C;S"));
    // Only non-empty values of the tipo column are replaced. Other columns, and empty types, pass
    // through unchanged.
    SG->OnReadData = [](TXCustomGrid& grid, int x, int, TXVariant& data) {
        if (SameText(grid.Columns().at(static_cast<size_t>(x)).Field, "tipo") && !data.IsEmptyOrNull())
            data = TXVariant::FromString(Utf8ToCp1252(TXDireitoTipo::Shown(data.AsString())));
    };
    SG->OnChangedRow = [this](TXCustomGrid&, int, int row) { RowChanged(row); };
}

void TFDireitoSel::SessionReady() {
    TFXSel::SessionReady();
    BSearch->click();
}

void TFDireitoSel::BSearchClick() {
    TFXSel::BSearchClick();
    Session().SQL().SQLText = "select codigo,nome,tipo,direitosistema from direito order by nome";
    RunSearch();
}

void TFDireitoSel::RowChanged(int row) {
    // A negative row, a missing result or a row past its end leaves both buttons as they were.
    if (row < 0 || !SG->SQL() || row >= SG->SQL()->RecordCount())
        return;
    // Any value other than exactly 'S' counts as a right of the user's own.
    const bool own = SG->SQL()->FieldValueAt(row, "DIREITOSISTEMA").AsString() != "S";
    BUpdate->setEnabled(own);
    BDelete->setEnabled(own);
}
