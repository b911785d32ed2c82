/*
 * Lists the laboratory batches of one project, whose id, code, starting sequence and collection
 * type come in the frame's params. SessionReady fills the read-only header from those params and
 * runs the first search, which uses the TXLoteLabRules list query for the project's id. The
 * selected row's status decides through TXLoteLabRules::Buttons which of "Lote x Placa" and
 * "Relatórios" show. Both open TFRelaPlacaLoteCad for the batch, differing only in the exportar
 * param; when that screen closes the list is searched again, since plates change a batch's status.
 */
#include "genotyping/UFLoteLabSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "genotyping/UXLoteLabRules.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "sql/UXSQL.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Null or empty params show as blank header text.
std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// Header fields are read-only and take no focus, so tabbing skips them.
QLineEdit* ReadOnly(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

TFLoteLabSel::TFLoteLabSel(QWidget* container) : TFXSel(container) {
    setObjectName(QStringLiteral("FLoteLabSel"));
    SelControl()->FrameCaption = ToQString(TXLoteLabRules::kFrameCaption);
    SelControl()->LocalRightsName = TXLoteLabRules::kRights;
    SelControl()->CadClass = "TFLoteLabCad";
    // A batch is found by project and batch id together.
    SelControl()->PrimaryKey = "id_genotipagem;id_lote_lab";
    // New batches are registered under this screen's project id.
    SelControl()->OnCadCreated = [this](TXSelControl&, TFXFrame* cad) {
        cad->Params().ValueOf("id_genotipagem").SetVariant(Params().ValueOf("id_genotipagem").AsVariant());
    };

    auto* header = new QWidget(this);
    auto* form = new QFormLayout(header);
    EProjeto = ReadOnly(header, "EProjeto");
    ESequencia = ReadOnly(header, "ESequencia");
    ETipoColeta = ReadOnly(header, "ETipoColeta");
    form->addRow(QString::fromUtf8("Projeto ( Prefixo )"), EProjeto);
    form->addRow(QString::fromUtf8("Seq. Inicial da Placa"), ESequencia);
    form->addRow(QString::fromUtf8("Tipo de Coleta"), ETipoColeta);
    TopLayout()->addWidget(header);

    SG->SetScript("nome;Lote;150;L;S\n"
                  "dt_envio;Envio;90;C;S\n"
                  "codigo_resp_envio;Usu\xe1rio;200;L;S\n"
                  "status;ST;30;R;S\n");
    BLotePlaca = AddButton(QString::fromUtf8("Lote x Placa"));
    BLotePlaca->setObjectName(QStringLiteral("BLotePlaca"));
    BRelatorios = AddButton(QString::fromUtf8("Relatórios"));
    BRelatorios->setObjectName(QStringLiteral("BRelatorios"));
    connect(BLotePlaca, &QPushButton::clicked, this, [this] { Guarded([&] { OpenPlates(false); }); });
    connect(BRelatorios, &QPushButton::clicked, this, [this] { Guarded([&] { OpenPlates(true); }); });
    SG->OnChangedRow = [this](TXCustomGrid&, int, int) { UpdateBatchButtons(); };
    UpdateBatchButtons();
    resize(640, 460);
}

TFLoteLabSel::~TFLoteLabSel() {
    SG->OnChangedRow = nullptr;
}

// The header can only be filled once the params are there; the search runs only while BSearch is
// enabled.
void TFLoteLabSel::SessionReady() {
    TFXSel::SessionReady();
    Guarded([&] {
        EProjeto->setText(ToQString(Text(Params().ValueOf("projeto_codigo").AsVariant())));
        ESequencia->setText(ToQString(Text(Params().ValueOf("sequencia_inicial").AsVariant())));
        ETipoColeta->setText(ToQString(Text(Params().ValueOf("tipo_coleta").AsVariant())));
        if (BSearch->isEnabled())
            BSearchClick();
    });
}

void TFLoteLabSel::BSearchClick() {
    TFXSel::BSearchClick();
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect(TXLoteLabRules::kListSelect);
    sql.AddFrom(TXLoteLabRules::kListFrom);
    sql.AddWhere(TXLoteLabRules::kListWhere);
    sql.AddOrderBy(TXLoteLabRules::kListOrder);
    // Only the batches of the project in this screen's params are listed.
    sql.ParamInteger("id_genotipagem", Params().ValueOf("id_genotipagem").AsVariant());
    RunSearch();
}

void TFLoteLabSel::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXSel::SessionSelect(id, sql);
    if (id == kGridId)
        UpdateBatchButtons();
}

void TFLoteLabSel::UpdateBatchButtons() {
    TXSQL* sql = SG->SQL();
    const int i = SG->ItemIndex();
    const bool has = sql && i >= 0 && i < sql->RecordCount();
    const TXVariant status = has ? sql->FieldValueAt(i, "status") : TXVariant();
    // No row, or a null status, is passed as status 0.
    const TXLoteLabButtons b = TXLoteLabRules::Buttons(has, status.IsEmptyOrNull() ? 0 : status.AsInt64());
    BLotePlaca->setVisible(b.LotePlaca);
    BRelatorios->setVisible(b.Relatorios);
}

void TFLoteLabSel::OpenPlates(bool exportMode) {
    TXSQL* sql = SG->SQL();
    const int i = SG->ItemIndex();
    // Nothing opens without a current row.
    if (!sql || i < 0 || i >= sql->RecordCount())
        return;
    const TXFrameClass* frameClass = FindFrameClass("TFRelaPlacaLoteCad");
    TFXMain* main = MainWindow();
    if (!frameClass || !main)
        return;
    TFXFrame* frame = main->OpenFrame(*frameClass, this, nullptr, nullptr, omDefault);
    if (!frame)
        return;
    frame->Params().ValueOf("id_genotipagem").SetVariant(sql->FieldValueAt(i, "id_genotipagem"));
    frame->Params().ValueOf("id_lote_lab").SetVariant(sql->FieldValueAt(i, "id_lote_lab"));
    frame->Params().ValueOf("nome_lote").SetVariant(sql->FieldValueAt(i, "nome"));
    frame->Params().ValueOf("status").SetVariant(sql->FieldValueAt(i, "status"));
    frame->Params().ValueOf("projeto_codigo").SetVariant(Params().ValueOf("projeto_codigo").AsVariant());
    // "S" opens the plate screen for the laboratory files, "N" for adding and removing plates.
    frame->Params().ValueOf("exportar").SetString(exportMode ? "S" : "N");
    // mPlates is a QPointer, so it reads null once that frame is destroyed.
    mPlates = frame;
}

void TFLoteLabSel::CalledClosed(TFXFrame* called) {
    TFXSel::CalledClosed(called);
    // Plates added or removed move the batch's status: the list is read again.
    if (called && called == mPlates.data()) {
        mPlates = nullptr;
        MarkSearchStale();
        if (BSearch->isEnabled())
            BSearchClick();
    }
}
