/*
 * Season list in which the name page searches the code, with one box for open and one for closed
 * seasons (open checked at start). AddPageFollowers requires at least one box, filters on aberta
 * when only one is checked, and orders by code. The grid's last column shows the flag as "Sim" or
 * "Não".
 */
#include "screens/registry/UFSafraSel.h"

#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TFSafraSel::TFSafraSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFSafraSel")) {
    SPC->ConfigNome.Column = "codigo";
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    mAbertas = new QCheckBox(QStringLiteral("Abertas"), box);
    mFechadas = new QCheckBox(QStringLiteral("Fechadas"), box);
    mAbertas->setChecked(true);
    column->addWidget(mAbertas);
    column->addWidget(mFechadas);
    TopLayout()->addWidget(box);
    for (QCheckBox* c : {mAbertas, mFechadas})
        connect(c, &QCheckBox::toggled, this, [this] { MarkSearchStale(); });
    // The flag is taken to be the pair's last column; with five columns that is index 4.
    const int abertaColumn = static_cast<int>(Pair().Columns.size()) - 1;
    SG->OnReadData = [abertaColumn](TXCustomGrid&, int x, int, TXVariant& data) {
        // Only "S" shows as "Sim"; null or any other value shows as "Não".
        if (x == abertaColumn)
            data = TXVariant::FromString(
                Utf8ToCp1252(!data.IsEmptyOrNull() && data.AsString() == "S" ? "Sim" : "Não"));
    };
}

bool TFSafraSel::AddPageFollowers(TXSQL& sql) {
    if (!CheckAndFocus(mAbertas, mAbertas->isChecked() || mFechadas->isChecked(),
                       "Selecione Abertas e/ou Fechadas"))
        return false;
    // With both boxes checked no filter is added. With only Fechadas checked the filter is
    // aberta='N'.
    if (mAbertas->isChecked() != mFechadas->isChecked())
        sql.AddWhere(mAbertas->isChecked() ? "aberta='S'" : "aberta='N'");
    // The code order is added here, once every condition is in.
    sql.AddOrderBy("codigo");
    return true;
}
