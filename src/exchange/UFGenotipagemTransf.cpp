/*
 * Screen that imports, clears, exports or writes a template of the treatment or lot data of one
 * genotyping project through TXGenotipagemTransf, with an .mdb file as the other side. Once the
 * session is ready, Load reads the project row and its count of generated plates into read-only
 * fields. The operation combo sets the confirm caption, turns the file controls on or off, and
 * picks the kind of file dialog. ChooseFile accepts only a name that fits the operation.
 * ConfirmClick hands the operation and the file to Run, and the callbacks report progress back to
 * the screen. RunEnded shows the new status and passes it to status_out, and it closes the screen
 * when the run changed the status or deleted the data. A help panel for the current data kind is
 * laid over the screen by the Configuração button; Escape hides it first, and resizing keeps it
 * fitted.
 */
#include "exchange/UFGenotipagemTransf.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXFrameParams.h"
#include "genotyping/UXGenotipagemTransf.h"
#include "genotyping/UXProjectChain.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Builds captions from UTF-8 literals so the accented texts come out as written.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The single filter used by both the open dialog and the save dialog in ChooseFile.
const char* const kFilter = "Arquivo MS Access (*.mdb)|*.mdb";

// Help text for the treatment table, shown whenever the data kind is anything other than tiLote.
const char* const kHelpTratamento =
    "Tabela TRATAMENTO\n\n"
    "NCC: numérico. Identificador único do material; é o código de barras que relaciona o plantio ao "
    "tratamento.\n"
    "NC: numérico. Impresso no mapa da placa na coleta manual.\n"
    "REP: numérico. Impresso na segunda linha do poço para distinguir as plantas na coleta manual.\n"
    "ORDEM_COLETA: numérico. Ordem em que a coleta manual distribui os tratamentos nas placas.\n"
    "LINHAGEM e GENEALOGIA: opcionais.\n\n"
    "NC e REP juntos devem ser únicos.";

// Help text for the lot table, shown when the data kind is tiLote.
const char* const kHelpLote =
    "Tabela LOTE\n\n"
    "LOTE: sequência numérica.\n"
    "DESCRICAO_LOTE: texto de no máximo 20 caracteres.\n"
    "RELA_INICIAL e RELA_FINAL: menor e maior chave de relacionamento usadas para identificar o plantio e a "
    "coleta no lote; no máximo 7 dígitos, códigos de barras EAN-8.\n"
    "SUBLOTE: sequência numérica.\n"
    "DESCRICAO_SUBLOTE: texto de no máximo 20 caracteres.\n"
    "QTE_TRATAMENTO: o maior número de tratamentos que o sublote pode conter; cada sublote pode conter um "
    "número diferente.\n\n"
    "Depois da primeira importação só lotes e sublotes novos são incluídos; os existentes nunca são "
    "alterados (para alterá-los: exporte, exclua e importe novamente).";

// Display-only fields are read-only and take no focus, so tabbing passes over them.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

TFGenotipagemTransf::TFGenotipagemTransf(QWidget* container) : TFXFrameSession(container) {
    setWindowTitle(Q("Transferência "));
    setObjectName(QStringLiteral("FGenotipagemTransf"));
    // The transfer object shares the frame's session; the callbacks below are attached to it
    // before the first run.
    mTransf = std::make_unique<TXGenotipagemTransf>(Session());

    auto* cscHolder = new QWidget(this);
    mCsc = new TFCulturaSafraConvenioPanel(cscHolder);
    mProjeto = ReadOnlyEdit(this);
    mSequencia = ReadOnlyEdit(this);
    mTipoColeta = ReadOnlyEdit(this);
    mStatus = ReadOnlyEdit(this);
    mTipoAmostra = new QComboBox(this);
    mTipoAmostra->addItems({Q("Amostra Individual"), Q("Envelope (PACKAGE)"), Q("Panela (PAN)")});
    // Only shows the project's sample type, which Load sets by index from the stored value.
    mTipoAmostra->setEnabled(false);
    mInfo = new QComboBox(this);
    mInfo->addItems({Q("Tratamento"), Q("Lote")});
    mOperacao = new QComboBox(this);
    mOperacao->addItems({Q("Importar (Adicionar)"), Q("Limpar (Excluir todos os Dados)"),
                         Q("Exportar (Salvar em Banco de Dados)"), Q("Gerar Banco de dados Modelo")});
    // Unlike the display fields it keeps its focus policy; OperationChanged disables it together
    // with the file button for Excluir.
    mFile = new QLineEdit(this);
    mFile->setReadOnly(true);
    mBFile = new QPushButton(Q("Banco de Dados MS &Access"), this);
    mCounters = new QLabel(this);
    mCounters->setObjectName(QStringLiteral("LCounters"));
    mConfirm = new QPushButton(Q("&Importar"), this);
    mConfirm->setDefault(true);
    mBConfig = new QPushButton(Q("Confi&guração"), this);
    // Its checked state follows the help panel; ToggleHelp sets it both ways.
    mBConfig->setCheckable(true);
    mClose = new QPushButton(Q("&Fechar"), this);

    auto* form = new QFormLayout;
    form->addRow(Q("Projeto"), mProjeto);
    form->addRow(Q("Seq. Inicial"), mSequencia);
    form->addRow(Q("Tipo Coleta"), mTipoColeta);
    form->addRow(Q("Status"), mStatus);
    form->addRow(Q("Tipo Amostra"), mTipoAmostra);
    form->addRow(Q("&Dados a Transferir"), mInfo);
    form->addRow(Q("&Operação"), mOperacao);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(mFile, 1);
    fileRow->addWidget(mBFile);
    form->addRow(Q("Arquivo"), fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mBConfig);
    buttons->addStretch(1);
    buttons->addWidget(mConfirm);
    buttons->addWidget(mClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cscHolder);
    layout->addLayout(form);
    layout->addWidget(mCounters);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The help lies over the screen while "Configuração" is down.
    mHelp = new QLabel(this);
    // Lies outside the layouts and is placed by hand with setGeometry, so it can cover the form.
    mHelp->setObjectName(QStringLiteral("LHelp"));
    mHelp->setWordWrap(true);
    mHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mHelp->setAutoFillBackground(true);
    mHelp->setFrameShape(QFrame::StyledPanel);
    mHelp->setMargin(12);
    mHelp->hide();

    // The chain covers only the controls that take input; the read-only fields are left out.
    setTabOrder(mInfo, mOperacao);
    setTabOrder(mOperacao, mBFile);
    setTabOrder(mBFile, mConfirm);
    setTabOrder(mConfirm, mClose);

    connect(mOperacao, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OperationChanged(); }); });
    // The chosen data kind reaches the transfer object at once, and an open help panel switches to
    // the matching table.
    connect(mInfo, &QComboBox::currentIndexChanged, this, [this] {
        Guarded([this] {
            mTransf->Info = mInfo->currentIndex();
            if (mHelp->isVisible())
                mHelp->setText(mInfo->currentIndex() == tiLote ? Q(kHelpLote) : Q(kHelpTratamento));
        });
    });
    connect(mBFile, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseFile(); }); });
    connect(mConfirm, &QPushButton::clicked, this, [this] { Guarded([this] { ConfirmClick(); }); });
    connect(mBConfig, &QPushButton::clicked, this, [this] { Guarded([this] { ToggleHelp(); }); });
    connect(mClose, &QPushButton::clicked, this, [this] { Guarded([this] { Close(0, false); }); });

    // The transfer object locks the screen while it needs exclusive use of it and frees it again
    // afterwards.
    mTransf->OnEnable = [this](bool on) {
        if (on)
            AllowEdit();
        else
            DenyEdits();
    };
    mTransf->OnWait = [this](const std::string& stage) {
        if (Wait() && !stage.empty())
            Wait()->SetText(1, stage);
    };
    mTransf->OnProgress = [this](const std::string& counters) {
        mCounters->setText(ToQString(counters));
        if (Wait())
            Wait()->SetText(2, counters);
    };
    // Record counts go only to the wait panel, so the label keeps the last counters.
    mTransf->OnRecords = [this](const std::string& records) {
        if (Wait())
            Wait()->SetText(2, records);
    };
    mTransf->OnEnd = [this](const TXChainResult& r) { RunEnded(r); };
    // The items were added before the signal was connected, so the first caption and the file
    // controls are set here.
    OperationChanged();
}

TFGenotipagemTransf::~TFGenotipagemTransf() {
    // the run and its exchange file end before the session goes
    mTransf.reset();
}

// Refuses to close while a run is going, so the run and its exchange file are never cut off
// midway.
bool TFGenotipagemTransf::CanClose() {
    return !mTransf->Running();
}

// mLoaded is set only when both queries have finished, so a Load that stopped early is tried again
// on the next ready notice.
void TFGenotipagemTransf::SessionReady() {
    if (mLoaded)
        return;
    // not inside the session's own notice: the load waits for its replies
    QMetaObject::invokeMethod(
        this,
        [this] {
            Guarded([this] { Load(); });
            AllowEdit();
        },
        Qt::QueuedConnection);
}

void TFGenotipagemTransf::Load() {
    const int64_t id = ParamInt(*this, "id");
    mCsc->ShowCallerProject(*this);
    TXSQL& q = Session().SQL();
    q.SQLText =
        "SELECT id, projeto_codigo, sequencia_inicial, tipo_coleta, status, tipo_amostra, 0 as info, "
        "0 as operacao, NULL as dbfile , 0 as last_ncc, 0 as placa_gerada FROM genotipagem WHERE id=:id";
    q.ParamInteger("id", id);
    Session().Select("transf.load");
    TXSQL* rows = nullptr;
    if (!WaitFor("transf.load", 30, &rows) || !rows)
        return;
    // The project was removed since the screen was opened: the reply is freed and the load stops,
    // leaving mLoaded false.
    if (rows->RecordCount() == 0) {
        Session().FreeSQL("transf.load");
        ShowError(Utf8ToCp1252("O Cadastro do Projeto foi excluído por outra Sessão."));
        return;
    }
    TXTransfProject& p = mTransf->Project;
    p.Id = id;
    p.TipoColeta = rows->FieldValueAt(0, "tipo_coleta").AsString();
    p.Status = rows->FieldValueAt(0, "status").AsInt64();
    p.TipoAmostra = rows->FieldValueAt(0, "tipo_amostra").AsInt64();
    mProjeto->setText(ToQString(rows->FieldValueAt(0, "projeto_codigo").AsString()));
    mSequencia->setText(ToQString(rows->FieldValueAt(0, "sequencia_inicial").AsString()));
    Session().FreeSQL("transf.load");
    // Stored codes M, R and C are shown by name; any other code shows an error text instead.
    mTipoColeta->setText(p.TipoColeta == "M"   ? Q("Manual")
                         : p.TipoColeta == "R" ? Q("Relacional")
                         : p.TipoColeta == "C" ? Q("Chipper")
                                               : Q("Erro Tipo Coleta"));
    mStatus->setText(QString::number(p.Status));
    mTipoAmostra->setCurrentIndex(static_cast<int>(p.TipoAmostra));

    TXSQL& c = Session().SQL();
    // Grouping by the project gives one row when plates exist and no row when there are none.
    c.SQLText = "SELECT id_genotipagem, count(1) as placa_gerada FROM genotip_placa WHERE id_genotipagem "
                "=:id_genotipagem GROUP BY id_genotipagem";
    c.ParamInteger("id_genotipagem", id);
    Session().Select("transf.placas");
    if (!WaitFor("transf.placas", 30, &rows) || !rows)
        return;
    // No row means no generated plates, so the count is 0; a project with 12 plates gives 12.
    p.PlacaGerada = rows->RecordCount() ? rows->FieldValueAt(0, "placa_gerada").AsInt64() : 0;
    Session().FreeSQL("transf.placas");
    // StatusOut starts at the loaded status, so status_out repeats that status if no run changes
    // it.
    mTransf->StatusOut = p.Status;
    // only Relacional projects have lots
    mInfo->setEnabled(p.TipoColeta == "R");
    // A disabled data-kind combo is also taken out of the focus chain, so tabbing goes straight to
    // the operation.
    mInfo->setFocusPolicy(p.TipoColeta == "R" ? Qt::StrongFocus : Qt::NoFocus);
    mLoaded = true;
    (p.TipoColeta == "R" ? static_cast<QWidget*>(mInfo) : mOperacao)->setFocus();
}

void TFGenotipagemTransf::OperationChanged() {
    const int op = mOperacao->currentIndex();
    // Captions follow the operation order; an index of -1 (empty combo) falls back to the first
    // caption.
    static const char* const captions[] = {"&Importar", "&Excluir", "&Exportar", "&Gerar"};
    mConfirm->setText(Q(captions[op < 0 ? 0 : op]));
    // Clearing works without a file, so the file controls are turned off for it.
    mBFile->setEnabled(op != toExcluir);
    mFile->setEnabled(op != toExcluir);
    // a file chosen for one kind of dialog is no answer for the other
    mFileName.clear();
    mFile->clear();
}

void TFGenotipagemTransf::ChooseFile() {
    const int op = mOperacao->currentIndex();
    if (op == toExcluir)
        return;
    // Only Import reads an existing file; Export and the template write a new one.
    const bool open = op == toImportar;
    const std::string title = "Banco de Dados MS Access";
    const std::string chosen =
        open ? OpenFileDialog(title, kFilter, mFileName) : SaveFileDialog(title, kFilter, mFileName);
    if (chosen.empty())
        return;
    const std::string name = open ? UserExistingFileName(chosen) : UserNewFileName(chosen, ".MDB");
    // The error_code overload keeps a failed check from throwing; such a name counts as not
    // existing.
    std::error_code ec;
    const bool exists = std::filesystem::exists(name, ec);
    // A name that does not fit the operation is rejected here and the previous choice stays, so
    // the run never gets it.
    if (open && !exists) {
        ShowWarning(Utf8ToCp1252("Arquivo informado não encontrado.\r\n[") + Utf8ToCp1252(name) + "]");
        return;
    }
    if (!open && exists) {
        ShowWarning(Utf8ToCp1252("Nome de arquivo informado já existe.\r\n[") + Utf8ToCp1252(name) + "]");
        return;
    }
    mFileName = name;
    mFile->setText(QFile::decodeName(QByteArray::fromStdString(name)));
}

void TFGenotipagemTransf::ConfirmClick() {
    // A confirm that arrives before the load or during a run does nothing.
    if (!mLoaded || mTransf->Running())
        return;
    mTransf->Info = mInfo->currentIndex();
    mCounters->clear();
    // the checks of the file run before the chain takes over: the screen waits under the panel meanwhile
    DenyEdits();
    // The guard frees the screen once Run returns or throws, whatever point the run ends at.
    struct TAllow {
        TFGenotipagemTransf* f;
        ~TAllow() { f->AllowEdit(); }
    } allow{this};
    // Clearing never gets a file name, even if one was chosen before.
    mTransf->Run(mOperacao->currentIndex(),
                 mOperacao->currentIndex() == toExcluir ? std::string() : mFileName);
}

// The status field shows the project's status after the run, while status_out carries StatusOut.
void TFGenotipagemTransf::RunEnded(const TXChainResult& r) {
    const TXTransfProject& p = mTransf->Project;
    mStatus->setText(QString::number(p.Status));
    Params().ValueOf("status_out").SetVariant(TXVariant::FromInt64(mTransf->StatusOut));
    // After a status change or a deletion the loaded data no longer holds, so the screen closes,
    // passing true.
    if (r.End == ceStatusChanged || r.End == ceDeleted) {
        // not from inside the run's own ending
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { Close(0, true); }); }, Qt::QueuedConnection);
    }
}

void TFGenotipagemTransf::ToggleHelp() {
    if (mHelp->isVisible()) {
        mHelp->hide();
        mBConfig->setChecked(false);
        return;
    }
    mHelp->setText(mInfo->currentIndex() == tiLote ? Q(kHelpLote) : Q(kHelpTratamento));
    // An inset of 8 pixels on three sides and 48 at the bottom keeps the button row, and with it
    // Configuração, uncovered.
    mHelp->setGeometry(rect().adjusted(8, 8, -8, -48));
    // Raised so the panel stays above the form widgets beneath it.
    mHelp->raise();
    mHelp->show();
    mBConfig->setChecked(true);
}

void TFGenotipagemTransf::resizeEvent(QResizeEvent* event) {
    TFXFrameSession::resizeEvent(event);
    // A hidden panel is fitted the next time ToggleHelp shows it, so only a visible one is resized
    // here.
    if (mHelp->isVisible())
        mHelp->setGeometry(rect().adjusted(8, 8, -8, -48));
}

void TFGenotipagemTransf::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // With help open, the first Escape only hides it, and a second Escape closes the screen.
        Guarded([this] {
            if (mHelp->isVisible())
                ToggleHelp();
            else
                Close(0, false);
        });
        return;
    }
    TFXFrameSession::keyPressEvent(event);
}
