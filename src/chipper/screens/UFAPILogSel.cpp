/*
 * The list frame for the API log. BSearchClick builds the query from kSelect and kFrom, ordered by
 * project code and date. The grid turns the operation code into text as each cell is read, and the
 * "Registros" label is updated when the grid's query returns. Insert, change and delete rights are
 * always refused, and records open in TFAPILogCad.
 */
#include "chipper/screens/UFAPILogSel.h"

#include "chipper/UXApiTexts.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXText.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "sql/UXSQL.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const char* const kSelect =
    " LAJ.ID, G.ID AS ID_GENOTIPAGEM, CULT.NOME AS NOME_CULTURA, SAFRA.CODIGO AS CODIGO_SAFRA, "
    "CONV.NOME AS NOME_CONVENIO, G.PROJETO_CODIGO, G.ID_CULTURA, G.ID_CONVENIO, G.ID_SAFRA, LAJ.DINC, "
    "LAJ.OPERATION, U.CODIGO AS CODIGO_USUARIO";
// Every join is LEFT OUTER, so log rows without a project, crop, season, agreement or user are
// still listed, with those columns empty.
const char* const kFrom = " LOG_API_JSON LAJ LEFT OUTER JOIN GENOTIPAGEM G ON (LAJ.ID_GENOTIPAGEM = G.ID) "
                          "LEFT OUTER JOIN CULTURA CULT ON (G.ID_CULTURA = CULT.ID) LEFT OUTER JOIN SAFRA ON "
                          "(G.ID_SAFRA = SAFRA.ID) "
                          "LEFT OUTER JOIN CONVENIO CONV ON (G.ID_CONVENIO = CONV.ID) "
                          "LEFT OUTER JOIN USUARIO U ON (LAJ.ID_PESSOA = U.ID) ";

} // namespace

TFAPILogSel::TFAPILogSel(QWidget* container) : TFXSel(container) {
    SelControl()->FrameCaption = QString::fromUtf8("API Log - Comunicação");
    SelControl()->LocalRightsName = "LAPILOG";
    SelControl()->CadClass = "TFAPILogCad";
    AddSearchPages();
    // The name search page works on the project code.
    SPC->ConfigNome.Caption = "Projeto Genotipagem";
    SPC->ConfigNome.Column = "projeto_codigo";
    SPC->ConfigNome.Kind = 1;
    SPC->TablePrefix = "G";
    SPC->RemovePage(SPC->TSID);
    SPC->RemovePage(SPC->TS3);
    // Typing in the name search marks the current results as stale.
    connect(SPC->ESearchNome, &QLineEdit::textEdited, this, [this] { MarkSearchStale(); });
    SG->SetScript(Utf8ToCp1252("nome_cultura;Cultura;90;L;S\n"
                               "codigo_safra;Safra;60;L;S\n"
                               "nome_convenio;Convenio;110;L;S\n"
                               "projeto_codigo;Projeto;110;L;S\n"
                               "dinc;Data_Comunicação;130;C;S\n"
                               "operation;Operação;130;L;S\n"
                               "codigo_usuario;Usuário;90;L;S\n"));
    // Only the column whose field is "operation" is rewritten; every other cell passes through
    // unchanged.
    SG->OnReadData = [](TXCustomGrid& grid, int x, int, TXVariant& data) {
        if (SameText(grid.Columns().at(static_cast<size_t>(x)).Field, "operation"))
            data = TXVariant::FromString(ApiOperationText(data));
    };
    LRegistros = new QLabel(QStringLiteral("Registros: "), this);
    LRegistros->setObjectName(QStringLiteral("LRegistros"));
    TopLayout()->addWidget(LRegistros);
    AddSubScrollBox();
}

// INC, ALT and EXC are matched case-insensitively and always refused, whatever the user's rights;
// other codes go to the base class.
bool TFAPILogSel::HasScreenRight(const char* code) const {
    // The log is written by the chipper screens only.
    for (const char* edit : {"INC", "ALT", "EXC"})
        if (SameText(code, edit))
            return false;
    return TFXSel::HasScreenRight(code);
}

// The base call runs first, then the SQL text and parameters are cleared and rebuilt before the
// search runs.
void TFAPILogSel::BSearchClick() {
    TFXSel::BSearchClick();
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect(kSelect);
    sql.AddFrom(kFrom);
    sql.AddOrderBy(" G.PROJETO_CODIGO, LAJ.DINC");
    RunBuiltSearch();
}

void TFAPILogSel::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXSel::SessionSelect(id, sql);
    // Only the grid's own query updates the count.
    if (id == kGridId)
        LRegistros->setText(QStringLiteral("Registros: %1").arg(sql.RecordCount()));
}
