/*
 * Builds a selection screen from a TXRegistryPair and runs its search. A pair with From builds the
 * query from its select, its own condition, the search pages, the subclass followers and the
 * order; a pair without From runs its Search text as it is. For crop-bound pairs a crop chooser
 * holds back the first search. SessionReady only marks the first crop list as pending;
 * CropListArrived applies the caller's id_cultura and clicks search once a crop is chosen. The
 * chosen crop is checked before an insert and passed to every registration that opens.
 */
#include "screens/registry/UFRegistrySel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXLookUpComboBox.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "screens/registry/UFCulturaCombo.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

constexpr int kInsert = 1; // coInsert

} // namespace

TFRegistrySel::TFRegistrySel(QWidget* container, const TXRegistryPair& pair)
    : TFXSel(container), mPair(pair) {
    SelControl()->FrameCaption = ToQString(Utf8ToCp1252(pair.SelCaption));
    SelControl()->LocalRightsName = pair.RightsOption;
    SelControl()->CadClass = pair.CadClass ? pair.CadClass : "";
    std::string script;
    // Each column line is converted and ended with a newline, building the grid script one line
    // per column.
    for (const char* line : pair.Columns)
        script += Utf8ToCp1252(line) + "\n";
    SG->SetScript(script);
    if (pair.CropBound) {
        auto* place = new QWidget(this);
        TopLayout()->addWidget(place);
        mCrop = new TFCulturaCombo(place);
        connect(mCrop->ECultura(), &TXLookUpComboBox::ListLoaded, this, [this] { CropListArrived(); });
        connect(mCrop, &TFCulturaCombo::CropChanged, this, [this] {
            // The grid is detached from its result and the search marked stale until the next
            // search for the new crop.
            SG->Bind(nullptr);
            MarkSearchStale();
        });
    }
    if (pair.From) {
        AddSearchPages();
        if (pair.OrderGroup)
            AddOrderGroup();
    }
    // A pair with CadInTab gets no sub scroll box.
    if (!pair.CadInTab)
        AddSubScrollBox();
}

void TFRegistrySel::SessionReady() {
    TFXSel::SessionReady();
    // A crop-bound list waits for its crop list instead of searching here.
    if (mCrop)
        mFirstCropListPending = true;
    else if (mPair.OpensFilled)
        BSearch->click();
}

void TFRegistrySel::CropListArrived() {
    // Connected after the chooser's own handling, which chose the user's crop.
    if (mSearchWaitsForCrop && !mCrop->SelectedCropId().IsEmptyOrNull()) {
        mSearchWaitsForCrop = false;
        BSearch->click();
        return;
    }
    // Acts only on the first list, and only after the chooser has no selects still pending.
    if (!mFirstCropListPending || mCrop->Session().PendingSelects() > 0)
        return;
    mFirstCropListPending = false;
    if (const TXDataListValue* crop = Params().Find("id_cultura")) {
        const std::string text = Trim(crop->AsString());
        // A non-integer id_cultura leaves the choice as it is, but the chooser is disabled all the
        // same.
        if (IsInteger(text))
            ChooseValue(*mCrop->ECultura(), std::stoi(text));
        // The caller's crop stays.
        mCrop->ECultura()->setEnabled(false);
    }
    // Without a crop (none granted yet) the chooser tells what to do; the list fills once one is.
    if (mCrop->SelectedCropId().IsEmptyOrNull()) {
        mSearchWaitsForCrop = true;
        return;
    }
    BSearch->click();
}

void TFRegistrySel::BSearchClick() {
    TFXSel::BSearchClick();
    // An unchecked crop choice stops the search before any SQL is prepared.
    if (mCrop && !mCrop->CheckChoice())
        return;
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    if (!mPair.From) {
        sql.SQLText = mPair.Search;
        RunSearch();
        return;
    }
    sql.AddSelect(mPair.Search);
    sql.AddFrom(mPair.From);
    // The steps run in order (own conditions, page condition, followers, order), and the first
    // false stops the chain.
    const bool built = AddConditions(sql) && (!SPC || SPC->BuildCondition(sql)) && AddPageFollowers(sql) &&
                       (!ORG || ORG->BuildOrder(sql));
    if (!built) {
        // Cleared so a half-built query is not left in the shared SQL.
        sql.ClearSQL();
        sql.ClearParams();
        return;
    }
    RunSearch();
}

bool TFRegistrySel::AddConditions(TXSQL& sql) {
    if (mPair.Condition) {
        sql.AddWhere(mPair.Condition);
        // Only a crop-bound pair binds "cultura", so its Condition may use :cultura.
        if (mCrop)
            sql.ParamInteger("cultura", mCrop->SelectedCropId());
    }
    return true;
}

bool TFRegistrySel::CanOpenCad(int op) {
    // Only an insert needs a chosen crop; other operations go straight to the base check.
    if (mCrop && op == kInsert && !mCrop->CheckChoice())
        return false;
    return TFXSel::CanOpenCad(op);
}

void TFRegistrySel::CadCreated(TFXFrame* cad, int op) {
    if (mCrop) {
        const TXVariant crop = mCrop->SelectedCropId();
        // With no crop chosen, id_cultura is passed as an empty string.
        cad->Params().ValueOf("id_cultura").SetString(crop.IsEmptyOrNull() ? std::string() : crop.AsString());
        cad->Params().ValueOf("nome_cultura").SetString(mCrop->SelectedCropName());
    }
    TFXSel::CadCreated(cad, op);
}
