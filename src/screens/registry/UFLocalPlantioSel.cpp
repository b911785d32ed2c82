/*
 * Lists planting places with search fields for id, code and municipality, five order choices, and
 * multi-selection in the grid. A row of '+' and '-' buttons with a marked-rows count is added to
 * the top layout and stays hidden until the session is ready. The buttons mark or unmark every
 * grid row and refresh the count.
 */
#include "screens/registry/UFLocalPlantioSel.h"

#include "foundation/UCp1252.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UXRegistryPairs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFLocalPlantioSel::TFLocalPlantioSel(QWidget* container)
    : TFRegistrySel(container, RegistryPair("TFLocalPlantioSel")) {
    SPC->ConfigId.Column = "cd.id";
    SPC->ConfigNome.Caption = "CodLocal";
    SPC->ConfigNome.Column = "cd.codigo";
    SPC->Config3.Caption = Utf8ToCp1252("Município");
    SPC->Config3.Column = "m.nome";
    SPC->Setup();
    // Each order item pairs a caption with the column list it orders by; for example, Município
    // uses m.nome then cd.nome.
    ORG->SetColumns(5);
    ORG->SetItems({{"CodLocal", "cd.codigo"},
                   {"Local", "cd.nome, m.nome"},
                   {Utf8ToCp1252("Município"), "m.nome, cd.nome"},
                   {Utf8ToCp1252("Região"), "cd.regiao, cd.codigo"},
                   {"ID", "cd.id"}});
    SG->SetMultiSelect(true);

    mMarks = new QWidget(this);
    auto* row = new QHBoxLayout(mMarks);
    row->setContentsMargins(0, 0, 0, 0);
    mMarkAll = new QPushButton(QStringLiteral("+"), mMarks);
    mUnmarkAll = new QPushButton(QStringLiteral("-"), mMarks);
    mMarked = new QLabel(mMarks);
    row->addWidget(mMarkAll);
    row->addWidget(mUnmarkAll);
    row->addWidget(mMarked, 1);
    TopLayout()->addWidget(mMarks);
    mMarks->hide();
    // Called before any search, so the label starts from the grid's current counts.
    ShowMarked();
    connect(mMarkAll, &QPushButton::clicked, this, [this] { MarkAll(true); });
    connect(mUnmarkAll, &QPushButton::clicked, this, [this] { MarkAll(false); });
}

void TFLocalPlantioSel::SessionReady() {
    TFRegistrySel::SessionReady();
    mMarks->show();
}

void TFLocalPlantioSel::MarkAll(bool marked) {
    // Only rows whose mark differs are changed, followed by one repaint and one count refresh.
    for (int y = 0; y < SG->RowCount(); ++y)
        if (SG->IsMarked(y) != marked)
            SG->SetMarked(y, marked);
    SG->Repaint();
    ShowMarked();
}

void TFLocalPlantioSel::ShowMarked() {
    // For example, 3 marked rows out of 12 read 'Registros marcados: 3/12'.
    mMarked->setText(QStringLiteral("Registros marcados: %1/%2").arg(SG->MarkedCount()).arg(SG->RowCount()));
}
