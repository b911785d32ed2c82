/*
 * Lists the template models ("gabarito" rows) of the crop chosen in a crop combo, on top of the
 * TFXSel search frame. The constructor sets up the base's SelControl, search pages, order group
 * and grid script. BSearchClick builds a query restricted to the chosen crop and runs it. Changing
 * the crop marks the search stale and searches again. A new template frame opened from here
 * receives the combo's crop id and name, and a picker given "id_cultura" in its Params starts on
 * that crop.
 */
#include "genotyping/UFModGabaritoSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXMainExec.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "screens/registry/UFCulturaCombo.h"
#include "sql/UXSQL.h"

#include <QHBoxLayout>
#include <QPushButton>

TFModGabaritoSel::TFModGabaritoSel(QWidget* container) : TFXSel(container) {
    setObjectName(QStringLiteral("FModGabaritoSel"));
    SelControl()->FrameCaption = QString::fromUtf8("Modelo de Gabarito");
    SelControl()->LocalRightsName = "LMODGABARITO";
    SelControl()->CadClass = "TFModGabaritoCad";
    SelControl()->PrimaryKey = "id";
    // A template created from the list belongs to the crop shown in the combo, so the new frame
    // gets its id and name before it opens.
    SelControl()->OnCadCreated = [this](TXSelControl&, TFXFrame* cad) {
        cad->Params().ValueOf("id_cultura").SetVariant(mCombo->SelectedCropId());
        cad->Params().ValueOf("nome_cultura").SetString(mCombo->SelectedCropName());
    };

    // The combo sits in a holder with a minimum size so that the top layout does not squeeze it.
    auto* holder = new QWidget(this);
    holder->setMinimumSize(220, 30);
    TopLayout()->addWidget(holder);
    mCombo = new TFCulturaCombo(holder);
    AddSearchPages();
    SPC->ConfigId.Caption = Utf8ToCp1252("Poço Placa");
    // The id page searches on the sum of both well counts, the same expression BSearchClick
    // selects as poco_total.
    SPC->ConfigId.Column = "(poco_util + poco_controle)";
    SPC->ConfigId.Kind = 0;
    SPC->ConfigNome.Caption = "Modelo";
    SPC->ConfigNome.Column = "nome";
    SPC->ConfigNome.Kind = 1;
    SPC->Config3.Caption.clear();
    AddOrderGroup();
    // Each order puts the other key second, so rows that tie on the first key still come out in a
    // fixed order.
    ORG->SetItems({{Utf8ToCp1252("Poço Placa"), "(poco_util + poco_controle), nome"},
                   {"Modelo", "nome, (poco_util + poco_controle)"}});
    // Each line describes one grid column and starts with a selected column name; poco_total is
    // the alias computed in BSearchClick.
    SG->SetScript(Utf8ToCp1252("nome;Modelo;200;L;S\n"
                               "poco_total;Poço Placa;80;R;S\n"
                               "poco_util;Poço Coleta;80;R;S\n"
                               "poco_controle; Poço Controle;90;R;S\n"));
    // Another crop: the list is searched again.
    connect(mCombo, &TFCulturaCombo::CropChanged, this, [this] {
        // The search is marked stale first, so when the button is disabled the next search still
        // knows the crop changed.
        MarkSearchStale();
        if (BSearch->isEnabled())
            BSearch->click();
    });
    // A picker opened for a project lists the project's crop.
    Post(
        0,
        [this] {
            // This runs through Post, after the constructor has returned, and only when Params
            // holds id_cultura; otherwise the combo keeps its own initial choice.
            if (const TXDataListValue* crop = Params().Find("id_cultura"))
                mCombo->InitialCropId = crop->AsVariant().AsInt();
        },
        this);
    resize(640, 460);
}

void TFModGabaritoSel::BSearchClick() {
    TFXSel::BSearchClick();
    // With no crop chosen, no query is sent and the grid keeps its last result.
    if (!mCombo->CheckChoice())
        return;
    TXSQL& sql = Session().SQL();
    // The session's TXSQL is shared, so any text and parameters left by an earlier statement are
    // cleared first.
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect(
        "id,nome, nlinha, ncoluna, poco_util, poco_controle, (poco_util + poco_controle) as poco_total");
    sql.AddFrom("gabarito");
    sql.AddWhere("id_cultura =:cultura");
    sql.ParamInteger("cultura", mCombo->SelectedCropId());
    RunBuiltSearch();
}
