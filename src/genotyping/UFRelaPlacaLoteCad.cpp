/*
 * Shows the plates of one laboratory batch in one of two modes, chosen by the "exportar"
 * parameter. SessionReady reads the batch's parameters into mPlates and the frame's fields, then
 * Load issues an asynchronous select whose rows arrive in SessionSelect; Loaded then shows either
 * the edit panel or the export panel. In edit mode, Include and Exclude hand the typed code to
 * mPlates, which reports back through OnEnable, OnWait and OnEnd, and OperationEnded updates the
 * grid. Export checks the file, runs the export query synchronously and writes CSV or BrAPI JSON.
 * The frame refuses to close while a plate operation or an export is running.
 */
#include "genotyping/UFRelaPlacaLoteCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXCSVWriter.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/UXBrAPIPlateSubmission.h"
#include "genotyping/UXLoteLabExport.h"
#include "genotyping/UXLoteLabRules.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// This single statement id is used to issue the plates select, to pick its result out of the
// session callbacks and to free it.
const char* const kPlatesId = "lote_lab";

// Null or empty variants become "", which AddRow then shows as "(nulo)".
std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TFRelaPlacaLoteCad::TFRelaPlacaLoteCad(QWidget* container) : TFXFrameSession(container), mPlates(Session()) {
    setObjectName(QStringLiteral("FRelaPlacaLoteCad"));
    auto* layout = new QVBoxLayout(this);
    LLote = new QLabel(Q("Lote: "), this);
    layout->addWidget(LLote);
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({Q("Lote"), Q("Placa")});
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Grid, 1);
    LRegistros = new QLabel(Q("Registros: 0"), this);
    layout->addWidget(LRegistros);

    PEdit = new QWidget(this);
    auto* edit = new QHBoxLayout(PEdit);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->addWidget(new QLabel(Q("Placa"), PEdit));
    EPlaca = new QLineEdit(PEdit);
    EPlaca->setObjectName(QStringLiteral("EPlaca"));
    UpperCaseEntry(EPlaca, 30);
    // The filter catches the field losing focus by Tab; see eventFilter.
    EPlaca->installEventFilter(this);
    edit->addWidget(EPlaca, 1);
    BIncluir = new QPushButton(Q("Incluir"), PEdit);
    BExcluir = new QPushButton(Q("Excluir"), PEdit);
    CBAutomatica = new QCheckBox(Q("Inc. Automática"), PEdit);
    // Automatic inclusion starts on, so each Enter from a scanner adds the plate at once.
    CBAutomatica->setChecked(true);
    edit->addWidget(BIncluir);
    edit->addWidget(BExcluir);
    edit->addWidget(CBAutomatica);
    layout->addWidget(PEdit);

    PExport = new QWidget(this);
    auto* exp = new QHBoxLayout(PExport);
    exp->setContentsMargins(0, 0, 0, 0);
    exp->addWidget(new QLabel(Q("Arquivo (CSV)"), PExport));
    EArquivo = new QLineEdit(PExport);
    EArquivo->setObjectName(QStringLiteral("EArquivo"));
    exp->addWidget(EArquivo, 1);
    BArquivo = new QPushButton(Q("..."), PExport);
    BArquivo->setMaximumWidth(30);
    exp->addWidget(BArquivo);
    CBTipo = new QComboBox(PExport);
    for (const std::string& caption : TXLoteLabExport::Captions())
        CBTipo->addItem(ToQString(caption));
    // ChooseFile compares the current index with ekBrAPI, while Export maps the caption through
    // KindOf.
    CBTipo->setCurrentIndex(ekPlacas);
    exp->addWidget(CBTipo);
    BExportar = new QPushButton(Q("Exportar"), PExport);
    exp->addWidget(BExportar);
    layout->addWidget(PExport);
    // Both panels are shown or hidden by Loaded once the mode is known.
    PExport->hide();

    connect(BIncluir, &QPushButton::clicked, this, [this] { Guarded([&] { Include(); }); });
    connect(BExcluir, &QPushButton::clicked, this, [this] { Guarded([&] { Exclude(); }); });
    connect(EPlaca, &QLineEdit::returnPressed, this, [this] { Guarded([&] { AutoInclude(); }); });
    connect(BArquivo, &QPushButton::clicked, this, [this] { Guarded([&] { ChooseFile(); }); });
    connect(BExportar, &QPushButton::clicked, this, [this] { Guarded([&] { Export(); }); });

    // mPlates switches editing off while it works on a code and back on when it ends.
    mPlates.OnEnable = [this](bool enabled) {
        if (enabled)
            AllowEdit();
        else
            DenyEdits();
    };
    mPlates.OnWait = [this](const std::string& caption, const std::string& stage) {
        if (TXWait* w = Wait()) {
            w->SetText(0, caption);
            w->SetText(1, stage);
        }
    };
    mPlates.OnEnd = [this](TXRelaPlacaLote::TOperation op, const std::string& code, bool done) {
        Guarded([&] { OperationEnded(op, code, done); });
    };
    resize(520, 420);
}

// The callbacks capture this, so they are cleared before the members go and none of them can reach
// a frame that is being destroyed.
TFRelaPlacaLoteCad::~TFRelaPlacaLoteCad() {
    mPlates.OnEnable = nullptr;
    mPlates.OnWait = nullptr;
    mPlates.OnEnd = nullptr;
    EPlaca->removeEventFilter(this);
}

// Closing is refused while an add or remove is under way or while an export is writing its file.
bool TFRelaPlacaLoteCad::CanClose() {
    return !mPlates.Running() && !mExporting;
}

void TFRelaPlacaLoteCad::SessionReady() {
    Guarded([&] {
        mPlates.IdGenotipagem = Params().ValueOf("id_genotipagem").AsVariant().AsInt64();
        mPlates.IdLoteLab = Params().ValueOf("id_lote_lab").AsVariant().AsInt64();
        mNomeLote = Text(Params().ValueOf("nome_lote").AsVariant());
        // A missing status counts as 0 for the export refusal check.
        mStatus = Params().ValueOf("status").AsVariant().IsEmptyOrNull()
                      ? 0
                      : Params().ValueOf("status").AsVariant().AsInt64();
        // Only the exact value "S" selects export mode; anything else, including an empty value,
        // gives plate editing.
        mExport = Text(Params().ValueOf("exportar").AsVariant()) == "S";
        SetFrameCaption(ToQString(mExport ? TXLoteLabRules::kExportCaption : TXLoteLabRules::kPlateCaption));
        Load();
    });
}

// The grid is emptied before the asynchronous select; its rows are added later in SessionSelect.
void TFRelaPlacaLoteCad::Load() {
    EPlaca->clear();
    LLote->setText(ToQString("Lote: " + mNomeLote));
    Grid->setRowCount(0);
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = TXLoteLabRules::kSQLPlates;
    sql.ParamInteger("id_lote_lab", mPlates.IdLoteLab);
    Session().Select(kPlatesId);
}

void TFRelaPlacaLoteCad::SessionSelect(const std::string& id, TXSQL& sql) {
    // The base sees every result first; only the plates statement is handled here.
    TFXFrameSession::SessionSelect(id, sql);
    if (id != kPlatesId)
        return;
    Guarded([&] {
        // Rows are appended in the order the query returns them, and the result is freed once it
        // has been copied into the grid.
        for (int i = 0; i < sql.RecordCount(); ++i)
            AddRow(Text(sql.FieldValueAt(i, "nome_lote")), Text(sql.FieldValueAt(i, "placa")));
        Session().FreeSQL(kPlatesId);
        Loaded();
    });
}

void TFRelaPlacaLoteCad::SessionSQLError(const std::string& id, const std::string& error) {
    TFXFrameSession::SessionSQLError(id, error);
    if (id != kPlatesId)
        return;
    ShowError(std::string("sql error ") + kPlatesId + ":" + error);
    // Loaded still runs after an error, so the mode panel appears and editing is allowed with an
    // empty grid.
    Loaded();
}

void TFRelaPlacaLoteCad::Loaded() {
    UpdateCount();
    PEdit->setVisible(!mExport);
    PExport->setVisible(mExport);
    // The frame starts waiting; a session opened again (a new login) finds it going.
    if (!mLoaded) {
        mLoaded = true;
        // Editing is allowed only on the first load; on a later reload the session's own enable
        // state is kept.
        AllowEdit();
    }
    if (mExport)
        EArquivo->setFocus();
    else
        EPlaca->setFocus();
}

int TFRelaPlacaLoteCad::PlateCount() const {
    return Grid->rowCount();
}

// Column 1 holds the plate. A row shown as "(nulo)" returns that text, and a missing item returns
// "".
std::string TFRelaPlacaLoteCad::PlateAt(int row) const {
    const QTableWidgetItem* item = Grid->item(row, 1);
    return item ? FromQString(item->text()) : std::string();
}

void TFRelaPlacaLoteCad::AddRow(const std::string& lote, const std::string& placa) {
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    // An empty batch name or plate code is shown as "(nulo)".
    Grid->setItem(row, 0, new QTableWidgetItem(lote.empty() ? Q("(nulo)") : ToQString(lote)));
    Grid->setItem(row, 1, new QTableWidgetItem(placa.empty() ? Q("(nulo)") : ToQString(placa)));
    Grid->scrollToItem(Grid->item(row, 1));
}

void TFRelaPlacaLoteCad::UpdateCount() {
    LRegistros->setText(ToQString("Registros: " + std::to_string(Grid->rowCount())));
}

bool TFRelaPlacaLoteCad::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the code by Tab adds it; a click on "Excluir" or the check box must not.
    if (watched == EPlaca && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason)
        Guarded([&] { AutoInclude(); });
    // The event always goes on to the base, so the field still loses focus normally.
    return TFXFrameSession::eventFilter(watched, event);
}

void TFRelaPlacaLoteCad::AutoInclude() {
    // Nothing is added in export mode, with automatic inclusion off, while an operation is running
    // or when the field holds only blanks.
    if (mExport || !CBAutomatica->isChecked() || mPlates.Running() ||
        Trim(FromQString(EPlaca->text())).empty())
        return;
    Include();
}

void TFRelaPlacaLoteCad::Include() {
    // A false return means the code was refused at once, so focus goes back to the field. The grid
    // itself changes only in OperationEnded.
    if (!mPlates.Add(FromQString(EPlaca->text())))
        EPlaca->setFocus();
}

void TFRelaPlacaLoteCad::Exclude() {
    // After an exclusion, Enter or Tab in the field no longer adds codes until the user checks the
    // box again.
    CBAutomatica->setChecked(false);
    if (!mPlates.Remove(FromQString(EPlaca->text())))
        EPlaca->setFocus();
}

void TFRelaPlacaLoteCad::OperationEnded(TXRelaPlacaLote::TOperation op, const std::string& code, bool done) {
    // A finished add appends the code under this batch's name.
    if (done && op == TXRelaPlacaLote::opAdding) {
        AddRow(mNomeLote, code);
        EPlaca->clear();
    } else if (done) {
        // A finished remove deletes every row with that plate. The loop walks backwards so that
        // removing a row does not shift rows it has yet to visit.
        for (int r = Grid->rowCount() - 1; r >= 0; --r)
            if (PlateAt(r) == code)
                Grid->removeRow(r);
        EPlaca->clear();
    } else {
        // The refused code stays selected, so the user sees which plate it was.
        EPlaca->selectAll();
    }
    UpdateCount();
    EPlaca->setFocus();
}

void TFRelaPlacaLoteCad::ChooseFile() {
    const std::string chosen = Dialogs().SaveFileName("", "Arquivo CSV|*.csv", FromQString(EArquivo->text()));
    if (!chosen.empty())
        EArquivo->setText(
            ToQString(UserNewFileName(chosen, CBTipo->currentIndex() == ekBrAPI ? ".JSON" : ".CSV")));
}

void TFRelaPlacaLoteCad::Export() {
    namespace fs = std::filesystem;
    // The kind comes from the caption shown, through KindOf.
    const int kind = TXLoteLabExport::KindOf(FromQString(CBTipo->currentText()));
    const std::string typed = Trim(FromQString(EArquivo->text()));
    if (typed.empty()) {
        ShowWarning("Informe o nome do arquivo a ser exportado.");
        EArquivo->setFocus();
        return;
    }
    // The name is completed with the extension for the kind and written back, so the user sees the
    // file that will be written.
    const std::string name = UserNewFileName(typed, kind == ekBrAPI ? ".JSON" : ".CSV");
    EArquivo->setText(ToQString(name));
    // Some kinds can be refused for the batch's status; the refusal text is shown as it is.
    const std::string refusal = TXLoteLabExport::Refusal(kind, mStatus);
    if (!refusal.empty()) {
        ShowWarning(refusal);
        return;
    }
    std::error_code ec;
    // The error_code overloads do not throw; an existing file is removed only after the user
    // confirms.
    if (fs::exists(name, ec)) {
        if (!::Confirm("O Arquivo [" + name + "] j\xe1 existe. Sobrescrever?"))
            return;
        if (!fs::remove(name, ec)) {
            ShowError("Ocorreu um erro ao criar o arquivo.");
            return;
        }
    }
    {
        // Opening the file tests that it can be created. The inner scope closes it again before
        // the real write.
        TXCSVWriter probe;
        if (!probe.Open(name)) {
            ShowError("Ocorreu um erro ao criar o arquivo.");
            return;
        }
    }
    const std::string sqlText = TXLoteLabExport::SQL(kind);
    if (sqlText.empty()) {
        ShowError("Op\xe7\xe3o inv\xe1lida.");
        return;
    }
    mExporting = true;
    DenyEdits();
    // From here on, every return passes through TEnd's destructor, which clears mExporting and
    // allows editing again.
    struct TEnd {
        TFRelaPlacaLoteCad* self;
        ~TEnd() {
            self->mExporting = false;
            self->AllowEdit();
        }
    } end{this};
    if (TXWait* w = Wait())
        w->SetText(0, "Solicitando informa\xe7\xe3o ao Banco de Dados.");
    const std::string id = TXLoteLabExport::StatementId(kind);
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = sqlText;
    sql.ParamInteger("id_genotipagem", mPlates.IdGenotipagem);
    sql.ParamInteger("id_lote_lab", mPlates.IdLoteLab);
    // Unlike Load, the result is awaited here with WaitFor, so the rows are at hand when writing
    // starts.
    Session().Select(id);
    TXSQL* rows = nullptr;
    if (!WaitFor(id, -1, &rows) || !rows)
        return; // the wait showed the server's text; nothing was written
    if (TXWait* w = Wait())
        w->SetText(0, "Gerando Arquivo CSV");
    std::string error;
    bool ok = false;
    if (kind == ekBrAPI) {
        TXBrAPIPlateSubmission brapi;
        // The BrAPI client id is the project code, or the batch name when the project code is
        // empty.
        brapi.ClientId = Text(Params().ValueOf("projeto_codigo").AsVariant());
        if (brapi.ClientId.empty())
            brapi.ClientId = mNomeLote;
        ok = brapi.Write(*rows, name, error);
    } else {
        ok = TXLoteLabExport::WriteCSV(
            kind, *rows, name,
            [this](int n, int total) {
                if (TXWait* w = Wait())
                    w->SetText(1, TXLoteLabExport::Progress(n, total));
            },
            error);
    }
    // The result is freed before the outcome message is shown, whether the write succeeded or not.
    Session().FreeSQL(id);
    if (ok)
        ShowInfo("Arquivo " + name + " gerado com sucesso.");
    else
        ShowError("Erro ao gerar o arquivo CSV: " + name);
}
