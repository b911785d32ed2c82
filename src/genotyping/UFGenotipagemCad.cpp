/*
 * Registration screen of a genotyping project. It builds the project, control-well and notes tabs
 * and binds them to three data entries: the project record, its genes and its control wells.
 * Loading either starts a new record from the screen's parameters or selects the project, genes,
 * plate count and stored controls, with replies handled in SessionSelect. Leaving an edit runs the
 * EditExit checks, many of them on the State snapshot. Confirm first runs a TXProjectChain of
 * status and duplicate-code queries, and only its last step calls the base Confirm, with
 * mChecksPassed set.
 */
#include "genotyping/UFGenotipagemCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UNumberEdit.h"
#include "frames/UXCallEdit.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXDateEdit.h"
#include "frames/UXEditWidth.h"
#include "frames/UXGridDE.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/UXTipoColeta.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXFrameControl.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <set>

namespace {

// Captions in this file are written as UTF-8 literals and turned into QString here.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Query 1 with left joins: a project whose reference went missing still opens (the names stay empty).
const char* const kSQLProject =
    "SELECT genotipagem.*, finalidade.nome AS nome_finalidade, tipo_amostra.nome AS nome_tipo_amostra, "
    "tipo_teste.nome AS nome_tipo_teste, gabarito.nome AS nome_gabarito, codlocal.nome AS nome_codlocal, "
    "0 AS placa_gerada, genotipagem.id_gabarito AS id_gabarito_last "
    "FROM genotipagem "
    "LEFT OUTER JOIN finalidade ON (finalidade.id = genotipagem.id_finalidade) "
    "LEFT OUTER JOIN tipo_amostra ON (tipo_amostra.id = genotipagem.id_tipo_amostra) "
    "LEFT OUTER JOIN tipo_teste ON (tipo_teste.id = genotipagem.id_tipo_teste) "
    "LEFT OUTER JOIN gabarito ON (gabarito.id = genotipagem.id_gabarito) "
    "LEFT OUTER JOIN codlocal ON (codlocal.id = genotipagem.id_codlocal) "
    "WHERE genotipagem.id=:id";
// An inner join, so a genotipagemgene row whose gene is gone from the gene table is not listed.
const char* const kSQLGenes =
    "SELECT genotipagemgene.id_genotipagem, genotipagemgene.id_gene, gene.codigo_lab, "
    "gene.nome as nome FROM genotipagemgene, gene "
    "WHERE genotipagemgene.id_genotipagem=:id AND gene.id=genotipagemgene.id_gene";
// The registration words its busy message apart from the other screens that hold the project.
const char* const kInUse =
    "Outra conex\xe3o acessando o Projeto da Genotipagem.\r\nAguarde alguns segundos e "
    "tente a atualiza\xe7\xe3o novamente.";
// The count is read into mPlacaGerada and used by the total-of-plates check.
const char* const kSQLPlacas = "SELECT count(1) AS placa_gerada FROM genotip_placa WHERE id_genotipagem=:id";
// Stored wells are joined to the template item of the same well. The inner join to gabarito_item
// keeps only wells the current template has, and the left join to controle leaves nome_controle
// empty for free-named controls.
const char* const kSQLControls =
    "SELECT gc.id_controle, gc.id_genotipagem, gc.nome_livre, gc.poco , ctl.nome as nome_controle, "
    "gi.info_controle, g.id_cultura FROM ((   genotipagem g      INNER JOIN genotipagem_controle gc ON (g.id "
    "= gc.id_genotipagem))      LEFT OUTER JOIN controle ctl ON (gc.id_controle = ctl.id))     INNER JOIN "
    "gabarito_item gi ON ((g.id_gabarito = gi.id_gabarito) AND (gc.poco = gi.poco)) WHERE g.id = :id";
// Run as the first save step, to set the stored status against the status seen at load.
const char* const kSQLStatus = "SELECT genotipagem.id, genotipagem.status, genotipagem.tipo_coleta   FROM "
                               "genotipagem  WHERE (genotipagem.id = :id) ";
// Run from BeforeCommit on inserts only, so a new project starts with all three status columns at
// 0.
const char* const kSQLUpdStatus = "UPDATE GENOTIPAGEM SET STATUS = :status, STATUS_PROD =:status_prod, "
                                  "STATUS_MERGE = :status_merge WHERE ID = :id";

// Null or empty variants give an empty string.
std::string AsText(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// std::nullopt keeps a missing value apart from 0; each caller picks its own default with
// value_or.
std::optional<int64_t> AsInt(const TXVariant& v) {
    if (v.IsEmptyOrNull())
        return std::nullopt;
    return v.AsInt64();
}

// The lookups: field, picker, name field, table, caption.
struct TLookup {
    const char* Field;
    const char* Class;
    const char* NameField;
    const char* Table;
    const char* Caption;
};
// Build, Lookup and EditExit find rows here by Field; Build and Lookup dereference the result, so
// every lookup field they use must appear here.
const TLookup kLookups[] = {
    {"id_finalidade", "TFFinalidadeSel", "nome_finalidade", "finalidade", "Finalidade da Genotipagem"},
    {"id_tipo_teste", "TFTipo_TesteSel", "nome_tipo_teste", "tipo_teste", "Tipo de Teste"},
    {"id_tipo_amostra", "TFTipo_AmostraSel", "nome_tipo_amostra", "tipo_amostra", "Tipo de Amostra"},
    {"id_codlocal", "TFLocalPlantioSel", "nome_codlocal", "codlocal", "Local de Coleta"},
    {"id_gabarito", "TFModGabaritoSel", "nome_gabarito", "gabarito", "Modelo de Gabarito"},
};

// Exact name match; nullptr for fields without a lookup, which is how EditExit decides whether to
// take the lookup branch.
const TLookup* FindLookup(const std::string& field) {
    for (const TLookup& l : kLookups)
        if (field == l.Field)
            return &l;
    return nullptr;
}

} // namespace

TFGenotipagemCad::TFGenotipagemCad(QWidget* container) : TFXCad(container) {
    CadControl->FrameCaption = Q("Genotipagem");
    setObjectName(QStringLiteral("FGenotipagemCad"));
    // Three record sets: the project, and its genes and control wells linked through
    // ID_GENOTIPAGEM = ID. The /nosave fields are the joined names and computed columns that the
    // select queries add.
    DS->Script = {
        "ID genotipagem TABLE GENOTIPAGEM (ID sftInteger /key, ID_CULTURA sftInteger, ID_CONVENIO "
        "sftInteger, "
        "ID_SAFRA sftInteger, ID_FINALIDADE sftInteger, ID_TIPO_TESTE sftInteger, ID_TIPO_AMOSTRA "
        "sftInteger, "
        "ID_GABARITO sftInteger, ID_CODLOCAL sftInteger, PROJETO_CODIGO sftString, SEQUENCIA_INICIAL "
        "sftFloat, "
        "TIPO_COLETA sftString, TOTAL_PLACA sftInteger, PESQUISADOR_RESPONSAVEL sftString, "
        "RESPONSAVEL_COLETA sftString, DATA_ENVIO sftDateTime, DATA_RESULTADO sftDateTime, "
        "DIGITO_PLACA sftInteger, TIPO_AMOSTRA sftInteger, OBS sftBlob, LOG_PESSOA sftInteger, "
        "LOG_DATA sftString, NOME_FINALIDADE sftString /nosave, NOME_TIPO_TESTE sftString /nosave, "
        "NOME_TIPO_AMOSTRA sftString /nosave, NOME_GABARITO sftString /nosave, NOME_CODLOCAL sftString "
        "/nosave, STATUS sftInteger /nosave, STATUS_PROD sftInteger /nosave, STATUS_MERGE sftInteger "
        "/nosave, "
        "PLACA_GERADA sftInteger /nosave, ID_GABARITO_LAST sftInteger /nosave);",
        "ID genotipagemgene TABLE GENOTIPAGEMGENE = genotipagem (ID_GENOTIPAGEM = ID sftInteger /key, "
        "ID_GENE sftInteger /key, CODIGO_LAB sftString /nosave, NOME sftString /nosave);",
        "ID genotipagem_controle TABLE GENOTIPAGEM_CONTROLE = genotipagem (ID_GENOTIPAGEM = ID sftInteger "
        "/key, POCO sftString /key, ID_CONTROLE sftInteger, NOME_LIVRE sftString, NOME_CONTROLE sftString "
        "/nosave, ID_CULTURA sftInteger /nosave, INFO_CONTROLE sftString /nosave);"};
    DE->SetId("genotipagem");
    // The gene and control entries are created before Build, which gives them their edit lists and
    // grids.
    mGene = NewDataEntry("DEGene", "genotipagemgene", DE);
    mCtl = NewDataEntry("DEControle", "genotipagem_controle", DE);
    Build();

    DE->OnEditEnter = [this](TXDataEntry&, QWidget* e, bool& can) { EditEnter(e, can); };
    // An exception from any check marks the edit invalid and shows its message, so it does not
    // escape into the data entry's event.
    DE->OnEditExit = [this](TXDataEntry&, QWidget* e, bool& valid) {
        try {
            EditExit(e, valid);
        } catch (const std::exception& ex) {
            valid = false;
            ShowError(ex.what());
        }
    };
    // The stored collection type is an index into kTiposColeta and the editor works with the
    // letter: index i becomes kTiposColeta[i].Letter, and an index out of range becomes null.
    DE->OnEditRead = [this](TXDataEntry&, QWidget* e, TXVariant& v) {
        // The collection type's list shows M/R/C as its items.
        if (e == mTipoColeta && !v.IsEmptyOrNull()) {
            const int i = v.AsInt();
            v = i >= 0 && i < int(std::size(kTiposColeta))
                    ? TXVariant::FromString(std::string(1, kTiposColeta[i].Letter))
                    : TXVariant::Null();
        }
    };
    // The reverse: the chosen letter is stored as its index, and text TipoColetaIndex does not
    // know is stored as null.
    DE->OnEditWrite = [this](TXDataEntry&, QWidget* e, TXVariant& v) {
        if (e == mTipoColeta) {
            const int i = TipoColetaIndex(AsText(v));
            v = i >= 0 ? TXVariant::FromInt(i) : TXVariant::Null();
        }
    };
    // Only one of the two control edits takes focus, the one matching the checked radio button.
    mCtl->OnEditEnter = [this](TXDataEntry&, QWidget* e, bool& can) {
        if (e == mIdControle)
            can = mRCadastrado->isChecked();
        else if (e == mNomeLivre)
            can = mRLivre->isChecked();
    };
    // A registered control must exist in the controle table; once it does, the free name is
    // cleared.
    mCtl->OnEditExit = [this](TXDataEntry& pde, QWidget* e, bool& valid) {
        if (e == mIdControle && mRCadastrado->isChecked() && !pde.GetValue("id_controle").IsEmptyOrNull()) {
            valid = XRecordMustExist(e, pde, "id_controle=id", "nome_controle=nome", "controle", "Controle");
            if (valid)
                pde.SetValue("nome_livre", TXVariant::Null());
        }
    };
    // Each move between control rows sets the radio buttons from the new row.
    mCtl->OnRecordChanged = [this](TXDataEntry&, int) { ControlRowChanged(); };
    // After the gene picker returns, empty and duplicate rows are dropped.
    mGene->OnCalledDataLoaded = [this](TXDataEntry&, const std::string&) { GenesReturned(); };
    mGene->OnRecordDeleting = [this](TXDataEntry&) {};

    // Deletes skip this; inserts and updates stamp the logged user and the time on the project.
    DS->AfterStartTransaction = [this](TXDataSource& ds) {
        if (CadOp() == coDelete)
            return;
        ds.SetFieldValue("genotipagem", "log_pessoa", TXVariant::FromInt(LoggedUserId()));
        ds.SetFieldValue("genotipagem", "log_data", TXVariant::FromString(NowText()));
        // Rows made before the project's key arrived take it now.
        const TXVariant id = ds.FieldValue("genotipagem", "id");
        // Only inserted rows with an empty id_genotipagem are filled; rows that already carry an
        // id keep it.
        for (const char* rs : {"genotipagemgene", "genotipagem_controle"})
            for (int i = 0; i < ds.RecordCount(rs); ++i)
                if (ds.RecordState(rs, i) == rsInserted &&
                    ds.FieldValueAt(rs, i, "id_genotipagem").IsEmptyOrNull())
                    ds.SetFieldValueAt(rs, i, "id_genotipagem", id);
    };
    // The status reset is sent as the command upd.status, with the id of the project being
    // inserted.
    DS->BeforeCommit = [this](TXDataSource& ds) {
        if (CadOp() != coInsert)
            return;
        TXSQL& sql = Session().SQL();
        sql.SQLText = kSQLUpdStatus;
        sql.ParamInteger("status", 0);
        sql.ParamInteger("status_prod", 0);
        sql.ParamInteger("status_merge", 0);
        sql.ParamInteger("id", ds.FieldValue("genotipagem", "id").AsInt64());
        Session().Command("upd.status");
    };
}

TFGenotipagemCad::~TFGenotipagemCad() {
    // The chain uses the screen's session, which the base classes free.
    mChain.reset();
}

// Lays out the three tabs and gives each data entry its edit list; the widgets on the project tab
// are named and listed through bind.
void TFGenotipagemCad::Build() {
    auto* layout = new QVBoxLayout(PDE);
    auto* cscHolder = new QWidget(PDE);
    cscHolder->setMinimumHeight(72);
    mCsc = new TFCulturaSafraConvenioPanel(cscHolder);
    layout->addWidget(cscHolder);
    mTabs = new QTabWidget(PDE);
    layout->addWidget(mTabs, 1);

    std::vector<std::string> edits;
    // Names the widget E<field> and adds "E<field>=<field>" to DE's edit list; Field and Control
    // rely on that E prefix to map widgets and fields both ways.
    auto bind = [&](QWidget* w, const std::string& field) {
        w->setObjectName(ToQString("E" + field));
        edits.push_back("E" + field + "=" + field);
        return w;
    };
    // Edits as wide as what they hold, not as the screen.
    auto upper = [&](const std::string& field, int length) {
        auto* e = new QLineEdit;
        UpperCaseEntry(e, length);
        // The width fits min(length, 30) letters N, e.g. a 50-character field gets room for 30.
        e->setMaximumWidth(EditWidthFor(*e, QString(std::min(length, 30), QLatin1Char('N'))));
        return bind(e, field);
    };
    auto number = [&](const std::string& field, TNumberEditType kind) {
        auto* e = new TNumberEdit;
        e->SetEntryRequired(kind);
        // Long integers get room for 12 digits, the others for 6.
        e->setMaximumWidth(EditWidthFor(*e, QString(kind == longintvalue ? 12 : 6, QLatin1Char('0'))));
        return bind(e, field);
    };

    // ---- the project
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* left = new QFormLayout;
    left->addRow(Q("Código ( Prefixo )"), upper("projeto_codigo", 20));
    left->addRow(Q("Seq. Inicial da Placa"), number("sequencia_inicial", longintvalue));
    left->addRow(Q("Dig. Repet. Placa "), number("digito_placa", integervalue));
    left->addRow(Q("Total de Placas"), number("total_placa", integervalue));
    // Items are added in kTiposColeta order.
    mTipoColeta = new QComboBox;
    for (const TXTipoColeta& t : kTiposColeta)
        mTipoColeta->addItem(Q(t.Caption));
    left->addRow(Q("Tipo de Coleta"), bind(mTipoColeta, "tipo_coleta"));
    // tipo_amostra is an integer field, set to 0 for new records and whenever the collection type
    // is not C.
    mTipoAmostra = new QComboBox;
    mTipoAmostra->addItems({Q("Amostra Individual"), Q("Envelope (PACKAGE)"), Q("Panela (PAN)")});
    left->addRow(Q("Amostra "), bind(mTipoAmostra, "tipo_amostra"));
    grid->addLayout(left, 0, 0);

    auto* resp = new QGroupBox(Q(" Responsável "));
    auto* rl = new QFormLayout(resp);
    rl->addRow(Q("Pesquisador"), upper("pesquisador_responsavel", 50));
    rl->addRow(Q("Coleta"), upper("responsavel_coleta", 50));
    auto* datas = new QGroupBox(Q(" Data Limite "));
    auto* dl = new QFormLayout(datas);
    dl->addRow(Q("Envio"), bind(new TXDateEdit, "data_envio"));
    dl->addRow(Q("Resultado"), bind(new TXDateEdit, "data_resultado"));
    auto* right = new QVBoxLayout;
    right->addWidget(resp);
    right->addWidget(datas);
    grid->addLayout(right, 0, 1);

    auto* lookups = new QFormLayout;
    const std::pair<const char*, const char*> captions[] = {{"id_finalidade", "Finalidade"},
                                                            {"id_tipo_teste", "Tipo de Teste"},
                                                            {"id_tipo_amostra", "Tipo de Amostra a coletar"},
                                                            {"id_codlocal", "Local da Coleta"},
                                                            {"id_gabarito", "Modelo de Gabarito"}};
    // Each row pairs a call edit with a label for the joined name. CallResult copies the picked id
    // and nome back, e.g. "id_finalidade=id;nome_finalidade=nome". FindLookup has to find every
    // field listed in captions.
    for (const auto& [field, caption] : captions) {
        const TLookup* l = FindLookup(field);
        auto* call = new TXCallEdit;
        call->CallClass = l->Class;
        call->CallId = field;
        call->CallResult = std::string(field) + "=id;" + l->NameField + "=nome";
        call->setMaximumWidth(110);
        auto* name = new QLabel;
        name->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout;
        row->addWidget(bind(call, field));
        row->addSpacing(call->ButtonRoom()); // the "..." button sits beside the edit, outside the layout
        row->addWidget(bind(name, l->NameField), 1);
        lookups->addRow(Q(caption), row);
    }
    grid->addLayout(lookups, 1, 0, 1, 2);

    auto* genes = new QGroupBox;
    auto* gl = new QGridLayout(genes);
    mGridGene = new TXGridDE;
    mGridGene->setObjectName(QStringLiteral("GGene"));
    mGridGene->SetNullString({});
    mGridGene->SetColumns(ParseGridScript("codigo_lab;C\xf3"
                                          "digo;80;L;S\nnome;Gene;200;L;S\n"));
    mBGeneAdd = new QPushButton(QStringLiteral("+"));
    mBGeneDel = new QPushButton(QStringLiteral("-"));
    mGeneTotal = new QLabel;
    mGeneTotal->setObjectName(QStringLiteral("LGeneTotal"));
    for (QPushButton* b : {mBGeneAdd, mBGeneDel})
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    gl->addWidget(mGridGene, 0, 0, 3, 1);
    gl->addWidget(mBGeneAdd, 0, 1);
    gl->addWidget(mBGeneDel, 1, 1);
    gl->setColumnStretch(0, 1);
    gl->addWidget(mGeneTotal, 3, 0, 1, 2);
    grid->addWidget(genes, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    mTabs->addTab(page, Q("Projeto"));

    // ---- control wells
    auto* ctlPage = new QWidget;
    auto* cl = new QHBoxLayout(ctlPage);
    mGridCtl = new TXGridDE;
    mGridCtl->setObjectName(QStringLiteral("GControle"));
    mGridCtl->SetNullString({}); // a registered control has no free name: a blank cell
    mGridCtl->SetColumns(ParseGridScript("poco;Po\xe7o;60;L;S\ninfo_controle;Gabarito_Ctl;90;L;S\n"
                                         "nome_livre;Controle;200;L;S\n"));
    cl->addWidget(mGridCtl, 1);
    mCtlPanel = new QGroupBox;
    mCtlPanel->setObjectName(QStringLiteral("PControle"));
    auto* pl = new QFormLayout(mCtlPanel);
    mRCadastrado = new QRadioButton(Q("Cadastrado"));
    mRLivre = new QRadioButton(Q("Edição Livre"));
    // Registered is the starting choice; ControlRowChanged sets the buttons from each row after
    // that.
    mRCadastrado->setChecked(true);
    auto* choice = new QHBoxLayout;
    choice->addWidget(mRCadastrado);
    choice->addWidget(mRLivre);
    pl->addRow(choice);
    auto* ctlCall = new TXCallEdit;
    ctlCall->CallClass = "TFControleSel";
    ctlCall->CallId = "id_controle";
    ctlCall->CallResult = "id_controle=id;nome_controle=nome";
    // The control-panel edits are named by hand because they go in mCtl's edit list, not in the DE
    // list that bind fills.
    ctlCall->setObjectName(QStringLiteral("Eid_controle"));
    mIdControle = ctlCall;
    auto* ctlName = new QLabel;
    ctlName->setObjectName(QStringLiteral("Enome_controle"));
    ctlName->setFrameShape(QFrame::StyledPanel);
    auto* livre = new QLineEdit;
    UpperCaseEntry(livre, 30);
    livre->setObjectName(QStringLiteral("Enome_livre"));
    mNomeLivre = livre;
    auto* ctlRow = new QHBoxLayout;
    ctlRow->addWidget(mIdControle);
    ctlRow->addSpacing(ctlCall->ButtonRoom());
    pl->addRow(Q("Controle"), ctlRow);
    pl->addRow(QString(), ctlName);
    pl->addRow(Q("Nome"), mNomeLivre);
    cl->addWidget(mCtlPanel);
    mTabs->addTab(ctlPage, Q("Amostra - Controle"));

    // ---- notes
    auto* obs = new QPlainTextEdit;
    mTabs->addTab(bind(obs, "obs"), Q("Observação"));

    // The '/' entries name fields that have no widget here, such as keys, status columns and log
    // fields set by code.
    edits.insert(edits.end(),
                 {"/id", "/id_cultura", "/id_safra", "/id_convenio", "/status", "/status_prod",
                  "/status_merge", "/placa_gerada", "/id_gabarito_last", "/log_pessoa", "/log_data"});
    DE->SetEditList(edits);
    mGene->SetEditList({"/id_genotipagem", "/id_gene", "/codigo_lab", "/nome"});
    mCtl->SetEditList({"Eid_controle=id_controle", "Enome_controle=nome_controle", "Enome_livre=nome_livre",
                       "/id_genotipagem", "/poco", "/info_controle", "/id_cultura"});
    mGridGene->SetDataEntry(mGene);
    mGridCtl->SetDataEntry(mCtl);

    // The picker is called with id "gene", which CallCreated uses to pass the project's crop.
    connect(mBGeneAdd, &QPushButton::clicked, this, [this] {
        // Every picked gene is a new row: the grid's current row is never overwritten.
        Guarded([&] {
            CallFrame(mGene, "gene", nullptr, "TFGeneSel", "id_gene=id;codigo_lab;nome", true, true);
        });
    });
    // Removes the current gene row if there is one, and always refreshes the total.
    connect(mBGeneDel, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            if (mGene->HasCurrent())
                mGene->DeleteRecord();
            RefreshGeneTotal();
        });
    });
    // mSetting is true while ControlRowChanged sets the buttons from data, so that check does not
    // run ControlChoice and clear the row's registered control.
    connect(mRCadastrado, &QRadioButton::toggled, this, [this](bool on) {
        if (!mSetting)
            Guarded([&] { ControlChoice(on); });
    });
    resize(760, 620);
}

// ---- state and values -----------------------------------------------------------------------------------

TXVariant TFGenotipagemCad::Value(const std::string& field) const {
    // Values always come from the project entry DE, never from the gene or control entries.
    return DE->GetValue(field);
}

std::string TFGenotipagemCad::Text(const std::string& field) const {
    return AsText(Value(field));
}

// Strips the E prefix that bind gave the widget, e.g. Eprojeto_codigo gives projeto_codigo; names
// without the prefix, and "E" alone, are returned as they stand.
std::string TFGenotipagemCad::Field(const QWidget* e) const {
    const std::string name = FromQString(e->objectName());
    return name.size() > 1 && name[0] == 'E' ? name.substr(1) : name;
}

// The inverse of Field: the child widget named E<field>, or null.
QWidget* TFGenotipagemCad::Control(const std::string& field) const {
    return findChild<QWidget*>(ToQString("E" + field));
}

// Snapshot for the shared check functions. A null status counts as 0, and ControleCadastrado reads
// the radio button, not the data.
TXGenotipagemState TFGenotipagemCad::State() const {
    TXGenotipagemState s;
    s.Inserting = CadOp() == coInsert;
    s.Status = AsInt(Value("status")).value_or(0);
    s.PlacaGerada = mPlacaGerada;
    s.TipoColeta = Text("tipo_coleta");
    s.ControleCadastrado = mRCadastrado->isChecked();
    return s;
}

// ---- loading --------------------------------------------------------------------------------------------

void TFGenotipagemCad::LoadRecords() {
    // The crop, season and agreement shown come from the screen's parameters, for new and existing
    // projects alike.
    mCsc->ShowCrop(Params().ValueOf("id_cultura").AsVariant().AsInt());
    mCsc->ShowSeason(Params().ValueOf("id_safra").AsVariant().AsInt());
    mCsc->ShowAgreement(Params().ValueOf("id_convenio").AsVariant().AsInt());

    // New project: one inserted record with the parameter keys, zero statuses, plate count and
    // sample type, collection type M and a last template of -1, so the first template chosen
    // differs from it. The id is requested from the sequence.
    if (CadOp() == coInsert) {
        DE->InsertRecord(-1, rsInserted);
        for (const char* p : {"id_cultura", "id_safra", "id_convenio"})
            DE->SetValue(p, Params().ValueOf(p).AsVariant());
        for (const char* f : {"status", "status_prod", "status_merge", "placa_gerada", "tipo_amostra"})
            DE->SetValue(f, TXVariant::FromInt(0));
        DE->SetValue("tipo_coleta", TXVariant::FromString("M"));
        DE->SetValue("id_gabarito_last", TXVariant::FromInt(-1));
        mControls.IdGabaritoLast = -1;
        RequestSequence(*DE, "id", "id", "genotipagem");
        mCtlPanel->setVisible(true);
        RefreshGeneTotal();
        return;
    }
    // Existing project: four selects whose replies arrive later through SessionSelect.
    SelectById(*DE, kSQLProject);
    SelectById(*mGene, kSQLGenes);
    TXSQL& placas = Session().SQL();
    placas.SQLText = kSQLPlacas;
    placas.ParamInteger("id", Params().ValueOf("id").AsVariant());
    Session().Select("placa_gerada");
    SelectById(*mCtl, kSQLControls);
}

void TFGenotipagemCad::SessionSelect(const std::string& id, TXSQL& sql) {
    // Replies are handled by their id before the base class stores them.
    if (id == "placa_gerada" && sql.RecordCount() > 0) {
        mPlacaGerada = sql.FieldValueAt(0, "placa_gerada").AsInt64();
    } else if (id == "genotipagem" && DS->RecordCount("genotipagem") > 0) {
        mLoadedStatus = AsInt(DS->FieldValue("genotipagem", "status")).value_or(0);
        const auto gabarito = AsInt(DS->FieldValue("genotipagem", "id_gabarito"));
        mControls.IdGabaritoLast = gabarito.value_or(-1);
        mCtlPanel->setVisible(mLoadedStatus <= 1);
    } else if (id == "genotipagem_controle") {
        const auto gabarito = AsInt(DS->FieldValue("genotipagem", "id_gabarito"));
        // With no stored wells and a template set, the template's control wells are requested
        // under the id tpl.load.
        if (sql.RecordCount() == 0 && gabarito) {
            // No stored samples: the list comes from the template (answered before the load ends).
            TXSQL& q = Session().SQL();
            q.SQLText = kSQLTemplateControls;
            q.ParamInteger("id_gabarito", *gabarito);
            q.ParamString("amostra", "C");
            Session().Select("tpl.load");
        }
    } else if (id == "tpl.load") {
        const auto wells = TemplateControls(sql);
        mControls.Rows.clear();
        for (const TXControlWell& w : wells)
            mControls.Rows.push_back({w.Poco, w.InfoControle, std::nullopt, {}});
        TFXCad::SessionSelect(id, sql);
        Session().FreeSQL(id);
        ControlsToEntry();
        return;
    }
    TFXCad::SessionSelect(id, sql);
    // After genes or controls arrive, the gene total and the radio buttons are refreshed.
    if (id == "genotipagem_controle" || id == "genotipagemgene") {
        RefreshGeneTotal();
        ControlRowChanged();
    }
}

// ---- controls of the template ------------------------------------------------------------------------

void TFGenotipagemCad::ControlsFromEntry() {
    // Copies mCtl's rows into mControls so its rules work on what the grid shows now; every
    // mControls check here is preceded by this.
    mControls.Rows.clear();
    for (int i = 0; i < mCtl->RecordCount(); ++i) {
        TXProjectControl r;
        r.Poco = AsText(mCtl->GetValueAt(i, "poco"));
        r.InfoControle = AsText(mCtl->GetValueAt(i, "info_controle"));
        r.IdControle = AsInt(mCtl->GetValueAt(i, "id_controle"));
        r.NomeLivre = AsText(mCtl->GetValueAt(i, "nome_livre"));
        mControls.Rows.push_back(std::move(r));
    }
}

// Rebuilds mCtl from mControls. Every row is inserted anew as rsInserted with the project id and
// crop, and an empty id or name is stored as null; a refused insert throws.
void TFGenotipagemCad::ControlsToEntry() {
    const TXVariant id = Value("id");
    const TXVariant cultura = Value("id_cultura");
    mCtl->DeleteAll();
    for (const TXProjectControl& r : mControls.Rows) {
        if (!mCtl->InsertRecord(-1, rsInserted))
            throw std::runtime_error("genotipagem_controle: insert refused");
        mCtl->SetValue("id_genotipagem", id);
        mCtl->SetValue("poco", TXVariant::FromString(r.Poco));
        mCtl->SetValue("info_controle", TXVariant::FromString(r.InfoControle));
        mCtl->SetValue("id_cultura", cultura);
        mCtl->SetValue("id_controle", r.IdControle ? TXVariant::FromInt64(*r.IdControle) : TXVariant::Null());
        mCtl->SetValue("nome_livre",
                       r.NomeLivre.empty() ? TXVariant::Null() : TXVariant::FromString(r.NomeLivre));
    }
    // The first row becomes current, so ControlRowChanged has a row to read.
    if (mCtl->RecordCount() > 0)
        mCtl->First();
    mGridCtl->Refresh();
    ControlRowChanged();
}

// Unlike tpl.load, this waits for the reply, so the caller can use the wells at once.
std::vector<TXControlWell> TFGenotipagemCad::ReadTemplateControls(int64_t idGabarito) {
    TXSQL& q = Session().SQL();
    q.SQLText = kSQLTemplateControls;
    q.ParamInteger("id_gabarito", idGabarito);
    q.ParamString("amostra", "C");
    Session().Select("tpl.controls");
    TXSQL* rows = nullptr;
    if (!WaitFor("tpl.controls", 60, &rows) || !rows)
        throw std::runtime_error(""); // the wait showed why
    std::vector<TXControlWell> wells = TemplateControls(*rows);
    Session().FreeSQL("tpl.controls");
    return wells;
}

// Nothing to do without a template or with the same template as before. Otherwise the grid rows,
// the new wells and the collection type go to mControls.TemplateChosen. A message refuses the
// choice and leaves the grid untouched; otherwise id_gabarito_last moves on and mControls replaces
// the grid. A failed read refuses without a message of its own.
bool TFGenotipagemCad::TemplateChosen(QWidget* e) {
    const auto gabarito = AsInt(Value("id_gabarito"));
    if (!gabarito || *gabarito == mControls.IdGabaritoLast)
        return true;
    std::vector<TXControlWell> wells;
    try {
        wells = ReadTemplateControls(*gabarito);
    } catch (const std::exception&) {
        return false;
    }
    ControlsFromEntry();
    const std::string message = mControls.TemplateChosen(*gabarito, wells, Text("tipo_coleta"));
    if (!message.empty()) {
        QueueError(e, message);
        return false;
    }
    DE->SetValue("id_gabarito_last", TXVariant::FromInt64(*gabarito));
    ControlsToEntry();
    return true;
}

// Switching to free naming clears the registered control and its name. Switching to registered
// keeps the free name, which mCtl's OnEditExit clears once a control is validated.
void TFGenotipagemCad::ControlChoice(bool cadastrado) {
    if (!mCtl->HasCurrent())
        return;
    if (!cadastrado) {
        mCtl->SetValue("id_controle", TXVariant::Null());
        mCtl->SetValue("nome_controle", TXVariant::Null());
    }
    mCtl->UpdateTabStops();
}

void TFGenotipagemCad::ControlRowChanged() {
    if (!mCtl->HasCurrent())
        return;
    // A row counts as free when it has no control id and a non-blank free name; a null id with a
    // name of only spaces stays registered.
    const bool livre =
        mCtl->GetValue("id_controle").IsEmptyOrNull() && !Trim(AsText(mCtl->GetValue("nome_livre"))).empty();
    // mSetting keeps the toggled handler from running ControlChoice for this change.
    mSetting = true;
    (livre ? mRLivre : mRCadastrado)->setChecked(true);
    mSetting = false;
}

// ---- genes ------------------------------------------------------------------------------------------------

void TFGenotipagemCad::GenesReturned() {
    // Rows without a gene or already listed go again.
    std::set<int64_t> seen;
    // i only advances after a row is kept, because a delete moves the next row to i; e.g. genes 7,
    // 7, 9 keep one 7 and 9. Kept rows without a project id get the current one.
    for (int i = 0; i < mGene->RecordCount();) {
        const auto gene = AsInt(mGene->GetValueAt(i, "id_gene"));
        if (!gene || !seen.insert(*gene).second) {
            mGene->ChangeRecord(i);
            mGene->DeleteRecord();
            continue;
        }
        if (mGene->GetValueAt(i, "id_genotipagem").IsEmptyOrNull())
            mGene->SetValueAt(i, "id_genotipagem", Value("id"));
        ++i;
    }
    // The last row becomes current.
    if (mGene->RecordCount() > 0)
        mGene->ChangeRecord(mGene->RecordCount() - 1);
    RefreshGeneTotal();
}

// Zero is shown padded with spaces; other totals as plain numbers.
void TFGenotipagemCad::RefreshGeneTotal() {
    const int n = mGene->RecordCount();
    mGeneTotal->setText(Q("Total de Genes a Analisar: ") +
                        (n == 0 ? QStringLiteral(" 0 ") : QString::number(n)));
}

void TFGenotipagemCad::CallCreated(TFXFrame* called, const std::string& id) {
    // The pickers of genes, controls and templates list the project's crop.
    if (id == "gene" || id == "id_controle" || id == "id_gabarito")
        called->Params().ValueOf("id_cultura").SetVariant(Value("id_cultura"));
    TFXCad::CallCreated(called, id);
}

// ---- focus and checks -------------------------------------------------------------------------------------

void TFGenotipagemCad::EditEnter(QWidget* e, bool& canFocus) {
    // Fields starting with nome_ are display-only and never take focus; the rest ask
    // GenotipagemCanEnter with the current state.
    const std::string field = Field(e);
    if (field.rfind("nome_", 0) == 0) {
        canFocus = false;
        return;
    }
    canFocus = GenotipagemCanEnter(State(), field);
}

// Callers check FindLookup first, so l is non-null here. A value is required, then it must exist
// in the lookup's table.
bool TFGenotipagemCad::Lookup(QWidget* e, const std::string& field) {
    const TLookup* l = FindLookup(field);
    if (!RequireValue(e, Value(field), l->Caption))
        return false;
    return XRecordMustExist(e, *DE, field + "=id", std::string(l->NameField) + "=nome", l->Table, l->Caption);
}

void TFGenotipagemCad::EditExit(QWidget* e, bool& valid) {
    const std::string field = Field(e);
    const TXGenotipagemState state = State();
    // A non-empty message is queued on the edit and makes it invalid; an empty one leaves valid as
    // it was.
    auto refuse = [&](const std::string& message) {
        if (message.empty())
            return;
        QueueError(e, message);
        valid = false;
    };
    if (field == "projeto_codigo") {
        std::string code = Text(field);
        // The code stored before this edit goes to the check along with the typed code; the check
        // may change code, and a changed code is written back, empty as null, before any refusal.
        const std::string stored = AsText(DS->OldFieldValue("genotipagem", "projeto_codigo"));
        const std::string message = CheckProjectCodeField(state, code, stored);
        if (code != Text(field))
            DE->SetValue(field, code.empty() ? TXVariant::Null() : TXVariant::FromString(code));
        refuse(message);
    } else if (field == "sequencia_inicial") {
        const TXVariant v = Value(field);
        refuse(CheckSequenciaInicial(v.IsEmptyOrNull() ? std::nullopt : std::optional<double>(v.AsDouble())));
    } else if (field == "pesquisador_responsavel") {
        valid = RequireValue(e, Value(field), Utf8ToCp1252("Pesquisador Responsável"));
    } else if (field == "responsavel_coleta") {
        valid = RequireValue(e, Value(field), Utf8ToCp1252("Responsável pela Coleta"));
    } else if (FindLookup(field)) {
        // For the template the lookup has to pass before TemplateChosen runs; && stops at the
        // first failure.
        valid = Lookup(e, field) && (field != "id_gabarito" || TemplateChosen(e));
    } else if (field == "data_envio") {
        valid = RequireValue(e, Value(field), "Data de Envio");
    } else if (field == "data_resultado") {
        const TXVariant envio = Value("data_envio");
        const TXVariant resultado = Value(field);
        valid = RequireValue(e, resultado, "Data do Resultado");
        // The result date is set against the send date only once it is present, and a missing send
        // date goes as nullopt.
        if (valid)
            refuse(CheckDataResultado(envio.IsEmptyOrNull() ? std::nullopt
                                                            : std::optional<double>(envio.AsDouble()),
                                      std::optional<double>(resultado.AsDouble())));
    } else if (field == "digito_placa") {
        refuse(CheckDigitoPlaca(AsInt(Value(field))));
    } else if (field == "total_placa") {
        refuse(CheckTotalPlaca(AsInt(Value(field)), mPlacaGerada));
    } else if (field == "tipo_coleta") {
        // Any type but C resets the sample type to 0; the grid rows are then checked against the
        // new type.
        if (Text(field) != "C")
            DE->SetValue("tipo_amostra", TXVariant::FromInt(0));
        ControlsFromEntry();
        refuse(mControls.TipoColetaChosen(Text(field)));
    } else if (field == "tipo_amostra") {
        refuse(CheckTipoAmostra(Text("tipo_coleta"), AsInt(Value(field)).value_or(0)));
    }
}

// Deletes skip the control-well check. Other operations read the grid into mControls, and a
// message refuses the save, queued on the control grid.
bool TFGenotipagemCad::Validate() {
    if (!TFXCad::Validate())
        return false;
    if (CadOp() == coDelete)
        return true;
    ControlsFromEntry();
    const std::string message = mControls.RecordCheck(State());
    if (!message.empty()) {
        QueueError(mGridCtl, message);
        return false;
    }
    return true;
}

// ---- saving -----------------------------------------------------------------------------------------------

void TFGenotipagemCad::Confirm() {
    // While the chain's last step has set mChecksPassed, Confirm goes straight to the base class;
    // otherwise it starts the check chain.
    if (mChecksPassed) {
        TFXCad::Confirm();
        return;
    }
    Guarded([&] { StartSave(); });
}

void TFGenotipagemCad::StartSave() {
    // A running chain is not started again, and a record without an id has nothing to check.
    if (mChain && mChain->Running())
        return;
    const auto id = AsInt(Value("id"));
    if (!id)
        return;
    // The old chain is destroyed before the new one is built.
    mChain.reset();
    mChain = std::make_unique<TXProjectChain>(Session());
    mChain->InUseMessage = kInUse;
    // The chain turns editing off and on through this callback while its queries run.
    mChain->OnEnable = [this](bool enabled) {
        if (enabled)
            AllowEdit();
        else
            DenyEdits();
    };
    mChain->OnWait = [this](const std::string& stage) {
        if (TXWait* w = Wait())
            w->SetText(1, stage);
    };
    // Any end clears mChecksPassed, so the next Confirm runs the checks again; a deleted record
    // closes the screen.
    mChain->OnEnd = [this](const TXChainResult& r) {
        mChecksPassed = false;
        if (r.End == ceDeleted)
            Close(0, true);
    };
    const bool inserting = CadOp() == coInsert;
    // Step 1 reads the stored status and judges it with RegistrationStatusRule against the status
    // seen at load. Step 2, left out for deletes, checks the project code for duplicates.
    mChain->AddSelect(
        "PASSO1.SQL", kSQLStatus, [this](TXSQL& sql) { sql.ParamInteger("id", Value("id").AsInt64()); },
        TXProjectChain::RegistrationStatusRule(inserting, mLoadedStatus));
    if (CadOp() != coDelete)
        mChain->AddSelect(
            "PASSO2.SQL", kSQLProjectCodeDuplicates,
            [this](TXSQL& sql) {
                sql.ParamString("codigo", Text("projeto_codigo"));
                sql.ParamInteger("id", Value("id").AsInt64());
            },
            ProjectCodeDuplicateRule(Text("tipo_coleta")));
    // The last step runs the base save; Save and SaveDone resume the chain while it waits on this
    // external step.
    mChain->AddExternal("velgrath.saving", [this] {
        mChecksPassed = true;
        TFXCad::Confirm();
    });
    mChain->Start(*id);
}

void TFGenotipagemCad::Save(bool valid) {
    TFXCad::Save(valid);
    // A refused validation ends the chain (its messages are the queued ones).
    if (!valid && mChain && mChain->WaitingExternal())
        mChain->Resume(TXChainStep::Stop(ceRefused));
}

// The chain is resumed before the base class handles the result: a successful save moves it on,
// and a failed one stops it as refused.
void TFGenotipagemCad::SaveDone(bool ok, const std::string& error) {
    if (mChain && mChain->WaitingExternal())
        mChain->Resume(ok ? TXChainStep::Next() : TXChainStep::Stop(ceRefused), ok);
    TFXCad::SaveDone(ok, error);
}
