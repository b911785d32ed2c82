/*
 * Lists the genotyping projects of the crop, season and agreement picked in a
 * TFCulturaSafraConvenioCombo and opens each project's registration and work screens. Any change
 * of the three choices marks the search stale, and BSearchClick queries genotipagem filtered by
 * the three ids. UpdateWorkButtons sets the five work buttons from TXGenotipagemButtons rules
 * whenever the row changes or the kGridId data arrives. WorkClick builds the same rules again at
 * click time, opens the chosen screen with the button's params and records it in mOpened, so
 * CalledClosed can mark the search stale. A find_prj_genotipagem param presets the chooser and
 * runs one search once the agreement is set.
 */
#include "genotyping/UFGenotipagemSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "genotyping/UXTipoColeta.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXUserRights.h"
#include "sql/UXSQL.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {

// The collection type's caption comes with the rows.
const std::string kSelect =
    "id, projeto_codigo, sequencia_inicial, tipo_coleta, total_placa, pesquisador_responsavel, "
    "responsavel_coleta, data_envio, data_resultado, status, status_prod, status_merge, " +
    TipoColetaCaseSQL("tipo_coleta") + " AS nome_tipo_coleta";

// Null or empty values read as an empty string, so row fields never carry a null.
std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// Null or empty values read as 0, the same value CurrentRow uses for "no id".
int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

} // namespace

TFGenotipagemSel::TFGenotipagemSel(QWidget* container) : TFXSel(container) {
    setObjectName(QStringLiteral("FGenotipagemSel"));
    SelControl()->FrameCaption = QString::fromUtf8("Genotipagem / Projeto");
    SelControl()->LocalRightsName = TXGenotipagemButtons::kScreen;
    SelControl()->CadClass = "TFGenotipagemCad";
    SelControl()->PrimaryKey = "id";
    // A new project is registered in the place chosen in the combo: its three ids go into the
    // registration frame's params as soon as the frame exists.
    SelControl()->OnCadCreated = [this](TXSelControl&, TFXFrame* cad) {
        cad->Params().ValueOf("id_cultura").SetVariant(mCombo->SelectedCropId());
        cad->Params().ValueOf("id_safra").SetVariant(mCombo->SelectedSeasonId());
        cad->Params().ValueOf("id_convenio").SetVariant(mCombo->SelectedAgreementId());
    };

    // The combo is built inside this holder; the minimum size of 260 by 90 keeps room for it in
    // the top layout.
    auto* holder = new QWidget(this);
    holder->setMinimumSize(260, 90);
    TopLayout()->addWidget(holder);
    mCombo = new TFCulturaSafraConvenioCombo(holder);
    // SPC is configured only after AddSearchPages has run, and ORG only after AddOrderGroup.
    AddSearchPages();
    SPC->ConfigNome.Caption = "Projeto";
    SPC->ConfigNome.Column = "projeto_codigo";
    SPC->ConfigNome.Kind = 1;
    SPC->Config3.Caption = "Pesquisador Resp";
    SPC->Config3.Column = "pesquisador_responsavel";
    SPC->Config3.Kind = 1;
    // Only the name page (project code) and the third page (researcher) stay in use; the TSID page
    // is removed.
    SPC->RemovePage(SPC->TSID);
    AddOrderGroup();
    // The "Projeto" order sorts by code and then by starting plate sequence, so plates of one code
    // follow each other.
    ORG->SetItems({{"Projeto", "projeto_codigo, sequencia_inicial"},
                   {Utf8ToCp1252("Previsão de Envio"), "data_envio"}});
    // Each line names a column of kSelect and its caption; nome_tipo_coleta is the caption alias
    // computed in kSelect, not a table column.
    SG->SetScript(Utf8ToCp1252("id;ID;50;R;S\n"
                               "projeto_codigo;Proj. Genotipagem;120;L;S\n"
                               "sequencia_inicial;Placa Inicial;70;R;S\n"
                               "total_placa;Qte Placa;60;R;S\n"
                               "nome_tipo_coleta;Coleta;80;L;S\n"
                               "data_envio;Prev. Envio;80;C;S\n"
                               "data_resultado;Prev. Resultado;90;C;S\n"
                               "pesquisador_responsavel;Pesquisador Resp.;150;L;S\n"
                               "status;ST;30;R;S\n"
                               "status_prod;A/B;30;R;S\n"
                               "status_merge;C;30;R;S\n"));
    // Crop and season changes only mark the list stale; the search itself waits for the user or,
    // when a find is pending, for the agreement.
    connect(mCombo, &TFCulturaSafraConvenioCombo::CropChanged, this, [this] { MarkSearchStale(); });
    connect(mCombo, &TFCulturaSafraConvenioCombo::SeasonChanged, this, [this] { MarkSearchStale(); });
    connect(mCombo, &TFCulturaSafraConvenioCombo::AgreementChanged, this, [this] {
        MarkSearchStale();
        // Opened from the locate screen: the list searches once the chooser holds the project's place.
        if (mFindPending && BSearch->isEnabled() && !mCombo->SelectedAgreementId().IsEmptyOrNull()) {
            mFindPending = false;
            BSearch->click();
        }
    });

    // The buttons are made in the order the rules return them: the loop index i is both the mWork
    // position and the index WorkClick receives, giving object names BWork0 to BWork4.
    const char* captions[] = {"Tratamento/Lote", "Placa / Poço", "Plantio/Coleta", "Laboratório",
                              "Relatórios"};
    for (size_t i = 0; i < std::size(captions); ++i) {
        QPushButton* b = AddButton(QString::fromUtf8(captions[i]));
        b->setObjectName(QStringLiteral("BWork%1").arg(i));
        connect(b, &QPushButton::clicked, this, [this, i] { WorkClick(i); });
        mWork.push_back(b);
    }
    // Moving to another row reads a new project, so the buttons are set again.
    SG->OnChangedRow = [this](TXCustomGrid&, int, int) { UpdateWorkButtons(); };
    // Params are filled by the opener only after the frame is built (WorkClick and OpenPlates set
    // them after OpenFrame returns), so reading them is posted rather than done here.
    Post(
        0, [this] { TakeFindParams(); }, this);
    // With no row yet the rules get a null row, which sets the buttons for "nothing selected".
    UpdateWorkButtons();
    resize(900, 520);
}

TFGenotipagemSel::~TFGenotipagemSel() {
    // The list is unbound while the base goes: no button to update any more.
    SG->OnChangedRow = nullptr;
}

// Without find_prj_genotipagem nothing changes; with it, each of the three ids present overwrites
// the combo's initial id and a missing one leaves it as it was.
void TFGenotipagemSel::TakeFindParams() {
    const TXDataListValue* find = Params().Find("find_prj_genotipagem");
    if (!find)
        return;
    for (const auto& [name, target] : {std::pair<const char*, int*>{"id_cultura", &mCombo->InitialCropId},
                                       {"id_safra", &mCombo->InitialSeasonId},
                                       {"id_convenio", &mCombo->InitialAgreementId}})
        if (const TXDataListValue* v = Params().Find(name))
            *target = v->AsVariant().AsInt();
    SPC->SetActivePage(SPC->TSNome);
    // The project code is wrapped in percent signs on the name page: a find of "ABC" becomes
    // "%ABC%".
    SPC->ESearchNome->setText(ToQString("%" + find->AsString() + "%"));
    // The search itself runs from the AgreementChanged handler, once the combo holds the project's
    // agreement.
    mFindPending = true;
}

// The base call runs first; when the combo's choice fails CheckChoice nothing is queried.
void TFGenotipagemSel::BSearchClick() {
    TFXSel::BSearchClick();
    if (!mCombo->CheckChoice())
        return;
    TXSQL& sql = Session().SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.AddSelect(kSelect);
    sql.AddFrom("genotipagem");
    // All three ids filter the projects, so the list only holds projects of the chosen crop,
    // season and agreement.
    sql.AddWhere("id_cultura =:id_cultura");
    sql.AddWhere("id_safra =:id_safra");
    sql.AddWhere("id_convenio =:id_convenio");
    sql.ParamInteger("id_cultura", mCombo->SelectedCropId());
    sql.ParamInteger("id_safra", mCombo->SelectedSeasonId());
    sql.ParamInteger("id_convenio", mCombo->SelectedAgreementId());
    RunBuiltSearch();
}

// The buttons depend on the list's data, so they are set again whenever the kGridId select
// arrives.
void TFGenotipagemSel::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXSel::SessionSelect(id, sql);
    if (id == kGridId)
        UpdateWorkButtons();
}

// Returns false when there is no data, no current row or an index past the last record. The three
// place ids come from the combo, not the row, since kSelect does not read them.
bool TFGenotipagemSel::CurrentRow(TXGenotipagemRow& row) const {
    TXSQL* sql = SG->SQL();
    const int i = SG->ItemIndex();
    if (!sql || i < 0 || i >= sql->RecordCount())
        return false;
    row.Id = Int(sql->FieldValueAt(i, "id"));
    row.ProjetoCodigo = Text(sql->FieldValueAt(i, "projeto_codigo"));
    row.SequenciaInicial = Int(sql->FieldValueAt(i, "sequencia_inicial"));
    row.TipoColeta = Text(sql->FieldValueAt(i, "tipo_coleta"));
    row.Status = Int(sql->FieldValueAt(i, "status"));
    row.IdCultura = Int(mCombo->SelectedCropId());
    row.IdSafra = Int(mCombo->SelectedSeasonId());
    row.IdConvenio = Int(mCombo->SelectedAgreementId());
    return true;
}

// Rules are built on each call; HasRight checks the user's right under kScreen, and ClassExists
// asks whether a frame class of that name is registered.
TXGenotipagemButtons TFGenotipagemSel::Rules() const {
    TXGenotipagemButtons rules;
    rules.HasRight = [](const std::string& code) {
        return UserRights().HasRight(TXGenotipagemButtons::kScreen, code);
    };
    rules.ClassExists = [](const std::string& frameClass) { return FindFrameClass(frameClass) != nullptr; };
    return rules;
}

// Buttons and rules are paired by index up to the shorter of the two lists; an empty caption falls
// back to the button's name.
void TFGenotipagemSel::UpdateWorkButtons() {
    TXGenotipagemRow row;
    const bool has = CurrentRow(row);
    const std::vector<TXWorkButton> buttons = Rules().Buttons(has ? &row : nullptr);
    for (size_t i = 0; i < mWork.size() && i < buttons.size(); ++i) {
        mWork[i]->setVisible(buttons[i].Visible);
        mWork[i]->setEnabled(buttons[i].Enabled);
        mWork[i]->setText(ToQString(buttons[i].Caption.empty() ? buttons[i].Name : buttons[i].Caption));
    }
}

// The rules are built again at click time so the current row and rights decide, not those of the
// last update; an index past the returned buttons does nothing.
void TFGenotipagemSel::WorkClick(size_t index) {
    try {
        TXGenotipagemRow row;
        const bool has = CurrentRow(row);
        const std::vector<TXWorkButton> buttons = Rules().Buttons(has ? &row : nullptr);
        if (index >= buttons.size())
            return;
        const TXWorkButton& button = buttons[index];
        // A non-empty refusal is shown as a warning and nothing opens.
        const std::string refusal = TXGenotipagemButtons::ClickRefusal(button, has ? &row : nullptr);
        if (!refusal.empty()) {
            ShowWarning(refusal);
            return;
        }
        const TXFrameClass* frameClass = FindFrameClass(button.FrameClass);
        TFXMain* main = MainWindow();
        // An unregistered class or a missing main window ends the click silently.
        if (!frameClass || !main)
            return;
        TFXFrame* frame = main->OpenFrame(*frameClass, this, nullptr, nullptr, omDefault);
        if (!frame)
            return;
        for (const auto& [name, value] : button.Params)
            frame->Params().ValueOf(name).SetVariant(value);
        // The class is kept by frame so CalledClosed knows which kind of screen came back.
        mOpened[frame] = button.FrameClass;
    } catch (const std::exception& e) {
        // Any std::exception from the rules or the opening is shown as an error and the click
        // ends.
        ShowError(e.what());
    }
}

// The base runs first; only frames opened by WorkClick are considered.
void TFGenotipagemSel::CalledClosed(TFXFrame* called) {
    TFXSel::CalledClosed(called);
    const auto it = mOpened.find(called);
    if (it == mOpened.end())
        return;
    // Transfers, plate layouts and field imports change what the list shows.
    if (it->second == "TFGenotipagemTransf" || it->second == "TFGenotipagemGabarito" ||
        it->second == "TFGenotipagemPlantioColeta")
        MarkSearchStale();
    // The entry is removed for every closed frame, so mOpened never keeps a pointer to a closed
    // screen.
    mOpened.erase(it);
}
