/*
 * Builds the locate screen for genotyping projects and opens the project list from it. The
 * constructor sets up the search pages, the grid's column script, a record counter and the project
 * button. BSearchClick rebuilds the query from kSelect and kFrom, and SessionSelect updates the
 * counter when the grid's result arrives. OpenProject runs an access check for the selected row on
 * the shared session SQL. If no refusal comes back, it opens the project list with that row's
 * agreement, crop, season and code as parameters.
 */
#include "genotyping/UFGenotipagemLocate.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/UXGenotipagemChecks.h"
#include "genotyping/UXTipoColeta.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "sql/UXSQL.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {

// Besides the shown columns, the select brings the crop, agreement and season ids that OpenProject
// passes on, and a readable collection type name built by TipoColetaCaseSQL from the stored code.
const std::string kSelect =
    " G.ID, CULT.NOME AS NOME_CULTURA, SAFRA.CODIGO AS CODIGO_SAFRA,  CONV.NOME AS NOME_CONVENIO, "
    "G.PROJETO_CODIGO, G.TIPO_COLETA, G.STATUS,  g.data_envio, g.data_resultado, G.TOTAL_PLACA,  "
    "g.id_cultura, "
    "g.id_convenio, g.id_safra , " +
    TipoColetaCaseSQL("G.TIPO_COLETA") + " AS NOME_TIPO_COLETA";
// Outer joins keep projects whose crop, season or agreement row is missing; their names then come
// back null.
const char* const kFrom =
    " GENOTIPAGEM G          LEFT OUTER JOIN CULTURA CULT ON (G.ID_CULTURA = CULT.ID)          "
    "LEFT OUTER JOIN SAFRA ON (G.ID_SAFRA = SAFRA.ID)          LEFT OUTER JOIN CONVENIO CONV "
    "ON (G.ID_CONVENIO = CONV.ID) ";

} // namespace

TFGenotipagemLocate::TFGenotipagemLocate(QWidget* container) : TFXSel(container) {
    setObjectName(QStringLiteral("FGenotipagemLocate"));
    SelControl()->FrameCaption = QString::fromUtf8("Projeto Genotipagem - Localizar");
    SelControl()->LocalRightsName = "LGENOTIPAGEMLOCATE";
    SelControl()->CadClass.clear();
    AddSearchPages();
    SPC->ConfigNome.Caption = "Projeto Genotipagem";
    SPC->ConfigNome.Column = "projeto_codigo";
    SPC->ConfigNome.Kind = 1;
    SPC->TablePrefix = "G";
    SPC->RemovePage(SPC->TSID);
    SPC->RemovePage(SPC->TS3);
    connect(SPC->ESearchNome, &QLineEdit::textEdited, this, [this] { MarkSearchStale(); });
    // One grid column per line, with its fields separated by semicolons; the first field names the
    // select column shown.
    SG->SetScript(Utf8ToCp1252("nome_cultura;Cultura;90;L;S\n"
                               "codigo_safra;Safra;60;L;S\n"
                               "nome_convenio;Convenio;110;L;S\n"
                               "projeto_codigo;Projeto;110;L;S\n"
                               "nome_tipo_coleta;Coleta;80;L;S\n"
                               "total_placa;Qte. Placa;60;R;S\n"
                               "data_envio;Prev. Envio;80;C;S\n"
                               "data_resultado;Prev. Resultado;90;C;S\n"
                               "status;Status;50;R;S\n"));
    mRegistros = new QLabel(QStringLiteral("Registros: "), this);
    mRegistros->setObjectName(QStringLiteral("LRegistros"));
    TopLayout()->addWidget(mRegistros);
    mBProjeto = AddButton(QStringLiteral("Projeto\nGenotipagem"));
    mBProjeto->setObjectName(QStringLiteral("BProjeto"));
    connect(mBProjeto, &QPushButton::clicked, this, [this] { OpenProject(); });
    resize(820, 480);
}

// SQL and parameters are cleared first because OpenProject's access check uses the same session
// SQL object, and its text or parameters would otherwise leak into the search.
void TFGenotipagemLocate::BSearchClick() {
    TFXSel::BSearchClick();
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect(kSelect);
    sql.AddFrom(kFrom);
    sql.AddOrderBy(" G.PROJETO_CODIGO, G.ID ");
    RunBuiltSearch();
}

void TFGenotipagemLocate::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXSel::SessionSelect(id, sql);
    // Other selects on the session, such as "find_prj.", also arrive here; only the grid's result
    // changes the counter.
    if (id == kGridId)
        mRegistros->setText(QStringLiteral("Registros: %1").arg(sql.RecordCount()));
}

void TFGenotipagemLocate::OpenProject() {
    TXSQL* rows = SG->SQL();
    const int i = SG->ItemIndex();
    // Refuses when there is no result set, no selected row (index -1) or an index past the last
    // record.
    if (!rows || i < 0 || i >= rows->RecordCount()) {
        ShowWarning(Utf8ToCp1252("Não há um Projeto de Genotipagem selecionado."));
        return;
    }
    // The row's values are copied before the access query reuses the session SQL.
    const TXVariant cultura = rows->FieldValueAt(i, "id_cultura");
    const TXVariant convenio = rows->FieldValueAt(i, "id_convenio");
    const TXVariant safra = rows->FieldValueAt(i, "id_safra");
    const TXVariant codigo = rows->FieldValueAt(i, "projeto_codigo");
    // Enabled again however the check ends (an SQL error included).
    mBProjeto->setEnabled(false);
    try {
        TXSQL& sql = Session().SQL();
        sql.ClearSQL();
        sql.ClearParams();
        sql.SQLText = kSQLLocateAccess;
        sql.ParamInteger("id_convenio", convenio);
        sql.ParamInteger("id_cultura", cultura);
        sql.ParamInteger("id_pessoa", TXVariant::FromInt(LoggedUserId()));
        Session().Select("find_prj.");
        TXSQL* access = nullptr;
        // If the wait fails or yields no result, nothing is shown and the button is just enabled
        // again.
        if (WaitFor("find_prj.", 60, &access) && access) {
            const std::string refusal = LocateAccessRefusal(*access);
            Session().FreeSQL("find_prj.");
            // An empty refusal means the user may work on this crop and agreement.
            if (!refusal.empty()) {
                ShowWarning(refusal);
            } else if (TFXMain* main = MainWindow()) {
                // The list receives its filters through Params; mOpened is a QPointer, so
                // OpenedList turns null once that list is destroyed.
                TFXFrame* list = main->OpenFrame("TFGenotipagemSel", nullptr, nullptr, nullptr, omDefault);
                if (list) {
                    list->Params().ValueOf("id_convenio").SetVariant(convenio);
                    list->Params().ValueOf("id_cultura").SetVariant(cultura);
                    list->Params().ValueOf("id_safra").SetVariant(safra);
                    list->Params().ValueOf("find_prj_genotipagem").SetVariant(codigo);
                    mOpened = list;
                }
            }
        }
    } catch (const std::exception& e) {
        // The exception is reported and control falls through, so the button is enabled again.
        ShowError(e.what());
    }
    mBProjeto->setEnabled(true);
}
