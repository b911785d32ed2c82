/*
 * Runs the genotyping reports screen. SessionReady selects the project's planting lots, and only
 * when that answer arrives is the project row selected, so the two loads run one after the other
 * under kLots and kProject. After the project answer, or after an error in either load,
 * FirstLoadDone enables editing once. The group and report lists come from TXGenotipagemRelTable,
 * filtered by Chipper(). Generate hands the chosen report, the project id and code, an optional
 * lot and the file name to mRel, whose OnEnable and OnWait callbacks lock the screen and feed the
 * wait window.
 */
#include "genotyping/reports/UFGenotipagemRel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/UXTipoColeta.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "shell/UXFrameControl.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The ids of the two loading selects, by which SessionSelect and SessionSQLError tell their
// answers apart.
const char* const kLots = "rel.lotes";
const char* const kProject = "rel.genotipagem";

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// An empty or null value reads as 0 here and as an empty string in Text.
int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// A display-only field: it is read-only and NoFocus, so Tab skips it.
QLineEdit* ReadOnly(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setMaximumWidth(240);
    return e;
}

QComboBox* List(const char* name) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumContentsLength(34);
    return c;
}

} // namespace

TFGenotipagemRel::TFGenotipagemRel(QWidget* container) : TFXFrameSession(container), mRel(Session()) {
    setObjectName(QStringLiteral("FGenotipagemRel"));
    auto* control = new TXFrameControl(this);
    control->FrameCaption = Q("Relatórios");

    auto* cscHolder = new QWidget;
    cscHolder->setMinimumHeight(72);
    // The panel lives in a holder with a minimum height, and the layout takes the holder.
    mCsc = new TFCulturaSafraConvenioPanel(cscHolder);

    auto* project = new QGroupBox(Q("Projeto"));
    auto* pform = new QFormLayout(project);
    ECodigo = ReadOnly("ECodigo");
    ETipoColeta = ReadOnly("ETipoColeta");
    ESequencia = ReadOnly("ESequencia");
    ETotalPlaca = ReadOnly("ETotalPlaca");
    pform->addRow(Q("Código ( Prefixo )"), ECodigo);
    pform->addRow(Q("Tipo de Coleta"), ETipoColeta);
    pform->addRow(Q("Seq. Inicial da Placa"), ESequencia);
    pform->addRow(Q("Total de Placa"), ETotalPlaca);

    EArquivo = new QLineEdit;
    EArquivo->setObjectName(QStringLiteral("EArquivo"));
    BArquivo = new QPushButton(Q("..."));
    BArquivo->setMaximumWidth(32);
    BArquivo->setObjectName(QStringLiteral("BArquivo"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EArquivo, 1);
    fileRow->addWidget(BArquivo);
    CBGrupo = List("CBGrupo");
    for (const std::string& g : TXGenotipagemRelTable::Groups())
        CBGrupo->addItem(ToQString(g));
    CBRelatorio = List("CBRelatorio");
    CBLote = List("CBLote");
    auto* form = new QFormLayout;
    auto* fileLabel = new QLabel(Q("&Arquivo"));
    fileLabel->setBuddy(EArquivo);
    form->addRow(fileLabel, fileRow);
    form->addRow(Q("Gr&upo"), CBGrupo);
    form->addRow(Q("&Relatório"), CBRelatorio);
    form->addRow(Q("&Lote de Plantio"), CBLote);

    BGerar = new QPushButton(Q("&Gerar"));
    BGerar->setObjectName(QStringLiteral("BGerar"));
    BGerar->setDefault(true);
    BFechar = new QPushButton(Q("&Fechar"));
    BFechar->setObjectName(QStringLiteral("BFechar"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BGerar);
    buttons->addWidget(BFechar);

    // The controls keep a readable width on wide screens.
    auto* body = new QWidget;
    body->setMaximumWidth(760);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cscHolder);
    column->addWidget(project);
    column->addLayout(form);
    column->addStretch(1);
    column->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(body, 1);
    layout->addStretch(0);
    setTabOrder(EArquivo, BArquivo);
    setTabOrder(BArquivo, CBGrupo);
    setTabOrder(CBGrupo, CBRelatorio);
    setTabOrder(CBRelatorio, CBLote);
    setTabOrder(CBLote, BGerar);
    setTabOrder(BGerar, BFechar);
    control->FirstControl = EArquivo;

    connect(BArquivo, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseFile(); }); });
    connect(CBGrupo, &QComboBox::currentIndexChanged, this,
            [this](int i) { Guarded([this, i] { GroupChanged(i); }); });
    connect(BGerar, &QPushButton::clicked, this, [this] { Guarded([this] { Generate(); }); });
    connect(BFechar, &QPushButton::clicked, this, [this] { Guarded([this] { Close(0, false); }); });

    mRel.ProgressStep = 1000;
    mRel.OnEnable = [this](bool enabled) {
        if (enabled)
            AllowEdit();
        else
            DenyEdits();
    };
    mRel.OnWait = [this](int line, const std::string& text) { SetWait(line + 1, text); };
    resize(620, 440);
}

TFGenotipagemRel::~TFGenotipagemRel() {
    // Both callbacks capture this, so they are cleared before the screen is torn down.
    mRel.OnEnable = nullptr;
    mRel.OnWait = nullptr;
}

bool TFGenotipagemRel::CanClose() {
    // The screen cannot close while a report is running.
    return !mRel.Running();
}

void TFGenotipagemRel::SetWait(int line, const std::string& text) {
    if (TXWait* w = Wait()) {
        w->SetText(line, text);
        w->Refresh();
    }
}

// ---- opening: the lots, then the project

void TFGenotipagemRel::SessionReady() {
    // mRequested keeps the loading from starting a second time.
    if (mRequested)
        return;
    mRequested = true;
    // A missing or null id parameter becomes 0.
    mId = Int(Params().ValueOf("id").AsVariant());
    mCsc->ShowCallerProject(*this);
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = "SELECT lp.nome as nome_lote, lp.id_lote  FROM lote_plantio lp WHERE (lp.id_genotipagem = "
                  ":id_genotipagem) ORDER BY lp.nome";
    sql.ParamInteger("id_genotipagem", mId);
    Session().Select(kLots);
}

void TFGenotipagemRel::LoadProject() {
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = "SELECT id, projeto_codigo, sequencia_inicial, tipo_coleta, status, NULL as expofile , "
                  "total_placa, id_gabarito FROM genotipagem WHERE id=:id";
    sql.ParamInteger("id", mId);
    Session().Select(kProject);
}

void TFGenotipagemRel::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXFrameSession::SessionSelect(id, sql);
    if (id == kLots) {
        Guarded([&] {
            CBLote->clear();
            CBLote->addItem(Q("Todos"));
            for (int i = 0; i < sql.RecordCount(); ++i)
                CBLote->addItem(ToQString(Text(sql.FieldValueAt(i, "nome_lote"))),
                                QVariant::fromValue<qlonglong>(Int(sql.FieldValueAt(i, "id_lote"))));
            CBLote->setCurrentIndex(0);
        });
        // The lots' SQL is freed before the project select is sent, which chains the second load
        // after the first.
        Session().FreeSQL(id);
        LoadProject();
    } else if (id == kProject) {
        Guarded([&] {
            // With no project row, the fields stay as they were, but the lists are still filled
            // and editing is still enabled.
            if (sql.RecordCount() > 0) {
                mCodigo = Text(sql.FieldValueAt(0, "projeto_codigo"));
                mTipoColeta = Text(sql.FieldValueAt(0, "tipo_coleta"));
                ECodigo->setText(ToQString(mCodigo));
                ETipoColeta->setText(ToQString(TipoColetaCaption(mTipoColeta)));
                ESequencia->setText(ToQString(Text(sql.FieldValueAt(0, "sequencia_inicial"))));
                ETotalPlaca->setText(ToQString(Text(sql.FieldValueAt(0, "total_placa"))));
            }
            // The lot choice applies only to a project that is not a chipper one; Generate checks
            // isEnabled to decide.
            CBLote->setEnabled(!Chipper());
            // Signals are blocked so that resetting the group does not run GroupChanged; mGroup
            // and FillReports are set here instead.
            const QSignalBlocker block(CBGrupo);
            CBGrupo->setCurrentIndex(0);
            mGroup = 0;
            FillReports();
        });
        Session().FreeSQL(id);
        FirstLoadDone();
    }
}

void TFGenotipagemRel::SessionSQLError(const std::string& id, const std::string& error) {
    TFXFrameSession::SessionSQLError(id, error);
    // Other ids are left to the base class. An error in either load still ends the first load, so
    // the screen becomes editable.
    if (id != kLots && id != kProject)
        return;
    Session().FreeSQL(id);
    ShowError(error);
    FirstLoadDone();
}

void TFGenotipagemRel::FirstLoadDone() {
    // Runs only once, whichever answer comes first.
    if (mLoaded)
        return;
    mLoaded = true;
    AllowEdit();
}

// ---- the lists

void TFGenotipagemRel::GroupChanged(int index) {
    // Combo indexes start at 0 and groups at 1, so index i is group i + 1. The chipper group is
    // refused for a project that is not a chipper one, and the combo returns, without signals, to
    // mGroup, the last accepted index.
    if (index + 1 == TXGenotipagemRelTable::kChipperGroup && !Chipper()) {
        ShowError(TXGenotipagemRelTable::kNotChipper);
        const QSignalBlocker block(CBGrupo);
        CBGrupo->setCurrentIndex(mGroup);
        return;
    }
    mGroup = index;
    FillReports();
}

void TFGenotipagemRel::FillReports() {
    CBRelatorio->clear();
    // ChosenReport builds the list the same way, so the combo index matches an entry of that list.
    for (const TXRelReport* r : TXGenotipagemRelTable::Reports(CBGrupo->currentIndex() + 1, Chipper()))
        CBRelatorio->addItem(ToQString(r->Caption));
    CBRelatorio->setCurrentIndex(CBRelatorio->count() > 0 ? 0 : -1);
}

const TXRelReport* TFGenotipagemRel::ChosenReport() const {
    const std::vector<const TXRelReport*> reports =
        TXGenotipagemRelTable::Reports(CBGrupo->currentIndex() + 1, Chipper());
    const int i = CBRelatorio->currentIndex();
    // An index of -1 or past the end gives null, and Generate then does nothing.
    return i >= 0 && i < static_cast<int>(reports.size()) ? reports[static_cast<size_t>(i)] : nullptr;
}

// ---- the file and "Gerar"

void TFGenotipagemRel::ChooseFile() {
    const std::string chosen =
        Dialogs().SaveFileName("", "Arquivo CSV (*.csv)|*.csv", FromQString(EArquivo->text()));
    // A cancelled dialog keeps the field as it was; otherwise the name goes through
    // UserNewFileName with ".CSV".
    if (!chosen.empty())
        EArquivo->setText(ToQString(UserNewFileName(chosen, ".CSV")));
}

void TFGenotipagemRel::Generate() {
    // Ignored before the first load completes and while a report runs.
    if (!mLoaded || mRel.Running())
        return;
    const TXRelReport* report = ChosenReport();
    if (!report)
        return;
    std::string name = Trim(FromQString(EArquivo->text()));
    // An empty name is passed on as it is, while a typed name is normalised and written back so
    // the field shows the file used.
    if (!name.empty()) {
        name = UserNewFileName(name, ".CSV");
        EArquivo->setText(ToQString(name));
    }
    std::optional<int64_t> lot;
    if (CBLote->isEnabled() && CBLote->currentIndex() > 0)
        lot = CBLote->currentData().toLongLong();
    // When mRel.Generate returns false and no file was named, the cursor goes to the file field.
    if (!mRel.Generate(*report, mId, mCodigo, lot, name) && name.empty())
        EArquivo->setFocus();
}
