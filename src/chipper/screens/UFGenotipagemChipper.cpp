/*
 * Loads one genotipagem record, lets the user pick an API server, equipment, operation and an
 * optional file, and hands the run to TXGenotipagemChipper. Load reads the record and its plate
 * count through Query, then proposes and reads a server. The work object sees the frame's wait
 * panel through TFrameWaitLines and reports back through OnEnable, OnInconsistent, OnEnd and
 * OnReread. mWork->Record is the state both sides share: the screen writes the server, equipment,
 * operation and file into it from the controls, and the statuses read back come from it. Steps
 * that wait for session replies are queued instead of running inside a session notice or the run's
 * ending.
 */
#include "chipper/screens/UFGenotipagemChipper.h"

#include "chipper/UXGenotipagemChipper.h"
#include "chipper/UXWaitLines.h"
#include "chipper/merge/UXMergeOrderRun.h"
#include "chipper/merge/UXSelectionImport.h"
#include "chipper/screens/UFTAVRIN_LOG.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXCallEdit.h"
#include "frames/UXFrameParams.h"
#include "genotyping/UXProjectChain.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "shell/UFXMain.h"
#include "shell/UXCallTarget.h"
#include "shell/UXShellUser.h"
#include "shell/UXUserRights.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Turns a UTF-8 literal into a QString for the Portuguese captions.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Fields that only show data: read only and skipped by focus.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The frame's wait panel as the chipper work sees it: lines 1 and 2 while the frame waits.
class TFrameWaitLines : public TXWaitLines {
public:
    explicit TFrameWaitLines(TFXFrame& frame) : mFrame(frame) {}
    // With no wait panel, reads give an empty string and writes are dropped.
    std::string GetText(int line) const override { return mFrame.Wait() ? mFrame.Wait()->GetText(line) : ""; }
    void SetText(int line, const std::string& text) override {
        if (mFrame.Wait())
            mFrame.Wait()->SetText(line, text);
    }
    void Refresh() override {
        if (mFrame.Wait())
            mFrame.Wait()->Refresh();
    }

private:
    TFXFrame& mFrame;
};

const char* const kRightsName = "LGENOTIPAGEM";
// The call id that ties the server edit, TServerEntry and CallCreated together.
const char* const kServerCall = "api_servers";

} // namespace

// The one record the server lookup writes into: the edit holds the server's id, the bold label its name.
class TFGenotipagemChipper::TServerEntry : public QObject, public TXCallTarget {
public:
    // Parented to the frame, so Qt deletes it with the frame; the constructor keeps no pointer to
    // it.
    explicit TServerEntry(TFGenotipagemChipper& frame) : QObject(&frame), mFrame(frame) {
        setObjectName(QStringLiteral("DEServer"));
    }

    QObject* CallTargetObject() override { return this; }
    std::string DataEntryName() const override { return "DEServer"; }
    std::string DataEntryId() const override { return kServerCall; }
    bool BindsControl(const QWidget* control) const override { return control == mFrame.mServer; }
    // A single record: it is always current at index 0, and appending succeeds without doing
    // anything.
    bool HasCurrent() const override { return true; }
    int RecordIndex() const override { return 0; }
    void SetRecordIndex(int) override {}
    bool AppendRecord() override { return true; }
    TXVariant GetValue(const std::string& field) const override {
        if (field == "id_api_servers") {
            bool ok = false;
            // An empty or non-numeric edit gives an empty variant instead of an id.
            const qlonglong id = mFrame.mServer->text().trimmed().toLongLong(&ok);
            return ok ? TXVariant::FromInt64(id) : TXVariant();
        }
        if (field == "nome_api_servers")
            return TXVariant::FromString(FromQString(mFrame.mServerName->text()));
        return {};
    }
    void SetValue(const std::string& field, const TXVariant& value) override {
        // An empty or null value clears the control.
        const QString text = value.IsEmptyOrNull() ? QString() : ToQString(value.AsString());
        if (field == "id_api_servers")
            mFrame.mServer->setText(text);
        else if (field == "nome_api_servers")
            mFrame.mServerName->setText(text);
    }
    // The picked server is read and checked as if the user had left the edit; not inside the called
    // list's own closing, since the read waits for its reply.
    void CalledDataLoaded(const std::string&) override {
        QMetaObject::invokeMethod(
            &mFrame, [f = &mFrame] { Guarded([f] { f->ServerExit(); }); }, Qt::QueuedConnection);
    }
    bool PostEdit(bool validate) override {
        // Without validation, or with focus elsewhere, posting succeeds; only with focus on the
        // server edit does ServerExit's check decide.
        return !validate || QApplication::focusWidget() != mFrame.mServer || mFrame.ServerExit();
    }
    void UpdateTabStops() override {}

private:
    TFGenotipagemChipper& mFrame;
};

TFGenotipagemChipper::TFGenotipagemChipper(QWidget* container) : TFXFrameSession(container) {
    setWindowTitle(Q("Chipper"));
    setObjectName(QStringLiteral("FGenotipagemChipper"));
    mWaitLines = std::make_unique<TFrameWaitLines>(*this);
    // mWork holds the session, which is why the destructor resets it first.
    mWork = std::make_unique<TXGenotipagemChipper>(Session());
    mWork->Wait = mWaitLines.get();

    mCscHolder = new QWidget(this);
    mCsc = new TFCulturaSafraConvenioPanel(mCscHolder);
    mProjeto = ReadOnlyEdit(this);
    mSequencia = ReadOnlyEdit(this);
    mTipoColeta = ReadOnlyEdit(this);
    mStatus = ReadOnlyEdit(this);
    mStatus->setObjectName(QStringLiteral("EStatus"));
    mTipoAmostra = new QComboBox(this);
    // The item order is the record's tipo_amostra value: ShowRecord selects index TipoAmostra, so
    // 1 shows "Envelope (PACKAGE)".
    mTipoAmostra->addItems({Q("Amostra Individual"), Q("Envelope (PACKAGE)"), Q("Panela (PAN)")});
    mTipoAmostra->setEnabled(false);
    mTipoAmostra->setFocusPolicy(Qt::NoFocus);
    mServer = new TXCallEdit(this);
    mServer->setObjectName(QStringLiteral("Eid_api_servers"));
    mServer->CallClass = "TFAPI_ServersSel";
    mServer->CallId = kServerCall;
    // Maps the list's id and nome into id_api_servers and nome_api_servers, which
    // TServerEntry::SetValue writes into the edit and the bold label.
    mServer->CallResult = "id_api_servers=id;nome_api_servers=nome";
    new TServerEntry(*this);
    mServerName = new QLabel(this);
    QFont bold = mServerName->font();
    bold.setBold(true);
    mServerName->setFont(bold);
    mInfo = new QComboBox(this);
    mInfo->setObjectName(QStringLiteral("CInfo"));
    // The index of the equipment picks the operation list that InfoChanged loads.
    for (const auto& t : TXGenotipagemChipper::EquipmentTexts())
        mInfo->addItem(ToQString(t));
    mOperacao = new QComboBox(this);
    mOperacao->setObjectName(QStringLiteral("COperacao"));
    mFilePanel = new QWidget(this);
    mBFile = new QPushButton(Q("&Arquivo"), mFilePanel);
    mFile = new QLineEdit(mFilePanel);
    mFile->setReadOnly(true);
    mUseFile = new QCheckBox(Q("&Utilizar Arquivo"), mFilePanel);
    auto* fileRow = new QHBoxLayout(mFilePanel);
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->addWidget(mBFile);
    fileRow->addWidget(mFile, 1);
    fileRow->addWidget(mUseFile);
    mConfirm = new QPushButton(Q("&Transmitir"), this);
    mConfirm->setDefault(true);
    mClose = new QPushButton(Q("&Fechar"), this);

    auto* form = new QFormLayout;
    form->addRow(Q("Código ( Prefixo )"), mProjeto);
    form->addRow(Q("Seq. Inicial da Placa"), mSequencia);
    form->addRow(Q("Tipo de Coleta"), mTipoColeta);
    form->addRow(Q("Amostra "), mTipoAmostra);
    form->addRow(Q("Status"), mStatus);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(mServer);
    serverRow->addSpacing(mServer->ButtonRoom());
    serverRow->addWidget(mServerName, 1);
    form->addRow(Q("Servidor API/REST"), serverRow);
    form->addRow(Q("Equipamento de Automação"), mInfo);
    form->addRow(Q("&Operação"), mOperacao);
    form->addRow(mFilePanel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mConfirm);
    buttons->addWidget(mClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mCscHolder);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The result's notes lie over the screen until Esc.
    mLog = new QPlainTextEdit(this);
    // A child of the frame outside the layouts, so PlaceLog alone gives it its place over the
    // other controls.
    mLog->setObjectName(QStringLiteral("MLog"));
    mLog->setReadOnly(true);
    mLog->hide();

    setTabOrder(mServer, mInfo);
    setTabOrder(mInfo, mOperacao);
    setTabOrder(mOperacao, mBFile);
    setTabOrder(mBFile, mUseFile);
    setTabOrder(mUseFile, mConfirm);
    setTabOrder(mConfirm, mClose);

    connect(mInfo, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { InfoChanged(); }); });
    connect(mOperacao, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { ModeChanged(); }); });
    connect(mUseFile, &QCheckBox::toggled, this, [this] { Guarded([this] { ModeChanged(); }); });
    connect(mBFile, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseFile(); }); });
    connect(mConfirm, &QPushButton::clicked, this, [this] { Guarded([this] { ConfirmClick(); }); });
    connect(mClose, &QPushButton::clicked, this, [this] { Guarded([this] { Close(0, false); }); });

    // The run denies and allows edits through the frame while it works.
    mWork->OnEnable = [this](bool on) {
        if (on)
            AllowEdit();
        else
            DenyEdits();
    };
    mWork->OnInconsistent = [this](const std::string& log) {
        ShowLog(log);
        // Stays disabled until Esc hides the log.
        mConfirm->setEnabled(false);
    };
    mWork->OnEnd = [this](const TXChainResult& r) { RunEnded(r); };
    // not from inside the run's own ending: the reread waits for its reply
    mWork->OnReread = [this] {
        // Queued, so ReadStatuses runs after the run's ending has returned.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { ReadStatuses(); }); }, Qt::QueuedConnection);
    };
    mWork->Import().Wait = mWaitLines.get();
    mWork->Merge().Wait = mWaitLines.get();
    mWork->Import().OnErrorWindow = [this](const std::string& text, int count) { ShowErrors(text, count); };
    // Fills the operations for the first equipment before any record loads.
    InfoChanged();
}

TFGenotipagemChipper::~TFGenotipagemChipper() {
    // the run ends before the session goes
    mWork.reset();
}

bool TFGenotipagemChipper::CanClose() {
    // The screen cannot close while a run is going.
    return !mWork->Running();
}

void TFGenotipagemChipper::SessionReady() {
    // Once loaded, later session notices change nothing.
    if (mLoaded)
        return;
    // not inside the session's own notice: the load waits for its replies
    QMetaObject::invokeMethod(
        this,
        [this] {
            Guarded([this] { Load(); });
            // Runs after Guarded whether Load finished, returned early or threw, so the screen is
            // never left with edits denied.
            AllowEdit();
        },
        Qt::QueuedConnection);
}

void TFGenotipagemChipper::Load() {
    TXChipperRecord& r = mWork->Record;
    r.Id = ParamInt(*this, "id");
    mCsc->ShowCallerProject(*this);
    // The ADM right changes which file controls ModeChanged shows.
    mAdm = UserRights().HasRight(kRightsName, "ADM");
    // 0 when there is no main window or no user.
    mWork->UserId = MainWindow() && MainWindow()->User() ? MainWindow()->User()->Id() : 0;
    TXSQL* rows = Query("genotipagem",
                        "SELECT id, projeto_codigo, sequencia_inicial, tipo_coleta, status, tipo_amostra, "
                        "status_prod, status_merge FROM genotipagem WHERE id=:id",
                        r.Id);
    // On a failed wait or a deleted record mLoaded stays false, so ServerExit and ConfirmClick do
    // nothing.
    if (!rows)
        return;
    if (rows->RecordCount() == 0) {
        Session().FreeSQL("genotipagem");
        ShowError(Utf8ToCp1252("O Cadastro do Projeto foi excluído por outra Sessão."));
        return;
    }
    // Null numeric columns read as 0.
    const auto num = [rows](const char* f) {
        const TXVariant& v = rows->FieldValueAt(0, f);
        return v.IsNull() ? int64_t(0) : v.AsInt64();
    };
    r.ProjetoCodigo = rows->FieldValueAt(0, "projeto_codigo").AsString();
    r.SequenciaInicial = num("sequencia_inicial");
    r.TipoColeta = rows->FieldValueAt(0, "tipo_coleta").AsString();
    r.Status = num("status");
    r.TipoAmostra = num("tipo_amostra");
    r.StatusProd = num("status_prod");
    r.StatusMerge = num("status_merge");
    Session().FreeSQL("genotipagem");

    rows = Query("placa.genotipagem",
                 "SELECT count(1) as placa_gerada FROM genotip_placa WHERE id_genotipagem = :id", r.Id);
    if (!rows)
        return;
    // No row counts as 0 plates.
    r.PlacaGerada = rows->RecordCount() ? rows->FieldValueAt(0, "placa_gerada").AsInt64() : 0;
    Session().FreeSQL("placa.genotipagem");
    ShowRecord();
    ProposeServer();
    // Set before focus goes to the server edit, so leaving that edit from now on runs ServerExit's
    // check.
    mLoaded = true;
    ReadServer();
    ModeChanged();
    mServer->setFocus();
}

// The statuses the selector operations write; the next operation compares them.
void TFGenotipagemChipper::ReadStatuses() {
    TXSQL* rows =
        Query("genotipagem.status", "SELECT status, status_prod, status_merge FROM genotipagem WHERE id=:id",
              mWork->Record.Id);
    if (!rows)
        return;
    // Without a row the previous statuses stay, and the screen still shows them.
    if (rows->RecordCount() > 0) {
        const auto num = [rows](const char* f) {
            const TXVariant& v = rows->FieldValueAt(0, f);
            return v.IsNull() ? int64_t(0) : v.AsInt64();
        };
        mWork->Record.Status = num("status");
        mWork->Record.StatusProd = num("status_prod");
        mWork->Record.StatusMerge = num("status_merge");
    }
    Session().FreeSQL("genotipagem.status");
    ShowRecord();
}

// "Chipper - Log" in its own window, for this project.
void TFGenotipagemChipper::ShowErrors(const std::string& text, int count) {
    // Opened as its own window; if no such frame comes back, nothing is shown.
    auto* log = dynamic_cast<TFTAVRIN_LOG*>(::OpenFrame("TFTAVRIN_LOG", nullptr, nullptr, nullptr, omWindow));
    if (!log)
        return;
    // The log's heading comes from the shown fields and the frame's crop, season and agreement
    // parameters.
    log->ShowProject(
        mWork->Record.ProjetoCodigo, FromQString(mTipoColeta->text()), FromQString(mSequencia->text()),
        FromQString(mTipoAmostra->currentText()), static_cast<int>(ParamInt(*this, "id_cultura")),
        static_cast<int>(ParamInt(*this, "id_safra")), static_cast<int>(ParamInt(*this, "id_convenio")));
    log->SetLog(text);
    log->SetErrorCount(count);
}

void TFGenotipagemChipper::ShowRecord() {
    const TXChipperRecord& r = mWork->Record;
    mProjeto->setText(ToQString(r.ProjetoCodigo));
    mSequencia->setText(QString::number(r.SequenciaInicial));
    // Only "M", "R" and "C" have a caption; any other code shows blank.
    mTipoColeta->setText(r.TipoColeta == "M"   ? Q("Manual")
                         : r.TipoColeta == "R" ? Q("Relacional")
                         : r.TipoColeta == "C" ? Q("Chipper")
                                               : QString());
    mTipoAmostra->setCurrentIndex(static_cast<int>(r.TipoAmostra));
    // For Status 3 and StatusProd 1 the field shows "3 / 1".
    mStatus->setText(QString::number(r.Status) + " / " + QString::number(r.StatusProd));
}

// Sends sql under name (":id" = id when given) and waits for its rows; nullptr when the wait failed. The
// caller frees name.
TXSQL* TFGenotipagemChipper::Query(const std::string& name, const std::string& sql,
                                   std::optional<int64_t> id) {
    TXSQL& q = Session().SQL();
    q.SQLText = sql;
    if (id)
        q.ParamInteger("id", *id);
    Session().Select(name);
    TXSQL* rows = nullptr;
    // rows is filled by WaitFor under the same name the select was sent with.
    return WaitFor(name, 30, &rows) ? rows : nullptr;
}

// The list the server edit calls shows only the active servers.
void TFGenotipagemChipper::CallCreated(TFXFrame* called, const std::string& id) {
    // TFAPI_ServersSel::SessionReady reads this "ativo" value to lock its filter on "Ativo".
    if (called && id == kServerCall)
        called->Params().ValueOf("ativo").SetString("S");
    TFXFrameSession::CallCreated(called, id);
}

// The screen opens on the first active server by name; the lookup changes it.
void TFGenotipagemChipper::ProposeServer() {
    TXSQL* rows =
        Query("api_servers.ativos", "SELECT id, nome FROM api_servers WHERE status = 1 ORDER BY nome");
    if (!rows)
        return;
    // With no active server the edit keeps its text.
    if (rows->RecordCount() > 0)
        mServer->setText(ToQString(rows->FieldValueAt(0, "id").AsString()));
    Session().FreeSQL("api_servers.ativos");
}

// Reads the server of the edit ("Servidor de Comunicação API/REST"); false when it names none.
bool TFGenotipagemChipper::ReadServer() {
    TXChipperRecord& r = mWork->Record;
    bool ok = false;
    // An empty or non-numeric edit becomes id 0, which is still queried.
    r.IdApiServers = mServer->text().trimmed().toLongLong(&ok);
    if (!ok)
        r.IdApiServers = 0;
    TXSQL* rows = Query("api_servers",
                        "SELECT id, nome, endereco, id_api_modelo, prefix_token, sufix_token, status FROM "
                        "api_servers WHERE id = :id",
                        r.IdApiServers);
    // On a failed wait the label keeps its old name.
    if (!rows)
        return false;
    mWork->SetServer(rows);
    Session().FreeSQL("api_servers");
    mServerName->setText(ToQString(r.NomeApiServers));
    // The record's name and status come from SetServer; true when it left a status of zero or
    // more.
    return r.StatusApiServer >= 0;
}

// Leaving the server edit: a server given must be an active one; an empty edit waits for the confirm.
bool TFGenotipagemChipper::ServerExit() {
    // Before the load or during a run, leaving the edit is always allowed.
    if (!mLoaded || mWork->Running())
        return true;
    if (mServer->text().trimmed().isEmpty()) {
        // Resets the record's server to id 0 and the label from the query's result.
        ReadServer();
        return true;
    }
    // Blocks leaving with kNoActiveServer when the server is not found or its status is not 1.
    return CheckValue(mServer, ReadServer() && mWork->Record.StatusApiServer == 1,
                      TXGenotipagemChipper::kNoActiveServer);
}

void TFGenotipagemChipper::InfoChanged() {
    // Keeps clear and addItem from firing ModeChanged for each change; it runs once at the end
    // instead.
    const QSignalBlocker block(mOperacao);
    mOperacao->clear();
    for (const auto& t : TXGenotipagemChipper::OperationTexts(mInfo->currentIndex()))
        mOperacao->addItem(ToQString(t));
    mOperacao->setCurrentIndex(0);
    ModeChanged();
}

void TFGenotipagemChipper::ModeChanged() {
    TXChipperRecord& r = mWork->Record;
    // An empty combo (-1) counts as index 0.
    const int info = mInfo->currentIndex() < 0 ? 0 : mInfo->currentIndex();
    const int op = TXGenotipagemChipper::OperationCode(
        info, mOperacao->currentIndex() < 0 ? 0 : mOperacao->currentIndex());
    // Compared with the work's operation before Info and Operacao of the record change below.
    if (op != mWork->Operation()) {
        // a file chosen for one operation is no answer for another
        r.DBFile.clear();
        mFile->clear();
    }
    r.Info = info;
    r.Operacao = mOperacao->currentIndex() < 0 ? 0 : mOperacao->currentIndex();
    mFilePanel->setVisible(TXGenotipagemChipper::FilePanelVisible(op, mAdm));
    mUseFile->setVisible(TXGenotipagemChipper::FileCheckVisible(op, mAdm));
    // A hidden check box keeps its state but does not count: file mode needs it visible and
    // checked.
    mWork->FileMode = TXGenotipagemChipper::FileCheckVisible(op, mAdm) && mUseFile->isChecked();
    mConfirm->setText(ToQString(TXGenotipagemChipper::ConfirmCaption(op, mWork->FileMode)));
}

void TFGenotipagemChipper::ChooseFile() {
    const int op = mWork->Operation();
    const bool save = TXGenotipagemChipper::SavesFile(op);
    const std::string filter = TXGenotipagemChipper::FileFilter(op);
    const std::string proposed = mWork->ProposedFileName(op, QDateTime::currentDateTime());
    // A saved file starts from a proposed name with the current time; an opened one starts from
    // the current file.
    const std::string chosen = save ? SaveFileDialog("Arquivo", filter, proposed)
                                    : OpenFileDialog("Arquivo", filter, mWork->Record.DBFile);
    const std::string name = TXGenotipagemChipper::ChosenFileName(op, chosen);
    // An empty name leaves the current file as it is.
    if (name.empty())
        return;
    // Only a file being opened must already exist.
    if (!save && !QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(name)))) {
        ShowError(Utf8ToCp1252("Arquivo informado não encontrado.\r\n[") + name + "]");
        return;
    }
    mWork->Record.DBFile = name;
    // shown in upper case; kept as the path it is
    mFile->setText(QFile::decodeName(QByteArray::fromStdString(name)).toUpper());
}

void TFGenotipagemChipper::ConfirmClick() {
    if (!mLoaded || mWork->Running())
        return;
    // The previous run's notes go before a new run.
    mLog->hide();
    // Brings the record in line with the controls before the run reads it.
    ModeChanged();
    // the checks and questions run before the chain takes over: the screen waits under the panel meanwhile
    DenyEdits();
    struct TAllow {
        TFGenotipagemChipper* f;
        // AllowEdit runs as ConfirmClick leaves, even if Run throws.
        ~TAllow() { f->AllowEdit(); }
    } allow{this};
    // Read again even when the edit is empty; the run decides what an absent server means.
    ReadServer();
    mWork->Run();
}

void TFGenotipagemChipper::RunEnded(const TXChainResult& r) {
    ShowRecord();
    if (r.End == ceSuccess && !mWork->LogText.empty())
        ShowLog(mWork->LogText);
    if (r.End == ceStatusChanged || r.End == ceDeleted) {
        // not from inside the run's own ending
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { Close(0, true); }); }, Qt::QueuedConnection);
    }
}

void TFGenotipagemChipper::ShowLog(const std::string& text) {
    mLog->setPlainText(ToQString(text));
    // Placed before it shows, then raised over the other children.
    PlaceLog();
    mLog->raise();
    mLog->show();
}

// From the top left of the crop panel to the right edge of "Fechar", 10 points above it.
void TFGenotipagemChipper::PlaceLog() {
    const QPoint topLeft = mCscHolder->geometry().topLeft();
    const QRect close = mClose->geometry();
    // For the crop panel at (10, 10) and "Fechar" with top 400 and right edge 500, the log spans
    // (10, 10) to (500, 390).
    mLog->setGeometry(QRect(topLeft, QPoint(close.right(), close.top() - 10)));
}

void TFGenotipagemChipper::resizeEvent(QResizeEvent* event) {
    TFXFrameSession::resizeEvent(event);
    // A hidden log is placed again only when it next shows.
    if (mLog->isVisible())
        PlaceLog();
}

void TFGenotipagemChipper::keyPressEvent(QKeyEvent* event) {
    // Only Esc without modifiers; every other key goes to the base.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Guarded([this] {
            if (mLog->isVisible()) {
                mLog->hide();
                // Esc on a shown log hides it and enables "Transmitir" again; otherwise it closes
                // the screen.
                mConfirm->setEnabled(true);
            } else {
                Close(0, false);
            }
        });
        return;
    }
    TFXFrameSession::keyPressEvent(event);
}
