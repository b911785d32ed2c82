/*
 * Screen that sends one lot of a genotyping project out to an .mdb field file, or takes the filled
 * file back in, through TXGenotipagemPlantioColeta. Once the session is ready, Load reads the
 * project row and its lots into the read-only fields and the lot list. ConfirmClick then hands the
 * data kind, lot, operation and file name to the work object's Run. The work object reports back
 * through the callbacks set in the constructor: they lock or free the screen, feed the wait panel
 * and the progress label, and pass the final status on to status_out. Confirming needs a completed
 * Load with at least one lot, and no run may already be going.
 */
#include "exchange/UFGenotipagemPlantioColeta.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXFrameParams.h"
#include "genotyping/UXGenotipagemPlantioColeta.h"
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

// Builds captions from UTF-8 literals so the accented texts below come out as written.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The single filter used by both the open dialog and the save dialog in ChooseFile.
const char* const kFilter = "Arquivo MS Access (*.mdb)|*.mdb";

// Display-only fields are read-only and take no focus, so tabbing passes over them.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

TFGenotipagemPlantioColeta::TFGenotipagemPlantioColeta(QWidget* container) : TFXFrameSession(container) {
    setWindowTitle(Q("Transferência "));
    setObjectName(QStringLiteral("FGenotipagemPlantioColeta"));
    // The work object shares the frame's session; the callbacks at the end of the constructor are
    // attached to it.
    mWork = std::make_unique<TXGenotipagemPlantioColeta>(Session());

    auto* cscHolder = new QWidget(this);
    mCsc = new TFCulturaSafraConvenioPanel(cscHolder);
    mProjeto = ReadOnlyEdit(this);
    mSequencia = ReadOnlyEdit(this);
    mInfo = new QComboBox(this);
    mInfo->addItems({Q("Plantio"), Q("Coleta")});
    mOperacao = new QComboBox(this);
    mOperacao->addItems({Q("Importar"), Q("Exportar")});
    mLote = new QComboBox(this);
    // Load enables it only when there are two or more lots; with exactly one lot it stays
    // disabled, and that lot is the one used.
    mLote->setEnabled(false);
    mFile = ReadOnlyEdit(this);
    mBFile = new QPushButton(Q("Banco de Dados MS &Access"), this);
    mProgress = new QLabel(this);
    mProgress->setObjectName(QStringLiteral("LProgress"));
    mConfirm = new QPushButton(Q("&Gravar"), this);
    mConfirm->setDefault(true);
    // Stays disabled until Load has listed at least one lot.
    mConfirm->setEnabled(false);
    mClose = new QPushButton(Q("&Fechar"), this);

    auto* form = new QFormLayout;
    form->addRow(Q("Código ( Prefixo )"), mProjeto);
    form->addRow(Q("Seq. Inicial da Placa"), mSequencia);
    form->addRow(Q("&Dados a Transferir"), mInfo);
    form->addRow(Q("&Operação"), mOperacao);
    form->addRow(Q("&Lote"), mLote);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(mFile, 1);
    fileRow->addWidget(mBFile);
    form->addRow(Q("Arquivo"), fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mConfirm);
    buttons->addWidget(mClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cscHolder);
    layout->addLayout(form);
    layout->addWidget(mProgress);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The chain covers only the controls that take input; the read-only fields have no focus and
    // are left out.
    setTabOrder(mInfo, mOperacao);
    setTabOrder(mOperacao, mLote);
    setTabOrder(mLote, mBFile);
    setTabOrder(mBFile, mConfirm);
    setTabOrder(mConfirm, mClose);

    // Changing the operation resets the chosen file, while changing the data kind only clears the
    // last progress line.
    connect(mOperacao, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OperationChanged(); }); });
    connect(mInfo, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { mProgress->clear(); }); });
    connect(mBFile, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseFile(); }); });
    connect(mConfirm, &QPushButton::clicked, this, [this] { Guarded([this] { ConfirmClick(); }); });
    connect(mClose, &QPushButton::clicked, this, [this] { Guarded([this] { Close(0, false); }); });

    // The work object locks the screen while it needs exclusive use of it and frees it again
    // afterwards.
    mWork->OnEnable = [this](bool on) {
        if (on)
            AllowEdit();
        else
            DenyEdits();
    };
    mWork->OnWait = [this](const std::string& stage) {
        if (Wait() && !stage.empty())
            Wait()->SetText(1, stage);
    };
    mWork->OnProgress = [this](const std::string& line) {
        mProgress->setText(ToQString(line));
        if (Wait())
            Wait()->SetText(2, line);
    };
    mWork->OnEnd = [this](const TXChainResult& r) { RunEnded(r); };
}

TFGenotipagemPlantioColeta::~TFGenotipagemPlantioColeta() {
    // the run and its field file end before the session goes
    mWork.reset();
}

// Refuses to close while a run is going, so the run and its field file are never cut off midway.
bool TFGenotipagemPlantioColeta::CanClose() {
    return !mWork->Running();
}

// mLoaded is set only when Load gets as far as listing the lots, so a Load that stopped early is
// tried again on the next ready notice.
void TFGenotipagemPlantioColeta::SessionReady() {
    if (mLoaded)
        return;
    // not inside the session's own notice: the load waits for its replies
    QMetaObject::invokeMethod(
        this,
        [this] {
            Guarded([this] { Load(); });
            // The screen is freed even when Load returned early, so the user can still close it.
            AllowEdit();
            // once the screen takes input again
            if (mConfirm->isEnabled())
                mInfo->setFocus();
        },
        Qt::QueuedConnection);
}

void TFGenotipagemPlantioColeta::Load() {
    const int64_t id = ParamInt(*this, "id");
    mCsc->ShowCallerProject(*this);
    TXSQL& q = Session().SQL();
    q.SQLText =
        "SELECT id, projeto_codigo, sequencia_inicial, status, 0 as info, 0 as operacao, NULL as dbfile, "
        "null as nome_lote, 0 as last_ncc FROM genotipagem WHERE id=:id";
    q.ParamInteger("id", id);
    Session().Select("pc.load");
    TXSQL* rows = nullptr;
    // A failed or empty reply leaves mLoaded false and the confirm button disabled.
    if (!WaitFor("pc.load", 30, &rows) || !rows)
        return;
    if (rows->RecordCount() == 0) {
        Session().FreeSQL("pc.load");
        ShowError(Utf8ToCp1252("O Cadastro do Projeto foi excluído por outra Sessão."));
        return;
    }
    TXCampoProject& p = mWork->Project;
    p.Id = id;
    p.Status = rows->FieldValueAt(0, "status").AsInt64();
    // The culture and agreement ids come from the frame's parameters, not from the query.
    p.IdCultura = ParamInt(*this, "id_cultura");
    p.IdConvenio = ParamInt(*this, "id_convenio");
    mProjeto->setText(ToQString(rows->FieldValueAt(0, "projeto_codigo").AsString()));
    mSequencia->setText(ToQString(rows->FieldValueAt(0, "sequencia_inicial").AsString()));
    Session().FreeSQL("pc.load");
    // StatusOut starts at the loaded status, so status_out repeats that status if no run changes
    // it.
    mWork->StatusOut = p.Status;

    TXSQL& l = Session().SQL();
    l.SQLText = "SELECT id_lote, nome FROM lote_plantio WHERE id_genotipagem=:id ORDER BY nome";
    l.ParamInteger("id", id);
    Session().Select("gen.lote");
    if (!WaitFor("gen.lote", 30, &rows) || !rows)
        return;
    mLote->clear();
    // Each lot's id is kept as its item data; ConfirmClick reads it back from the current item.
    for (int i = 0; i < rows->RecordCount(); ++i)
        mLote->addItem(ToQString(rows->FieldValueAt(i, "nome").AsString()),
                       QVariant::fromValue<qlonglong>(rows->FieldValueAt(i, "id_lote").AsInt64()));
    Session().FreeSQL("gen.lote");
    // Set even when no lots are found, so a later ready notice does not reload and the warning
    // below shows only once.
    mLoaded = true;
    mLote->setEnabled(mLote->count() > 1);
    if (mLote->count() == 0) {
        mConfirm->setEnabled(false);
        ShowWarning(Utf8ToCp1252("Não há Lotes cadastrados para gerar o plantio/coleta."));
        return;
    }
    mLote->setCurrentIndex(0);
    mConfirm->setEnabled(true);
}

void TFGenotipagemPlantioColeta::OperationChanged() {
    mConfirm->setText(mOperacao->currentIndex() == coExportar ? Q("&Exportar") : Q("&Importar"));
    // a file chosen for one kind of dialog is no answer for the other
    mFileName.clear();
    mFile->clear();
}

void TFGenotipagemPlantioColeta::ChooseFile() {
    // Import opens an existing file, export asks for a new one.
    const bool open = mOperacao->currentIndex() == coImportar;
    const std::string title = "Banco de Dados MS Access";
    const std::string chosen =
        open ? OpenFileDialog(title, kFilter, mFileName) : SaveFileDialog(title, kFilter, mFileName);
    if (chosen.empty())
        return;
    const std::string name = open ? UserExistingFileName(chosen) : UserNewFileName(chosen, ".MDB");
    // the name stays in the field either way; the confirm button checks again
    mFileName = name;
    mFile->setText(QFile::decodeName(QByteArray::fromStdString(name)));
    // The error_code overload keeps a failed check from throwing; such a name counts as not
    // existing.
    std::error_code ec;
    const bool exists = std::filesystem::exists(name, ec);
    if (open && !exists)
        ShowWarning(Utf8ToCp1252("Arquivo informado não encontrado.\r\n[") + Utf8ToCp1252(name) + "]");
    else if (!open && exists)
        ShowWarning(Utf8ToCp1252("Nome de arquivo informado já existe.\r\n[") + Utf8ToCp1252(name) + "]");
}

void TFGenotipagemPlantioColeta::ConfirmClick() {
    // A confirm that arrives before the load, during a run, or with no lot to send does nothing.
    if (!mLoaded || mWork->Running() || mLote->count() == 0)
        return;
    mWork->Info = mInfo->currentIndex();
    mWork->IdLote = mLote->currentData().toLongLong();
    mProgress->clear();
    // the checks of the file run before the chain takes over: the screen waits under the panel meanwhile
    DenyEdits();
    // The guard frees the screen once Run returns or throws, whatever point the run ends at.
    struct TAllow {
        TFGenotipagemPlantioColeta* f;
        ~TAllow() { f->AllowEdit(); }
    } allow{this};
    mWork->Run(mOperacao->currentIndex(), mFileName);
}

// Hands the status left by the run back to the caller through the status_out parameter.
void TFGenotipagemPlantioColeta::RunEnded(const TXChainResult&) {
    Params().ValueOf("status_out").SetVariant(TXVariant::FromInt64(mWork->StatusOut));
}

void TFGenotipagemPlantioColeta::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes; with modifiers it goes to the base class like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Guarded([this] { Close(0, false); });
        return;
    }
    TFXFrameSession::keyPressEvent(event);
}
