/*
 * Builds the "Gabarito" frame: it reads the project named by the frame's "id" parameter, then that
 * project's plates and wells for the plate view, and hands the screen to the user once both reads
 * have answered or failed. Confirm runs the checked operation. Generate and delete are started on
 * a TXProjectChain driven by mWork and finish later in ChainEnded; export writes the HTML page at
 * once. PDF and Print read the maps again and render them as a document. Every connected button
 * and signal handler runs inside Guarded. While a chain runs, operations and closing are refused.
 */
#include "genotyping/plates/UFGenotipagemGabarito.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/plates/UXGabaritoPrint.h"
#include "genotyping/plates/UXPlateView.h"
#include "printing/UFXPrintDocPreview.h"
#include "printing/UXPrintDoc.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "shell/UXFrameControl.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <cstring>

using namespace gabarito;

namespace {

// Widget captions here are UTF-8 literals such as "Código", so they are read as UTF-8. Texts for
// the project's own dialogs go through Utf8ToCp1252 instead.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A letter's position in this string is its combo item, e.g. 'R' is at offset 1, which is
// "Relacional". It must keep the order of the addItems call in Build.
const char* const kTipos = "MRC"; // the list's items in order
// The select id of the plate-view read; SessionSelect and SessionSQLError compare ids against it.
const char* const kSQLView = "placas.view";

// A null field reads as 0, so a project that was never read keeps Id 0, which ConfirmClick and
// MapsAllowed refuse.
int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// The object name "E" + field is how Control(field) finds the edit again.
QLineEdit* ReadOnly(const char* field) {
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("E") + Q(field));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// A file the user chose for a new map: its extension and upper-cased name; empty when an existing one
// must not be overwritten.
std::string NewMapFile(const std::string& chosen, const char* extension) {
    // A cancelled dialog gives an empty name, which callers treat as no file.
    if (chosen.empty())
        return {};
    const std::string name = UserNewFileName(chosen, extension);
    // Declining the overwrite also returns empty. HtmlClick writes that into the field, clearing
    // it, and PdfClick stops.
    if (QFileInfo::exists(QString::fromStdString(name)) &&
        !::Confirm(Utf8ToCp1252("O arquivo informado já existe. Sobrescrever?")))
        return {};
    return name;
}

} // namespace

// Build must run first, because mOperacao and its buttons are created there.
TFGenotipagemGabarito::TFGenotipagemGabarito(QWidget* container) : TFXFrameSession(container) {
    setObjectName(QStringLiteral("FGenotipagemGabarito"));
    auto* control = new TXFrameControl(this);
    control->FrameCaption = Q("Gabarito");
    Build();
    control->FirstControl = mOperacao->button(0);
}

TFGenotipagemGabarito::~TFGenotipagemGabarito() = default;

void TFGenotipagemGabarito::Build() {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);

    // The panel is parented to its own holder; the holder, not the panel, goes into the layout and
    // reserves the height.
    auto* cscHolder = new QWidget;
    cscHolder->setMinimumHeight(72);
    mCsc = new TFCulturaSafraConvenioPanel(cscHolder);
    left->addWidget(cscHolder);

    auto* project = new QGroupBox(Q("Projeto"));
    auto* form = new QFormLayout(project);
    mCodigo = ReadOnly("projeto_codigo");
    mSeq = ReadOnly("sequencia_inicial");
    mTipo = new QComboBox;
    mTipo->setObjectName(QStringLiteral("Etipo_coleta"));
    mTipo->addItems({Q("Manual"), Q("Relacional"), Q("Chipper")});
    mTipo->setEnabled(false);
    mTotal = ReadOnly("total_placa");
    form->addRow(Q("Código ( Prefixo )"), mCodigo);
    form->addRow(Q("Seq. Inicial da Placa"), mSeq);
    form->addRow(Q("Tipo de Coleta"), mTipo);
    form->addRow(Q("Total de Placa"), mTotal);
    left->addWidget(project);

    // The buttons get ids 0..n-1 in item order, and the first is checked. checkedId returns these
    // ids, so OperacaoAtual is the position of the checked item.
    auto group = [this](const char* caption, const char* name, std::initializer_list<const char*> items,
                        QButtonGroup*& buttons) {
        auto* box = new QGroupBox(Q(caption));
        auto* l = new QVBoxLayout(box);
        buttons = new QButtonGroup(this);
        int i = 0;
        for (const char* item : items) {
            auto* r = new QRadioButton(Q(item));
            r->setObjectName(Q(name) + QString::number(i));
            buttons->addButton(r, i++);
            l->addWidget(r);
        }
        buttons->button(0)->setChecked(true);
        return box;
    };
    // The ids 0, 1 and 2 index the captions in OperationChanged, so the order of the items here
    // and there must agree.
    left->addWidget(group("Gabarito - Operação", "Roperacao",
                          {"&Gerar Placa de coleta", "E&xcluir Placa de coleta", "Ex&portar Gabarito"},
                          mOperacao));
    // Id 1 ("Sim") is read by ReadMaps as "print REP". ShowValues disables this group and resets
    // it to "Não" for projects that are not Manual.
    left->addWidget(group("Imprimir campo [REP]", "Rprint_rep", {"Não", "Sim"}, mPrintRep));

    auto* file = new QHBoxLayout;
    mHtmFile = ReadOnly("htmfile");
    mBHtml = new QPushButton(Q("Gabarito (&HTML)"));
    mBHtml->setObjectName(QStringLiteral("BHtml"));
    file->addWidget(mHtmFile, 1);
    file->addWidget(mBHtml);
    left->addLayout(file);

    auto* buttons = new QHBoxLayout;
    mConfirm = new QPushButton(Q("Gerar"));
    mConfirm->setObjectName(QStringLiteral("BConfirma"));
    mConfirm->setDefault(true);
    mBPdf = new QPushButton(Q("Salvar P&DF"));
    mBPdf->setObjectName(QStringLiteral("BSalvarPdf"));
    mBPrint = new QPushButton(Q("&Imprimir"));
    mBPrint->setObjectName(QStringLiteral("BImprimir"));
    buttons->addWidget(mConfirm);
    buttons->addStretch(1);
    buttons->addWidget(mBPdf);
    buttons->addWidget(mBPrint);
    left->addLayout(buttons);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    auto* chooser = new QHBoxLayout;
    mPlacaChooser = new QComboBox;
    mPlacaChooser->setObjectName(QStringLiteral("CBPlaca"));
    mPlacaChooser->setMinimumContentsLength(14);
    mPlacaChooser->setEnabled(false);
    auto* placaLabel = new QLabel(Q("Pla&ca"));
    placaLabel->setBuddy(mPlacaChooser);
    chooser->addWidget(placaLabel);
    chooser->addWidget(mPlacaChooser, 1);
    right->addLayout(chooser);
    mView = new TXPlateView;
    right->addWidget(mView, 1);
    layout->addLayout(right, 1);

    // FirstLoadDone and the frame control's FirstControl put the focus on these buttons.
    for (QAbstractButton* b : mOperacao->buttons())
        b->setFocusPolicy(Qt::StrongFocus);
    // idToggled fires for the button that lost the check as well as for the one that gained it;
    // only the gain is handled.
    connect(mOperacao, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            Guarded([this] { OperationChanged(); });
    });
    connect(mConfirm, &QPushButton::clicked, this, [this] { Guarded([this] { ConfirmClick(); }); });
    connect(mBHtml, &QPushButton::clicked, this, [this] { Guarded([this] { HtmlClick(); }); });
    connect(mBPdf, &QPushButton::clicked, this, [this] { Guarded([this] { PdfClick(); }); });
    connect(mBPrint, &QPushButton::clicked, this, [this] { Guarded([this] { PrintClick(); }); });
    // The chooser is refilled under a signal blocker in SessionSelect, so this handler runs only
    // for the user's own choices.
    connect(mPlacaChooser, &QComboBox::currentIndexChanged, this,
            [this](int i) { Guarded([this, i] { ShowPlate(i); }); });
    // Sets the button caption and the HTML button's state for the initially checked "Gerar",
    // because checking button 0 happened before this connection existed.
    OperationChanged();
    resize(960, 560);
}

// Matches object names "E" + field. This reaches the read-only edits and mTipo ("Etipo_coleta"),
// but not the radio buttons.
QWidget* TFGenotipagemGabarito::Control(const std::string& field) const {
    return findChild<QWidget*>(ToQString("E" + field));
}

QRadioButton* TFGenotipagemGabarito::Operacao(int index) const {
    return qobject_cast<QRadioButton*>(mOperacao->button(index));
}

QRadioButton* TFGenotipagemGabarito::PrintRep(int index) const {
    return qobject_cast<QRadioButton*>(mPrintRep->button(index));
}

int TFGenotipagemGabarito::OperacaoAtual() const {
    return mOperacao->checkedId();
}

// Before the first generate or delete, mChain is null and closing is allowed.
bool TFGenotipagemGabarito::CanClose() {
    return !(mChain && mChain->Running());
}

// ---- loading ----------------------------------------------------------------------------------------------

void TFGenotipagemGabarito::SessionReady() {
    // The load is requested only once, even if the session reports that it is ready again.
    if (mRequested)
        return;
    mRequested = true;
    mCsc->ShowCallerProject(*this);
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = kSQLProjeto;
    // The project row is keyed by the frame's "id" parameter.
    sql.ParamInteger("id", Params().ValueOf("id").AsVariant());
    Session().Select("genotipagem");
}

void TFGenotipagemGabarito::SessionSelect(const std::string& id, TXSQL& sql) {
    if (id == "genotipagem") {
        // When no row comes back, mWork.Projeto stays as it was, with Id 0 on a first load, so
        // every operation stays refused.
        if (sql.RecordCount() > 0) {
            TProjeto& p = mWork.Projeto;
            p.Id = Int(sql.FieldValueAt(0, "id"));
            p.ProjetoCodigo = Text(sql.FieldValueAt(0, "projeto_codigo"));
            p.SequenciaInicial = Int(sql.FieldValueAt(0, "sequencia_inicial"));
            p.TipoColeta = Text(sql.FieldValueAt(0, "tipo_coleta"));
            p.Status = Int(sql.FieldValueAt(0, "status"));
            const TXVariant total = sql.FieldValueAt(0, "total_placa");
            p.TotalPlaca = total.IsEmptyOrNull() ? std::nullopt : std::optional<int64_t>(total.AsInt64());
            p.IdGabarito = Int(sql.FieldValueAt(0, "id_gabarito"));
        }
        // The answer is released before the plate select is built on the session's SQL object.
        Session().FreeSQL(id);
        mWork.UserId = LoggedUserId();
        ShowValues();
        // The plate read comes after the project read because it needs the IdGabarito and Id just
        // filled in.
        LoadPlates();
    } else if (id == kSQLView) {
        // Only the plate list is kept from these maps. Load groups the rows by plate name and
        // number.
        TPrintGabarito maps;
        maps.TipoColeta = "M";
        maps.Load(sql);
        Session().FreeSQL(id);
        mPlacas = maps.Placas();
        // The blocker stops currentIndexChanged while the list is rebuilt. The single ShowPlate
        // call below then shows plate 0, or clears the view when there are no plates.
        const QSignalBlocker block(mPlacaChooser);
        mPlacaChooser->clear();
        for (const TPlacaMapa& p : mPlacas)
            mPlacaChooser->addItem(ToQString(p.Nome));
        mPlacaChooser->setEnabled(!mPlacas.empty());
        ShowPlate(mPlacas.empty() ? -1 : 0);
        // Only the first call has an effect, so a reload after a committed chain does not move the
        // focus.
        FirstLoadDone();
    }
}

void TFGenotipagemGabarito::SessionSQLError(const std::string& id, const std::string& error) {
    // Errors for other select ids are left to whoever issued them.
    if (id != "genotipagem" && id != kSQLView)
        return;
    Session().FreeSQL(id);
    ShowError(error);
    // The screen is given back even when the project could not be read; its operations stay refused.
    FirstLoadDone();
}

// The project and its plates were read (or failed): the screen is the user's.
void TFGenotipagemGabarito::FirstLoadDone() {
    // Both the plate answer and an error can arrive, and the screen is handed over only once.
    if (mLoaded)
        return;
    mLoaded = true;
    AllowEdit();
    Operacao(OperacaoAtual())->setFocus();
}

void TFGenotipagemGabarito::ShowValues() {
    const TProjeto& p = mWork.Projeto;
    mCodigo->setText(ToQString(p.ProjetoCodigo));
    mSeq->setText(QString::number(p.SequenciaInicial));
    // A one-letter type is looked up in "MRC", e.g. "C" gives index 2, which is "Chipper". Any
    // other text, including empty, gives -1, and the combo shows no item.
    const char* at = p.TipoColeta.size() == 1 ? std::strchr(kTipos, p.TipoColeta[0]) : nullptr;
    mTipo->setCurrentIndex(at ? static_cast<int>(at - kTipos) : -1);
    // A null total (nullopt) shows an empty field rather than 0.
    mTotal->setText(p.TotalPlaca ? QString::number(*p.TotalPlaca) : QString());
    // REP printing is offered only for Manual projects; for any other project it is forced back to
    // "Não".
    for (QAbstractButton* b : mPrintRep->buttons())
        b->setEnabled(p.Manual());
    if (!p.Manual())
        mPrintRep->button(0)->setChecked(true);
    // The status is written to the frame's "status_out" parameter each time values are shown, so
    // after a chain it holds the status read again.
    Params().ValueOf("status_out").SetVariant(TXVariant::FromInt64(p.Status));
}

// The project's plates with their wells, for the plate view.
void TFGenotipagemGabarito::LoadPlates() {
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = kSQLExpoManual;
    sql.ParamInteger("id_gabarito", mWork.Projeto.IdGabarito);
    sql.ParamInteger("id_genotipagem", mWork.Projeto.Id);
    Session().Select(kSQLView);
}

void TFGenotipagemGabarito::ShowPlate(int index) {
    // -1, used when there are no plates, and any index out of range clear the view.
    if (index < 0 || index >= static_cast<int>(mPlacas.size())) {
        mView->Clear();
        return;
    }
    const TPlacaMapa& placa = mPlacas[static_cast<size_t>(index)];
    std::vector<TXPlateWell> wells;
    for (const TPocoMapa& p : placa.Pocos) {
        TXPlateWell w;
        w.Linha = p.Linha;
        w.Coluna = p.Coluna;
        // Control wells show their control info, and other wells with a number show that number. A
        // well that is neither keeps TXPlateWell's default kind and an empty label.
        if (p.Controle()) {
            w.Kind = TXPlateView::wkControl;
            w.Label = ToQString(p.InfoControle);
        } else if (p.Nc) {
            w.Kind = TXPlateView::wkTreatment;
            w.Label = QString::number(*p.Nc);
        }
        wells.push_back(w);
    }
    // The grid's size is the highest row and the highest column found among the plate's wells.
    mView->SetPlate(placa.Linhas(), placa.Colunas(), std::move(wells), ToQString(placa.Nome));
}

void TFGenotipagemGabarito::OperationChanged() {
    static const char* const captions[] = {"&Gerar", "&Excluir", "E&xportar"};
    const int op = OperacaoAtual();
    // checkedId is -1 when nothing is checked; that case and any id beyond 2 fall back to
    // "&Gerar".
    mConfirm->setText(Q(captions[op >= 0 && op < 3 ? op : 0]));
    mBHtml->setEnabled(op == opExportar);
}

// ---- the operations -----------------------------------------------------------------------------------

int64_t TFGenotipagemGabarito::Count(const std::string& id, const std::string& sqlText,
                                     const std::string& column, const std::function<void(TXSQL&)>& params) {
    // Count is synchronous: it selects and then blocks in WaitFor for the answer. It returns -1
    // when the wait fails or gives no rows, and 0 for an empty result or a null count.
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = sqlText;
    params(sql);
    Session().Select(id);
    TXSQL* rows = nullptr;
    if (!WaitFor(id, 60, &rows) || !rows)
        return -1;
    const int64_t n = rows->RecordCount() > 0 ? Int(rows->FieldValueAt(0, column)) : 0;
    Session().FreeSQL(id);
    return n;
}

void TFGenotipagemGabarito::ConfirmClick() {
    // These cases are ignored without a message: before the load, with no project, or while a
    // chain runs.
    if (!mLoaded || mWork.Projeto.Id == 0 || (mChain && mChain->Running()))
        return;
    const TProjeto& p = mWork.Projeto;
    const int op = OperacaoAtual();
    // The first decision uses the type and status alone; it may ask for the lab-batch count before
    // it is final.
    TCheck check = CheckOperation(op, p.TipoColeta, p.Status);
    // CheckLabBatches replaces the whole check, so its refusal and question take the place of the
    // first ones.
    if (check.LabBatches) {
        const int64_t n = Count("cnt.lotelab", kSQLLoteLab, "n_lotelab",
                                [&](TXSQL& sql) { sql.ParamInteger("id_genotipagem", p.Id); });
        // A failed count stops here without a message of the screen's own.
        if (n < 0)
            return;
        check = CheckLabBatches(n);
    }
    if (!check.Refusal.empty()) {
        ShowWarning(check.Refusal);
        return;
    }
    // A Manual generation also needs at least one treatment ("T") well in the template; zero is
    // refused with a warning.
    if (op == opGerar && p.Manual()) {
        // Refused before the project is taken: the plates required are counted in treatment wells.
        const int64_t t = Count("qte.t", kSQLTratamentoT, "qte_t", [&](TXSQL& sql) {
            sql.ParamInteger("id_gabarito", p.IdGabarito);
            sql.ParamString("amostra", "T");
        });
        if (t < 0)
            return;
        if (t == 0) {
            ShowWarning(kSemPocosTratamento);
            return;
        }
    }
    // The question comes last, after every refusal. Declining it leaves nothing started.
    if (!check.Question.empty() && !::Confirm(check.Question))
        return;
    // Export runs synchronously here. Generate and delete only start on the chain and finish later
    // in ChainEnded.
    if (op == opExportar)
        Export();
    else
        StartChain(op == opGerar);
}

void TFGenotipagemGabarito::SetWait(int line, const std::string& text) {
    // Without a wait panel, the text is dropped.
    if (TXWait* w = Wait())
        w->SetText(line, text);
}

void TFGenotipagemGabarito::StartChain(bool gerar) {
    // The chain and its callbacks are created once, on the first generate or delete, and reused
    // after that. mWork's progress lines are routed to the same wait panel.
    if (!mChain) {
        mChain = std::make_unique<TXProjectChain>(Session());
        mChain->OnEnable = [this](bool enabled) {
            if (enabled)
                AllowEdit();
            else
                DenyEdits();
        };
        mChain->OnWait = [this](const std::string& stage) {
            if (!stage.empty())
                SetWait(2, stage);
        };
        mChain->OnEnd = [this](const TXChainResult& r) { ChainEnded(r); };
        mWork.OnWait = [this](int line, const std::string& text) { SetWait(line, text); };
    }
    // The user id is read again before each run.
    mWork.UserId = LoggedUserId();
    if (gerar)
        mWork.Gerar(*mChain);
    else
        mWork.Excluir(*mChain);
    SetWait(1, Utf8ToCp1252("Atualização das placas"));
}

void TFGenotipagemGabarito::ChainEnded(const TXChainResult& result) {
    // When the chain ends because the project's status changed or the project was deleted, the
    // frame closes instead of showing the project again.
    if (result.End == ceStatusChanged || result.End == ceDeleted) {
        Close(0, true);
        return;
    }
    // Otherwise the values are shown again, and the plates are read again only when the
    // transaction was committed.
    ShowValues();
    if (result.Committed)
        LoadPlates();
}

std::optional<TPrintGabarito> TFGenotipagemGabarito::ReadMaps() {
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    // mWork supplies both the SQL text and its parameters for the export read.
    sql.SQLText = mWork.ExportSQL();
    mWork.ExportParams(sql);
    Session().Select("expo.gabarito");
    TXSQL* rows = nullptr;
    // This read waits up to 120, twice the limit Count uses.
    if (!WaitFor("expo.gabarito", 120, &rows) || !rows)
        return std::nullopt;
    TPrintGabarito maps;
    maps.TipoColeta = mWork.Projeto.TipoColeta;
    maps.IdGenotipagem = mWork.Projeto.Id;
    maps.IdGabarito = mWork.Projeto.IdGabarito;
    maps.PrintRep = mPrintRep->checkedId() == 1;
    // Barcode problems found while the maps are built are shown as errors.
    maps.Code128Report = [](const std::string& message) { ShowError(message); };
    maps.Load(*rows);
    // The answer is freed only after Load has copied its rows into the maps.
    Session().FreeSQL("expo.gabarito");
    return maps;
}

void TFGenotipagemGabarito::Export() {
    const std::string file = FromQString(mHtmFile->text());
    // An empty field, e.g. after a declined overwrite in HtmlClick, asks for a name instead of
    // exporting.
    if (file.empty()) {
        ShowWarning("Informe o o Nome do arquivo a Exportar.");
        return;
    }
    std::optional<TPrintGabarito> maps = ReadMaps();
    if (!maps)
        return;
    maps->Arquivo = file;
    if (maps->Write())
        ShowInfo("Gabarito gerado com sucesso.");
    else
        ShowError("Erro ao gerar o arquivo do gabarito.");
}

void TFGenotipagemGabarito::HtmlClick() {
    const std::string chosen = SaveFileDialog("Exportar Gabarito", "Arquivo HTML (*.html)|*.htm;*.html");
    if (chosen.empty())
        return;
    // The chosen name is checked for an existing file before it is put in the field; export reads
    // the field later.
    mHtmFile->setText(ToQString(NewMapFile(chosen, ".HTM")));
}

// The PDF and the print need the plates as the HTML page does.
bool TFGenotipagemGabarito::MapsAllowed() {
    // These are the same checks as an export in ConfirmClick, without the lab-batch count and the
    // question; only a refusal stops it.
    if (!mLoaded || mWork.Projeto.Id == 0 || (mChain && mChain->Running()))
        return false;
    const TCheck check = CheckOperation(opExportar, mWork.Projeto.TipoColeta, mWork.Projeto.Status);
    if (!check.Refusal.empty()) {
        ShowWarning(check.Refusal);
        return false;
    }
    return true;
}

std::unique_ptr<TXPrintDoc> TFGenotipagemGabarito::Document() {
    std::optional<TPrintGabarito> maps = ReadMaps();
    // A failed read gives no document, and the caller stops.
    if (!maps)
        return nullptr;
    return GabaritoDocument(*maps);
}

void TFGenotipagemGabarito::PdfClick() {
    if (!MapsAllowed())
        return;
    // The target is chosen and checked for overwriting before the maps are read.
    const std::string file = NewMapFile(SaveFileDialog("Salvar PDF", "Arquivo PDF (*.pdf)|*.pdf"), ".PDF");
    if (file.empty())
        return;
    std::unique_ptr<TXPrintDoc> doc = Document();
    if (!doc)
        return;
    // Through a temporary file renamed over the target: a failure keeps the previous file.
    QSaveFile out(QString::fromStdString(file));
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok) {
        QPdfWriter writer(&out);
        writer.setCreator(QStringLiteral("Sarvolentis"));
        writer.setTitle(QStringLiteral("Sampling template"));
        ok = doc->PrintTo(writer);
    }
    // commit is attempted only when both the open and the print succeeded. cancelWriting drops the
    // temporary file, so the target stays as it was.
    if (!ok || !out.commit()) {
        out.cancelWriting();
        ShowError("Erro ao gerar o arquivo do gabarito.");
        return;
    }
    ShowInfo("Gabarito gerado com sucesso.");
}

void TFGenotipagemGabarito::PrintClick() {
    if (!MapsAllowed())
        return;
    // The preview takes the document; nothing is shown when the read failed.
    if (std::unique_ptr<TXPrintDoc> doc = Document())
        ShowPrintDocPreview(std::move(doc), this);
}
