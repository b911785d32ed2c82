/*
 * Registers a plate template model: the gabarito record, its wells in gabarito_item and the model
 * file in gabarito_mdb, all under one data entry. The wells are never typed in; they come from a
 * model file loaded through TFMDBFile or produced by TFModGabaritoDesign, and ToRecords replaces
 * the wells and the stored file from the loaded TXModGabarito. A select of genotipagem marks a
 * model already used by projects, which locks loading, designing, renaming and deleting. The well
 * list and a TXPlateView of the first plate are refreshed after each select and each load. Only
 * one file screen and one designer are open at a time, tracked through mFileScreen and mDesigner
 * until CalledClosed clears them.
 */
#include "genotyping/UFModGabaritoCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "exchange/UFMDBFile.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/UFModGabaritoDesign.h"
#include "genotyping/plates/UXPlateView.h"
#include "screens/registry/UFCulturaPanel.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXFrameControl.h"
#include "shell/UXWait.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cctype>
#include <exception>
#include <filesystem>

namespace {

// Shorthand for the UTF-8 captions used throughout the constructor.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A framed label used to show one count of the plate; its object name binds it to a field in the
// edit list.
QLabel* Value(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(60);
    return l;
}

// The help for whoever fills in a model file. It calls the control text INFO_COLETA; the column is
// INFO_CONTROLE (the text is the users' own).
const char* const kHelp = "Tabela [Mod_Gabarito]\n\n"
                          "PLACA: sempre 1\n"
                          "SEQUENCIA_COLETA: ordem em que os poços são coletados\n"
                          "LINHA e COLUNA: posição do poço na placa\n"
                          "POCO: nome do poço (ex.: A1, A2 .. A12)\n"
                          "AMOSTRA: [T]ratamento para amostra de tratamento ou [C]ontrole para controle\n"
                          "INFO_COLETA: texto do controle (até 5 caracteres) impresso nos poços de "
                          "controle;\n"
                          "    deixar vazio para controle vazio (AMOSTRA \"C\")";

// Wells come ordered by plate and then collection order, which RefreshPlateView relies on to take
// the first plate from the first record.
const char* const kSQLItems = "SELECT gi.* FROM gabarito_item gi WHERE gi.id_gabarito = :id_gabarito "
                              "ORDER BY gi.placa, gi.seq_coleta";
const char* const kSQLMdb = "SELECT gmdb.id_gabarito, gmdb.nome_arquivo, gmdb.arquivo_mdb, gmdb.log_pessoa, "
                            "gmdb.log_data FROM gabarito_mdb gmdb WHERE gmdb.id_gabarito = :id_gabarito";
// Any row returned means the model is used by at least one project.
const char* const kSQLUsed = "SELECT g.id_gabarito FROM genotipagem g WHERE g.id_gabarito = :id_gabarito";

// The file screen class is built here and opened directly, so it does not need to be found by
// name.
const TXFrameClass& FileScreenClass() {
    static const TXFrameClass c{"TFMDBFile", fkOther,
                                [](QWidget* container) -> TFXFrame* { return new TFMDBFile(container); }};
    return c;
}

const TXFrameClass& DesignerClass() {
    static const TXFrameClass c{"TFModGabaritoDesign", fkOther, [](QWidget* container) -> TFXFrame* {
                                    return new TFModGabaritoDesign(container);
                                }};
    return c;
}

// The designed file is named after the model: that name is what "Exportar Modelo" gives back.
std::string DesignFileName(const std::string& nome) {
    std::string base;
    for (char ch : Trim(nome))
        base += std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' ? ch : '_';
    // Characters other than letters, digits and '-' become '_': "LOTE X-1/B" gives
    // "LOTE_X-1_B.MDB"; a blank name gives "MODELO.MDB".
    return (base.empty() ? std::string("MODELO") : base) + ".MDB";
}

} // namespace

// The caption is set before the rest of the construction, like the other fields of CadControl.
TFModGabaritoCad::TFModGabaritoCad(QWidget* container) : TFXCad(container) {
    CadControl->FrameCaption = Q("Modelo de Gabarito");
    setObjectName(QStringLiteral("FModGabaritoCad"));

    // The item and file tables hang from gabarito by ID_GABARITO = ID.
    DS->Script = {
        "ID gabarito TABLE GABARITO (ID sftInteger /key, NOME sftString, NLINHA sftInteger, "
        "NCOLUNA sftInteger, POCO_UTIL sftInteger, POCO_CONTROLE sftInteger, ID_CULTURA sftInteger, "
        "QTE_PLACA sftInteger);",
        "ID gabarito_item TABLE GABARITO_ITEM = gabarito (ID_GABARITO = ID sftInteger /key, "
        "PLACA sftInteger /key, SEQ_COLETA sftInteger, LINHA sftInteger, COLUNA sftInteger, "
        "POCO sftString /key, AMOSTRA sftString, INFO_CONTROLE sftString);",
        "ID gabarito_mdb TABLE GABARITO_MDB = gabarito (ID_GABARITO = ID sftInteger /key, "
        "ARQUIVO_MDB sftBlob, NOME_ARQUIVO sftString, LOG_PESSOA sftInteger, LOG_DATA sftString);"};
    DE->SetId("gabarito");
    // Only records inserted in this transaction get the current user and time; stored records keep
    // theirs.
    DS->AfterStartTransaction = [this](TXDataSource& ds) {
        // Who stored a file and when.
        for (int i = 0; i < ds.RecordCount("gabarito_mdb"); ++i)
            if (ds.RecordState("gabarito_mdb", i) == rsInserted) {
                ds.SetFieldValueAt("gabarito_mdb", i, "log_pessoa", TXVariant::FromInt(LoggedUserId()));
                ds.SetFieldValueAt("gabarito_mdb", i, "log_data", TXVariant::FromString(NowText()));
            }
    };

    auto* layout = new QVBoxLayout(PDE);

    auto* top = new QGridLayout;
    auto* cropHolder = new QWidget(PDE);
    mCultura = new TFCulturaPanel(cropHolder);
    top->addWidget(cropHolder, 0, 0, 1, 2);
    mNome = new QLineEdit(PDE);
    mNome->setObjectName(QStringLiteral("ENome"));
    UpperCaseEntry(mNome, 30);
    top->addWidget(new QLabel(Q("Modelo"), PDE), 1, 0);
    top->addWidget(mNome, 1, 1);
    layout->addLayout(top);

    auto* placa = new QGroupBox(Q(" Placa "), PDE);
    auto* pl = new QGridLayout(placa);
    // Each count pairs a caption with the object name of its label in the edit list below.
    const std::pair<const char*, const char*> counts[] = {{"Qte de Placa", "LQtePlaca"},
                                                          {"Total de Linha", "LNLinha"},
                                                          {"Total de Coluna", "LNColuna"},
                                                          {"Poços Uteis", "LPocoUtil"},
                                                          {"Poços de Controle", "LPocoControle"}};
    int col = 0;
    for (const auto& [caption, name] : counts) {
        pl->addWidget(new QLabel(Q(caption), placa), 0, col);
        pl->addWidget(Value(placa, name), 1, col);
        ++col;
    }
    layout->addWidget(placa);

    auto* buttons = new QHBoxLayout;
    mBModelo = new QPushButton(Q("Modelo MDB"), PDE);
    mBConfig = new QPushButton(Q("Configuração MDB"), PDE);
    mBExportar = new QPushButton(Q("Exportar Modelo"), PDE);
    mBCarregar = new QPushButton(Q("Carregar Modelo"), PDE);
    mBDesenhar = new QPushButton(Q("Desenhar Modelo"), PDE);
    for (QPushButton* b : {mBModelo, mBConfig, mBExportar, mBCarregar, mBDesenhar})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The well list and the help text share one stack; "Configuração MDB" switches between them.
    mGridStack = new QStackedWidget(PDE);
    mGrid = new TXGridDE(mGridStack);
    mGrid->setObjectName(QStringLiteral("GItem"));
    mGrid->SetNullString({});
    mGrid->SetColumns(ParseGridScript(Utf8ToCp1252("placa;Placa;50;R;S\n"
                                                   "seq_coleta;Seq. Coleta;70;R;S\n"
                                                   "linha;Linha;50;R;S\n"
                                                   "coluna;Coluna;50;R;S\n"
                                                   "poco;Poço;60;L;S\n"
                                                   "amostra;Amostra;60;C;S\n"
                                                   "info_controle;Controle;70;L;S\n")));
    mHelp = new QLabel(Q(kHelp), mGridStack);
    mHelp->setObjectName(QStringLiteral("LHelp"));
    mHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mHelp->setWordWrap(true);
    mGridStack->addWidget(mGrid);
    mGridStack->addWidget(mHelp);
    // The wells as a list and as the plate they make.
    auto* wells = new QHBoxLayout;
    wells->addWidget(mGridStack, 1);
    mView = new TXPlateView(PDE);
    wells->addWidget(mView, 1);
    layout->addLayout(wells, 1);

    // The plate counts are shown through labels, so they change only through ToRecords.
    DE->SetEditList({"ENome=nome", "LQtePlaca=qte_placa", "LNLinha=nlinha", "LNColuna=ncoluna",
                     "LPocoUtil=poco_util", "LPocoControle=poco_controle", "/id", "/id_cultura"});
    // The wells and the file are child entries of DE, linked through their table names.
    mItem = NewDataEntry("DEItem", "gabarito_item", DE);
    mItem->SetEditList({"/id_gabarito", "/placa", "/seq_coleta", "/linha", "/coluna", "/poco", "/amostra",
                        "/info_controle"});
    mMdb = NewDataEntry("DEMdb", "gabarito_mdb", DE);
    mMdb->SetEditList({"/id_gabarito", "/nome_arquivo", "/arquivo_mdb", "/log_pessoa", "/log_data"});
    mGrid->SetDataEntry(mItem);

    // Each button runs inside Guarded, so an exception is reported instead of leaving the handler.
    connect(mBModelo, &QPushButton::clicked, this, [this] { Guarded([&] { OpenFileScreen(foCreate); }); });
    connect(mBCarregar, &QPushButton::clicked, this, [this] { Guarded([&] { OpenFileScreen(foLoad); }); });
    connect(mBExportar, &QPushButton::clicked, this, [this] { Guarded([&] { ExportFile(); }); });
    connect(mBConfig, &QPushButton::clicked, this, [this] { Guarded([&] { ToggleHelp(); }); });
    connect(mBDesenhar, &QPushButton::clicked, this, [this] { Guarded([&] { OpenDesigner(); }); });
    connect(mNome, &QLineEdit::textChanged, this, [this] { Guarded([&] { NameDesignFile(); }); });
    resize(640, 520);
}

TFModGabaritoCad::~TFModGabaritoCad() = default;

// The model's name may be typed while the designer is open: its file follows it.
void TFModGabaritoCad::NameDesignFile() {
    // Nothing happens without an open designer and its folder; otherwise the file name becomes the
    // folder path joined with DesignFileName of the typed name.
    if (auto* d = Designer(); d && mDesignFolder)
        d->FileName = (std::filesystem::path(QFile::encodeName(mDesignFolder->path()).toStdString()) /
                       DesignFileName(FromQString(mNome->text())))
                          .string();
}

TFModGabaritoDesign* TFModGabaritoCad::Designer() const {
    // Reads null once the designer frame is gone, since mDesigner is a QPointer.
    return qobject_cast<TFModGabaritoDesign*>(mDesigner.data());
}

void TFModGabaritoCad::SetCadOp(int op) {
    TFXCad::SetCadOp(op);
    // A model being inserted has no stored file, so exporting shows only for existing ones.
    mBExportar->setVisible(op != coInsert);
    // Designing needs an insert or update of a model no project uses; ApplyInUse disables it again
    // when the used select arrives later.
    mBDesenhar->setEnabled((op == coInsert || op == coUpdate) && !mInUse);
}

bool TFModGabaritoCad::HelpShown() const {
    return mGridStack->currentWidget() == mHelp;
}

void TFModGabaritoCad::ToggleHelp() {
    mGridStack->setCurrentWidget(HelpShown() ? static_cast<QWidget*>(mGrid) : mHelp);
}

// The crop panel shows the crop from the params in both cases. An insert gets a new record with a
// sequence id; otherwise the model, its wells, its file and the usage check are selected in that
// order.
void TFModGabaritoCad::LoadRecords() {
    mCultura->ShowCrop(Params().ValueOf("id_cultura").AsVariant().AsInt());
    if (CadOp() == coInsert) {
        DE->InsertRecord(-1, rsInserted);
        DE->SetValue("id_cultura", Params().ValueOf("id_cultura").AsVariant());
        RequestSequence(*DE, "id", "id", "gabarito");
        return;
    }
    const int64_t id = Params().ValueOf("id").AsVariant().AsInt64();
    const std::pair<const char*, const char*> selects[] = {
        {"gabarito", "SELECT * FROM gabarito WHERE (id=:id)"},
        {"gabarito_item", kSQLItems},
        {"gabarito_mdb", kSQLMdb},
        {"gabarito_used", kSQLUsed}};
    for (const auto& [name, text] : selects) {
        TXSQL& sql = Session().SQL();
        sql.SQLText = text;
        // The model select takes its id as "id", the other three as "id_gabarito".
        if (std::string(name) == "gabarito")
            sql.ParamInteger("id", id);
        else
            sql.ParamInteger("id_gabarito", id);
        Session().Select(name);
    }
}

void TFModGabaritoCad::SessionSelect(const std::string& id, TXSQL& sql) {
    // The usage flag is set before the base handles the select, so ApplyInUse runs on the freshly
    // loaded data.
    if (id == "gabarito_used") {
        mInUse = sql.RecordCount() > 0;
        ApplyInUse();
    }
    TFXCad::SessionSelect(id, sql);
    // Both the counts and the wells feed the plate view, so either select redraws it.
    if (id == "gabarito" || id == "gabarito_item")
        RefreshPlateView();
}

// The first plate of the model: treatment wells numbered by collection order, controls by their text.
void TFModGabaritoCad::RefreshPlateView() {
    auto number = [](const TXVariant& v) { return v.IsEmptyOrNull() ? 0 : static_cast<int>(v.AsInt64()); };
    std::vector<TXPlateWell> wells;
    int rows = number(DE->GetValue("nlinha"));
    int columns = number(DE->GetValue("ncoluna"));
    int first = 0;
    for (int i = 0; i < mItem->RecordCount(); ++i) {
        const int placa = number(mItem->GetValueAt(i, "placa"));
        if (i == 0)
            first = placa;
        if (placa != first)
            continue;
        TXPlateWell w;
        w.Linha = number(mItem->GetValueAt(i, "linha"));
        w.Coluna = number(mItem->GetValueAt(i, "coluna"));
        const TXVariant amostra = mItem->GetValueAt(i, "amostra");
        // A well is a control when its sample, trimmed, is "C" in either case; its label is the
        // control text, or blank when that is null.
        const bool control = !amostra.IsEmptyOrNull() && SameText(Trim(amostra.AsString()), "C");
        const TXVariant info = mItem->GetValueAt(i, "info_controle");
        w.Kind = control ? TXPlateView::wkControl : TXPlateView::wkTreatment;
        w.Label = control ? (info.IsEmptyOrNull() ? QString() : ToQString(info.AsString()))
                          : QString::number(number(mItem->GetValueAt(i, "seq_coleta")));
        rows = std::max(rows, w.Linha);
        columns = std::max(columns, w.Coluna);
        wells.push_back(std::move(w));
    }
    // No wells gives an empty 0 by 0 plate, whatever the declared counts.
    const bool none = wells.empty();
    mView->SetPlate(none ? 0 : rows, none ? 0 : columns, std::move(wells));
}

// Does nothing for a model no project uses; the locks are never lifted on this screen.
void TFModGabaritoCad::ApplyInUse() {
    if (!mInUse)
        return;
    // The wells and the name of a model that projects use stay as they are.
    mBCarregar->setEnabled(false);
    mBDesenhar->setEnabled(false);
    mNome->setReadOnly(true);
    if (CadOp() == coDelete)
        DenyConfirm();
}

// A model with no wells is refused on insert and update; deleting skips this check.
bool TFModGabaritoCad::Validate() {
    if (!TFXCad::Validate())
        return false;
    if (CadOp() == coDelete)
        return true;
    // Never stored without wells, whatever the mode.
    if (mItem->RecordCount() == 0) {
        QueueError(mBCarregar, "Deve-se carregar o modelo do gabarito.");
        return false;
    }
    return true;
}

// A used model cannot be deleted: the warning stops the confirm before the base runs.
void TFModGabaritoCad::Confirm() {
    if (mInUse && CadOp() == coDelete) {
        ShowWarning(
            Utf8ToCp1252("Modelo de Gabarito já foi vinculado a um Projeto.\r\nNão pode ser excluído."));
        return;
    }
    TFXCad::Confirm();
}

void TFModGabaritoCad::OpenFileScreen(TFileOp op) {
    // While a file screen is open another click does nothing.
    if (mFileScreen)
        return;
    TFXMain* main = MainWindow();
    if (!main)
        return;
    auto* f = static_cast<TFMDBFile*>(main->OpenFrame(FileScreenClass(), this, nullptr, nullptr, omWindow));
    if (!f)
        return;
    // The operation is kept so CalledClosed knows what to do with the chosen file.
    mFileOp = op;
    mFileScreen = f;
    if (op == foCreate) {
        f->Params().ValueOf("bconfirm").SetString("Gerar");
        f->Params().ValueOf("FrameCaption").SetString("Gerar Banco MDB - Gabarito");
        f->Params().ValueOf("operacao").SetString("SAVE");
    } else {
        f->Params().ValueOf("bconfirm").SetString("Carregar");
        f->Params().ValueOf("FrameCaption").SetString("Carregar Banco MDB - Gabarito");
        f->Params().ValueOf("operacao").SetString("LOAD");
    }
    // The params must be set before ApplyParams so the screen takes this caption, button text and
    // operation.
    f->ApplyParams();
}

void TFModGabaritoCad::CalledClosed(TFXFrame* called) {
    TFXCad::CalledClosed(called);
    // Closing the designer drops its temporary folder with it; QTemporaryDir removes the folder
    // when destroyed.
    if (called == mDesigner) {
        mDesigner = nullptr;
        mDesignFolder.reset();
        return;
    }
    if (called != mFileScreen)
        return;
    // The screen fields are cleared before any work, so another file screen can be opened
    // afterwards even if the work throws.
    const TFileOp op = mFileOp;
    mFileScreen = nullptr;
    mFileOp = foNone;
    // A close value of 0 ends here with nothing done, as does an empty or missing file name.
    if (called->CloseValue() == 0)
        return;
    const TXDataListValue* v = called->Params().Find("filename");
    const std::string file = v ? v->AsString() : std::string();
    if (file.empty())
        return;
    Guarded([&] {
        if (op == foCreate)
            CreateFile(file);
        else if (op == foLoad)
            LoadFile(file);
    });
}

void TFModGabaritoCad::SetWaitText(const std::string& stage) {
    if (TXWait* w = Wait())
        w->SetText(1, stage);
}

void TFModGabaritoCad::CreateFile(const std::string& fileName) {
    // Edits are denied while the file is made and allowed again on success and on an exception,
    // which is rethrown.
    DenyEdits();
    SetWaitText("Criando BD Access");
    TXModGabarito model;
    try {
        model.CreateEmptyFile(fileName);
    } catch (...) {
        AllowEdit();
        throw;
    }
    AllowEdit();
}

bool TFModGabaritoCad::LoadFile(const std::string& fileName) {
    // A used model never takes a new file; false is returned without touching it.
    if (mInUse)
        return false;
    TXModGabarito model;
    model.OnWait = [this](const std::string& stage) { SetWaitText(stage); };
    DenyEdits();
    bool ok = false;
    try {
        ok = model.Load(fileName);
    } catch (...) {
        AllowEdit();
        throw;
    }
    // Enabled again in every case; a refused file leaves the model as it was.
    AllowEdit();
    // Records change only when the load succeeded.
    if (ok)
        ToRecords(model);
    return ok;
}

// The designer starts from the wells the model holds and hands back a model file, which goes the way
// of any other: "Carregar Modelo" checks it and takes it.
void TFModGabaritoCad::OpenDesigner() {
    // Opens only for an unused model in insert or update, and only while neither the designer nor
    // a file screen is open.
    if (mInUse || mDesigner || mFileScreen || (CadOp() != coInsert && CadOp() != coUpdate))
        return;
    TFXMain* main = MainWindow();
    if (!main)
        return;
    // Qt replaces the XXXXXX with unique characters; the folder holds the designed file until the
    // designer closes.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/sv-desenho-XXXXXX");
    if (!folder->isValid())
        throw std::runtime_error(Utf8ToCp1252("Erro ao criar a pasta temporária."));
    auto* d =
        static_cast<TFModGabaritoDesign*>(main->OpenFrame(DesignerClass(), this, nullptr, nullptr, omWindow));
    if (!d)
        return;
    // The folder is kept only once the frame opened; otherwise it is dropped and removed here.
    mDesigner = d;
    mDesignFolder = std::move(folder);
    std::vector<TXGabaritoWell> wells;
    auto text = [](const TXVariant& v) { return v.IsEmptyOrNull() ? std::string() : v.AsString(); };
    auto number = [](const TXVariant& v) { return v.IsEmptyOrNull() ? 0 : static_cast<int>(v.AsInt64()); };
    // The designer starts from the wells held now, nulls read as 0 or an empty string.
    for (int i = 0; i < mItem->RecordCount(); ++i)
        wells.push_back({number(mItem->GetValueAt(i, "placa")), number(mItem->GetValueAt(i, "seq_coleta")),
                         number(mItem->GetValueAt(i, "linha")), number(mItem->GetValueAt(i, "coluna")),
                         text(mItem->GetValueAt(i, "poco")), text(mItem->GetValueAt(i, "amostra")),
                         text(mItem->GetValueAt(i, "info_controle"))});
    d->SetDesign(TXModGabaritoDesign::FromWells(wells));
    NameDesignFile();
    // The QPointer makes the callback return false once this screen is gone; otherwise the
    // designed file is loaded like any chosen file.
    d->OnDesigned = [self = QPointer<TFModGabaritoCad>(this)](const std::string& file) {
        return self && self->LoadFile(file);
    };
}

void TFModGabaritoCad::ToRecords(const TXModGabarito& model) {
    // Every new well and file record takes the model's id, so a model being inserted needs its id
    // before a load.
    const TXVariant id = DE->GetValue("id");
    DE->SetValue("qte_placa", TXVariant::FromInt(model.QtePlaca));
    DE->SetValue("nlinha", TXVariant::FromInt(model.NLinha));
    DE->SetValue("ncoluna", TXVariant::FromInt(model.NColuna));
    DE->SetValue("poco_util", TXVariant::FromInt(model.PocoUtil));
    DE->SetValue("poco_controle", TXVariant::FromInt(model.PocoControle));
    // All existing wells are replaced by the loaded ones; an insert the entry refuses throws and
    // stops the load.
    mItem->DeleteAll();
    for (const TXGabaritoWell& w : model.Wells) {
        if (!mItem->InsertRecord(-1, rsInserted))
            throw std::runtime_error("gabarito_item: insert refused");
        mItem->SetValue("id_gabarito", id);
        mItem->SetValue("placa", TXVariant::FromInt(w.Placa));
        mItem->SetValue("seq_coleta", TXVariant::FromInt(w.SeqColeta));
        mItem->SetValue("linha", TXVariant::FromInt(w.Linha));
        mItem->SetValue("coluna", TXVariant::FromInt(w.Coluna));
        mItem->SetValue("poco", TXVariant::FromString(w.Poco));
        mItem->SetValue("amostra", TXVariant::FromString(w.Amostra));
        // An empty control text is stored as null, the same value RefreshPlateView shows as a
        // blank control.
        mItem->SetValue("info_controle",
                        w.InfoControle.empty() ? TXVariant::Null() : TXVariant::FromString(w.InfoControle));
    }
    if (mItem->RecordCount() > 0)
        mItem->First();
    // Only one file record is kept: the old one is deleted and the loaded file's name and bytes
    // take its place.
    mMdb->DeleteAll();
    if (!mMdb->InsertRecord(-1, rsInserted))
        throw std::runtime_error("gabarito_mdb: insert refused");
    mMdb->SetValue("id_gabarito", id);
    mMdb->SetValue("nome_arquivo", TXVariant::FromString(model.NomeArquivo));
    mMdb->SetValue("arquivo_mdb", TXVariant::FromString(model.ArquivoMdb));
    // The list and the plate view are refreshed by hand after the records change.
    mGrid->Refresh();
    RefreshPlateView();
}

TXModGabarito TFModGabaritoCad::FromRecords() const {
    TXModGabarito m;
    // Only the first file record's name and bytes are read; with none the model stays empty.
    if (mMdb->RecordCount() > 0) {
        const TXVariant name = mMdb->GetValueAt(0, "nome_arquivo");
        const TXVariant bytes = mMdb->GetValueAt(0, "arquivo_mdb");
        m.NomeArquivo = name.IsEmptyOrNull() ? std::string() : name.AsString();
        m.ArquivoMdb = bytes.IsEmptyOrNull() ? std::string() : bytes.AsString();
    }
    return m;
}

void TFModGabaritoCad::ExportFile() {
    const std::string folder = ChooseFolderDialog(Utf8ToCp1252("Selecione o diretório"));
    // An empty folder means the dialog was cancelled.
    if (folder.empty())
        return; // cancelled
    TXModGabarito model = FromRecords();
    model.OnWait = [this](const std::string& stage) { SetWaitText(stage); };
    // Edits are denied during the export and allowed again whether it succeeds or throws.
    DenyEdits();
    try {
        model.Export(folder);
    } catch (...) {
        AllowEdit();
        throw;
    }
    AllowEdit();
}
