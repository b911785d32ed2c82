/*
 * Runs a selection screen, with a button column on the left and, on the right, search controls
 * above a list bound to the session's "grid" statement. A screen's search prepares the statement
 * and calls RunSearch, which holds the search disabled through a deny counter until the session
 * reports the select finished, failed or aborted. Meanwhile the fetch events bind the list, feed
 * it pages and refresh the percentage in the caption. The registration buttons open a registration
 * frame that carries the current row's key, and when it closes saved the list is patched in place.
 * For a lookup, "Selecionar" copies the chosen rows into the caller's call data and closes with 1.
 */
#include "frames/UFXSel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UFXCad.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "printing/UXPrintList.h"
#include "shell/UFXMain.h"
#include "shell/UXUserRights.h"
#include "sql/UXSQL.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// Session events carry the id of their statement, and only those for the search statement concern
// the list.
bool IsGrid(const std::string& id) {
    return SameText(id, TFXSel::kGridId);
}

// Breaks the primary key on ';' into trimmed names and drops empty pieces, so a doubled or
// trailing ';' adds no name.
std::vector<std::string> KeyNames(const std::string& primaryKey) {
    std::vector<std::string> names;
    std::string rest = primaryKey;
    while (!rest.empty()) {
        const std::string name = Trim(CutToken(rest, ";"));
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// A row has values once the whole result has loaded or once it is no longer a placeholder.
bool Loaded(const TXSQL& sql, int index) {
    return sql.Records().Complete || sql.RecordState(index) != rsPlaceholder;
}

// The rows of the list that have arrived, as the list shows them.
class TXSelPrintSource : public TXPrintListSource {
public:
    // Takes the indexes of arrived rows once, at construction, up to the smaller of the
    // statement's record count and the grid's row count. A grid with no statement prints no rows.
    explicit TXSelPrintSource(TXSQLGrid& grid) : mGrid(grid) {
        if (TXSQL* sql = grid.SQL())
            for (int i = 0; i < std::min(sql->RecordCount(), grid.RowCount()); ++i)
                if (Loaded(*sql, i))
                    mRows.push_back(i);
    }
    int ColumnCount() const override { return static_cast<int>(mGrid.Columns().size()); }
    TXPrintListColumn Column(int index) const override {
        const TXGridCol& c = mGrid.Columns().at(static_cast<size_t>(index));
        TXPrintListColumn out;
        out.Title = c.Title;
        out.Width = c.Width;
        // Turns the grid's alignment letter into the print list's code: 'R' and 'P' give 1, 'C'
        // gives 2, and any other letter gives 0.
        out.Align = c.Align == 'R' || c.Align == 'P' ? 1 : c.Align == 'C' ? 2 : 0;
        return out;
    }
    int RowCount() const override { return static_cast<int>(mRows.size()); }
    std::string Cell(int row, int column) const override {
        // Print rows index mRows, so placeholder rows leave no gaps: with grid rows 0, 1 and 3
        // loaded, print row 2 reads grid row 3.
        return mGrid.CellText(column, mRows.at(static_cast<size_t>(row)));
    }

private:
    TXSQLGrid& mGrid;
    std::vector<int> mRows;
};

} // namespace

TFXSel::TFXSel(QWidget* container) : TFXFrameSession(container) {
    auto* layout = new QHBoxLayout(this);
    mButtons = new QVBoxLayout;
    layout->addLayout(mButtons);
    mRight = new QVBoxLayout;
    layout->addLayout(mRight, 1);
    mTop = new QHBoxLayout;
    mRight->addLayout(mTop);

    // Captions are UTF-8 literals converted to code page 1252. autoDefault is off so that none of
    // these buttons becomes a default button that Enter would press.
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(ToQString(Utf8ToCp1252(caption)), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        mButtons->addWidget(b);
        return b;
    };
    BSearch = button("BSearch", "Procurar");
    BSelect = button("BSelect", "Selecionar");
    BInsert = button("BInsert", "Incluir");
    BUpdate = button("BUpdate", "Alterar");
    BConsult = button("BConsult", "Consultar");
    BDelete = button("BDelete", "Excluir");
    BPrint = button("BPrint", "Imprimir");
    // Marks the slot after "Imprimir" and before the stretch. AddButton inserts there, so a
    // screen's buttons stay above the stretch and "Sair" stays at the bottom.
    mNextButton = mButtons->count();
    mButtons->addStretch(1);
    BExit = button("BExit", "Sair");
    // These set only the starting look. The deny counters taken below hold that state until
    // SessionReady and CallDataSet call the matching Allow.
    BSearch->setEnabled(false);
    BSelect->setVisible(false);

    SG = new TXSQLGrid(this);
    SG->setObjectName(QStringLiteral("SG"));
    SG->SetItemHeight(18);
    SG->SetMultiSelect(false);
    SG->SetNullString({}); // users see a blank cell where a value is missing
    SG->SetTabStop(true);
    mRight->addWidget(SG, 1);
    SG->OnDblClick = [this](TXSQLGrid&) {
        // Only a call for several records keeps the double click for its marks.
        if (SG->MultiSelect() && CallData().MultiSelect)
            return;
        // The double click posts a click instead of selecting directly. click() does nothing on a
        // disabled button, and SelectRows itself returns while the button is hidden.
        Post(
            0, [this] { BSelect->click(); }, this);
    };

    // Each button's handler runs inside Guarded, the same wrapping used for the session callbacks
    // and for Escape.
    const auto on = [this](QPushButton* b, auto&& f) {
        connect(b, &QPushButton::clicked, this, [f] { Guarded(f); });
    };
    // BSearchClick is virtual. A screen's override calls the base first, which throws while the
    // search is denied, then prepares the statement and calls RunSearch.
    on(BSearch, [this] { BSearchClick(); });
    on(BSelect, [this] { SelectRows(); });
    on(BInsert, [this] { OpenCadClick(coInsert); });
    on(BUpdate, [this] { OpenCadClick(coUpdate); });
    on(BConsult, [this] { OpenCadClick(coConsult); });
    on(BDelete, [this] { OpenCadClick(coDelete); });
    on(BPrint, [this] { Print(); });
    on(BExit, [this] { Close(0, false); });

    // The session raises these for every statement, and the handlers filter down to "grid"
    // themselves.
    Session().OnFetchStruct = [this](TXSQLSessionGUI&, const std::string& id, TXSQL& sql, int32_t count,
                                     bool& abort) {
        Guarded([&] { SessionFetchStruct(id, sql, count, abort); });
    };
    Session().OnFetch = [this](TXSQLSessionGUI&, const std::string& id, TXSQL& sql, int32_t start,
                               int32_t count,
                               bool& abort) { Guarded([&] { SessionFetch(id, sql, start, count, abort); }); };

    // Connects at once: the buttons must exist.
    mSelControl = new TXSelControl(this);

    // Starts stale, with one denial level each on search and select. SessionReady releases the
    // search level, CallDataSet releases the select level, and an Allow without a matching Deny
    // throws.
    MarkSearchStale();
    DenySearch();
    DenySelect();
    // The screen's constructor sets the rights option and the registration class after this one.
    Post(
        0, [this] { ApplyRights(); }, this);
}

TFXSel::~TFXSel() {
    // Detaches the session's fetch callbacks first, so no page reaches a list that is being torn
    // down.
    Session().OnFetchStruct = nullptr;
    Session().OnFetch = nullptr;
    // Screens hang their handlers on the list; they are destroyed already and must not hear the unbinding.
    SG->OnChangedRow = nullptr;
    SG->OnEnterRow = nullptr;
    SG->OnExitRow = nullptr;
    SG->OnChangeSelection = nullptr;
    SG->OnChangedSelection = nullptr;
    SG->OnCheckAvailable = nullptr;
    SG->OnReadData = nullptr;
    SG->OnSetColor = nullptr;
    SG->OnColumnClick = nullptr;
    SG->OnColumnDblClick = nullptr;
    SG->OnDblClick = nullptr;
    // Unbinds last, after every handler is cleared, so nothing the unbinding reports reaches a
    // screen.
    SG->Bind(nullptr);
}

// ---- building a screen ---------------------------------------------------------------------------------

QPushButton* TFXSel::AddButton(const QString& caption) {
    // Inserts at mNextButton and then advances it, so added buttons appear in the order they were
    // added, below "Imprimir" and above the stretch.
    auto* b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    mButtons->insertWidget(mNextButton++, b);
    return b;
}

TFSearchPageControl* TFXSel::AddSearchPages() {
    // Made once; any later call returns the same control.
    if (SPC)
        return SPC;
    SPC = new TFSearchPageControl(this);
    // Index 0 puts the pages first in the top row, ahead of an order group or any screen widgets
    // already added there.
    mTop->insertWidget(0, SPC, 1);
    connect(SPC, &TFSearchPageControl::changed, this, [this] { MarkSearchStale(); });
    connect(SPC, &TFSearchPageControl::searchRequested, this, [this] {
        // Enter in a search field clicks only while the search is allowed and the button is not
        // hidden by rights.
        if (BSearch->isEnabled() && BSearch->isVisibleTo(this))
            BSearch->click();
    });
    return SPC;
}

TFOrderRadioGroup* TFXSel::AddOrderGroup() {
    if (ORG)
        return ORG;
    ORG = new TFOrderRadioGroup(this);
    mTop->addWidget(ORG);
    connect(ORG, &TFOrderRadioGroup::changed, this, [this] { MarkSearchStale(); });
    return ORG;
}

QScrollArea* TFXSel::AddSubScrollBox() {
    // The box is held by the frame control, so a box already set there is reused.
    if (QScrollArea* box = mSelControl->SubScrollBox)
        return box;
    auto* box = new QScrollArea(this);
    box->setObjectName(QStringLiteral("SubScrollBox"));
    box->setWidgetResizable(true);
    // Stays hidden until UpdateSubScrollBox finds a registration open in it.
    box->hide();
    mRight->addWidget(box, 1);
    mSelControl->SubScrollBox = box;
    return box;
}

bool TFXSel::HasScreenRight(const char* code) const {
    return UserRights().HasRight(mSelControl->LocalRightsName, code);
}

void TFXSel::ApplyRights() {
    // Set first, so showEvent does not apply the rights again over a screen's own later changes.
    mRightsApplied = true;
    // Without a registration class, the four registration buttons are hidden whatever the rights
    // are. The codes INC, ALT, CON, EXC and PRO are checked against the frame control's
    // LocalRightsName.
    const bool hasCad = !GetCadClass().empty();
    const auto right = [&](const char* code) { return HasScreenRight(code); };
    BInsert->setVisible(hasCad && right("INC"));
    BUpdate->setVisible(hasCad && right("ALT"));
    BConsult->setVisible(hasCad && right("CON"));
    BDelete->setVisible(hasCad && right("EXC"));
    // Hidden only: screens that search at once still open filled.
    BSearch->setVisible(right("PRO"));
}

void TFXSel::showEvent(QShowEvent* event) {
    TFXFrameSession::showEvent(event);
    // Once: a screen may change the buttons itself afterwards.
    if (!mRightsApplied)
        ApplyRights();
    if (!mTabsOrdered) {
        mTabsOrdered = true;
        OrderTabs();
    }
}

// The button column is made before the screen's search fields and Tab follows the making: it must
// go through the search fields first, then the list, then the buttons from top to bottom.
void TFXSel::OrderTabs() {
    // Keeps only the buttons that take Tab focus, in layout order, which is their order from top
    // to bottom.
    std::vector<QWidget*> buttons;
    for (int i = 0; i < mButtons->count(); ++i)
        if (QWidget* b = mButtons->itemAt(i)->widget(); b && (b->focusPolicy() & Qt::TabFocus))
            buttons.push_back(b);
    QWidget* last = nullptr; // the last search field
    // Walks the focus chain from this frame back round to itself. It keeps the last focusable
    // widget that lies inside the frame but is neither in the list nor one of the buttons. With no
    // search fields, the order starts at the list.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !SG->isAncestorOf(w) &&
            std::find(buttons.begin(), buttons.end(), w) == buttons.end())
            last = w;
    std::vector<QWidget*> order;
    if (last)
        order.push_back(last);
    order.push_back(SG->Surface());
    order.insert(order.end(), buttons.begin(), buttons.end());
    // Chains neighbouring pairs, so the search fields keep their own order among themselves and
    // only the last one is tied to the list.
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---- counters --------------------------------------------------------------------------------------------

void TFXSel::DenySearch() {
    // Denials nest, and only the first level disables the button. With a count of 2, one
    // AllowSearch leaves it disabled and the second enables it.
    if (mSearchDenyCount == 0)
        BSearch->setEnabled(false);
    ++mSearchDenyCount;
}

void TFXSel::AllowSearch() {
    // An Allow with no matching Deny throws instead of driving the count below zero.
    if (mSearchDenyCount == 0)
        throw std::runtime_error("AllowSearch out of DenySearch");
    if (--mSearchDenyCount == 0)
        BSearch->setEnabled(true);
}

void TFXSel::DenySelect() {
    // Select denial hides the button rather than disabling it, so a screen opened without a caller
    // shows no "Selecionar".
    if (mSelectDenyCount == 0)
        BSelect->setVisible(false);
    ++mSelectDenyCount;
}

void TFXSel::AllowSelect() {
    if (mSelectDenyCount == 0)
        throw std::runtime_error("AllowSelect out of DenySelect");
    if (--mSelectDenyCount == 0)
        BSelect->setVisible(true);
}

// ---- searching -------------------------------------------------------------------------------------------

void TFXSel::MarkSearchStale() {
    mSearchStale = true;
    // The red bold caption is the only visible sign that the list no longer matches the search
    // fields; ResetSearchButtonStyle clears it when a search runs.
    BSearch->setStyleSheet(QStringLiteral("QPushButton { color: red; font-weight: bold; }"));
}

void TFXSel::ResetSearchButtonStyle() {
    mSearchStale = false;
    BSearch->setStyleSheet(QStringLiteral("QPushButton { color: black; }"));
}

void TFXSel::BSearchClick() {
    if (!BSearch->isEnabled())
        throw std::runtime_error("Trying to search while denied");
    SG->Surface()->setFocus();
}

void TFXSel::RunSearch() {
    // A search replaced while it runs never ends by itself: its level of DenySearch ends here.
    if (mSearchRunning) {
        mSearchRunning = false;
        AllowSearch();
    }
    // Each run holds one denial level. It is released by SessionSelect, by SessionSQLError or by
    // an aborted SessionFetchStruct, each of which also clears mSearchRunning.
    DenySearch();
    ResetSearchButtonStyle();
    // Unbinds the list and frees the previous result before the new select, so the list is never
    // bound to a freed statement.
    SG->Bind(nullptr);
    Session().FreeSQL(kGridId);
    // If Select throws, the level just taken is given back so the search stays usable, and
    // mSearchRunning is set only once the select has been sent.
    try {
        Session().Select(kGridId);
        mSearchRunning = true;
    } catch (...) {
        AllowSearch();
        throw;
    }
    UpdateCaption();
}

bool TFXSel::RunBuiltSearch() {
    TXSQL& sql = Session().SQL();
    // Both builders write into the session's prepared statement. A false from either clears its
    // text and parameters, so the next search starts from an empty statement.
    if ((SPC && !SPC->BuildCondition(sql)) || (ORG && !ORG->BuildOrder(sql))) {
        sql.ClearSQL();
        sql.ClearParams();
        return false;
    }
    RunSearch();
    return true;
}

void TFXSel::SessionReady() {
    TFXFrameSession::SessionReady();
    // A session opened again (a new login) finds the screen already going.
    if (!mReady) {
        // mReady guards the single release of the edit and search levels taken at construction.
        // Releasing them again on a new login would leave the counters unmatched.
        mReady = true;
        AllowEdit();
        AllowSearch();
    }
    UpdateCaption();
}

// Receives the result's row count before any rows. Above 30000 rows the search is refused with a
// warning, above 1000 the user must confirm, and up to 1000 it goes on silently. For example, 5000
// rows asks first, while 40000 aborts.
void TFXSel::SessionFetchStruct(const std::string& id, TXSQL& sql, int count, bool& abort) {
    if (!IsGrid(id))
        return;
    UpdateCaption();
    const std::string records = Utf8ToCp1252("Esta pesquisa retornará ") +
                                FormatInteger("###,###,###,##0", count) + " registros.\r\n";
    if (count > 30000) {
        ShowWarning(records + Utf8ToCp1252("Faça uma pesquisa mais específica"));
        abort = true;
    } else if (count > 1000) {
        BringIntoView(this);
        abort = !::Confirm(records + "Continua?");
    }
    if (abort) {
        // The server holds the whole result until the statement is freed.
        Session().FreeSQL(kGridId);
        // An abort ends the run here, giving back its denial level the way SessionSelect would.
        mSearchRunning = false;
        AllowSearch();
        UpdateCaption();
        return;
    }
    // Starts the clock that SessionFetch uses to limit caption updates.
    mLastProgress = QDateTime::currentDateTime();
    Post(
        0, [this] { UpdateCaption(); }, this);
    // Binding only after the checks keeps an aborted result out of the list.
    SG->Bind(&sql);
    SG->ReloadCount();
}

void TFXSel::SessionFetch(const std::string& id, TXSQL& sql, int start, int count, bool& abort) {
    (void)abort;
    // Pages of a statement other than the one bound to the list are ignored.
    if (!IsGrid(id) || SG->SQL() != &sql)
        return;
    SG->RowsArrived(start, count);
    const QDateTime now = QDateTime::currentDateTime();
    // Refreshes the caption at most once a second, however fast the pages arrive.
    if (mLastProgress.msecsTo(now) > 1000) {
        UpdateCaption();
        mLastProgress = now;
    }
}

void TFXSel::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXFrameSession::SessionSelect(id, sql);
    if (!IsGrid(id))
        return;
    // The select has finished: the bound list re-reads the result, and the run's denial level is
    // released.
    if (SG->SQL() == &sql)
        SG->Reselect();
    mSearchRunning = false;
    AllowSearch();
    UpdateCaption();
}

void TFXSel::SessionSQLError(const std::string& id, const std::string& error) {
    TFXFrameSession::SessionSQLError(id, error);
    if (!IsGrid(id))
        return;
    // The session frees the statement after this event.
    SG->Bind(nullptr);
    // The error text follows a fixed "Erro:" heading, and the search becomes available again so
    // the user can correct it.
    ShowError("Erro:\r\n" + error);
    mSearchRunning = false;
    AllowSearch();
    UpdateCaption();
}

QString TFXSel::GetCaption() const {
    // While the session has selects pending, appends the share of loaded rows, so 250 loaded of
    // 1000 gives " 25%". max(1, …) avoids division by zero, and the 64-bit product keeps
    // LoadedCount*100 from overflowing. With no list bound yet it appends "...".
    QString caption = TFXFrameSession::GetCaption();
    TXSQLSession* s = Session().Session();
    if (!s || s->PendingSelects() <= 0)
        return caption;
    if (TXSQL* sql = SG->SQL()) {
        const int expected = std::max(1, sql->RecordCount());
        const int64_t percent = static_cast<int64_t>(sql->Records().LoadedCount) * 100 / expected;
        return caption + QStringLiteral(" %1%").arg(percent);
    }
    return caption + QStringLiteral("...");
}

// ---- registrations --------------------------------------------------------------------------------------

std::string TFXSel::GetCadClass() {
    // Starts from the frame control's class, which its OnCadClass handler may replace on each
    // call.
    std::string cadClass = mSelControl->CadClass;
    if (mSelControl->OnCadClass)
        mSelControl->OnCadClass(*mSelControl, cadClass);
    return cadClass;
}

int TFXSel::GetCadOpenMode() {
    return omCad;
}

bool TFXSel::CanOpenCad(int op) {
    // An insert waits until every page has arrived, because RefreshAfterCad adds the new row only
    // to a complete result. The other operations need a current row that has arrived.
    if (op == coInsert) {
        TXSQL* sql = SG->SQL();
        if (!CheckOrError(!sql || sql->Records().Complete,
                          Utf8ToCp1252("Aguarde a carga dos registros para fazer inclusões")))
            return false;
    } else if (!SG->HasCurrentRecord()) {
        // An enabled search means nothing is loading, so a missing row is an empty list rather
        // than a page still on its way.
        ShowError(BSearch->isEnabled() ? Utf8ToCp1252("Este registro está vazio")
                                       : Utf8ToCp1252("Este registro ainda não foi carregado"));
        return false;
    }
    bool allow = true;
    // The screen's handler has the last word and may set allow to false.
    if (mSelControl->OnCadCreating)
        mSelControl->OnCadCreating(*mSelControl, op, allow);
    return allow;
}

TFXFrame* TFXSel::OpenCadInPanel() const {
    QScrollArea* box = GetSubScrollBox();
    if (!box)
        return nullptr;
    // Looks for a child frame in the sub scroll box, which may be the parent frame's box. A child
    // that is closing does not count, so a new one can open while the old one goes away.
    for (TFXFrame* child : Children())
        if (child->Container() == box && !child->Closing())
            return child;
    return nullptr;
}

void TFXSel::OpenCadClick(int op) {
    if (!CanOpenCad(op))
        return;
    // One registration at a time in the panel.
    if (TFXFrame* open = OpenCadInPanel()) {
        BringIntoView(open);
        return;
    }
    OpenCad(GetCadClass(), op, GetSubScrollBox(), GetCadOpenMode());
}

TFXFrame* TFXSel::OpenCad(const std::string& cadClass, int op, QWidget* container, int openMode) {
    // A null from OpenFrame ends here with nothing recorded.
    TFXFrame* cad = ::OpenFrame(cadClass, this, nullptr, container, openMode);
    if (!cad)
        return nullptr;
    // Remembers the class it was opened under. CalledClosed prefers this to the frame's own class
    // name when it decides whether the frame is this screen's registration.
    mCadClasses[cad] = cadClass;
    UpdateSubScrollBox();
    // The operation and the key are set before the screen's OnCadCreated runs, so that handler
    // receives a prepared frame.
    cad->SetCadOp(op);
    CadCreated(cad, op);
    return cad;
}

void TFXSel::CadCreated(TFXFrame* cad, int op) {
    // The key is passed for every operation except an insert with no current row; an insert from a
    // current row copies that row's key too.
    if (!(op == coInsert && !SG->HasCurrentRecord())) {
        TXSQL* sql = SG->SQL();
        for (const std::string& name : KeyNames(mSelControl->PrimaryKey)) {
            // A key name that is missing from the result, or the lack of any statement, throws.
            if (!sql || sql->Struct().IndexOf(name) < 0)
                throw std::runtime_error("Column not found for field in primary key: " + name);
            const TXVariant& v = sql->FieldValueAt(SG->ItemIndex(), name);
            // Values pass as strings, and a null or empty value passes as an empty string.
            cad->Params().ValueOf(name).SetString(v.IsEmptyOrNull() ? std::string() : v.AsString());
        }
    }
    if (mSelControl->OnCadCreated)
        mSelControl->OnCadCreated(*mSelControl, cad);
}

void TFXSel::UpdateSubScrollBox() {
    if (QScrollArea* box = mSelControl->SubScrollBox)
        box->setVisible(OpenCadInPanel() != nullptr);
}

void TFXSel::CalledClosed(TFXFrame* called) {
    // Every closed child leaves mCadClasses. The list is refreshed only for a TFXCad closed with a
    // non-zero value while a result is bound.
    TFXFrameSession::CalledClosed(called);
    std::string opened;
    if (const auto it = mCadClasses.find(called); it != mCadClasses.end()) {
        opened = it->second;
        mCadClasses.erase(it);
        UpdateSubScrollBox();
    }
    auto* cad = qobject_cast<TFXCad*>(called);
    if (!cad || cad->CloseValue() == 0 || !SG->SQL())
        return;
    // With no recorded class, the Qt class name is compared with GetCadClass.
    const std::string cadClass = opened.empty() ? std::string(cad->metaObject()->className()) : opened;
    // The registration's main record set is its data source's statement for its data entry's id,
    // and only when both are set.
    TXSQL* recordSet = cad->DS && cad->DE ? cad->DS->GetStatement(cad->DE->Id(), false) : nullptr;
    RefreshAfterCad(cad->CadOp(), SameText(cadClass, GetCadClass()), cad->Params(), recordSet);
}

void TFXSel::RefreshAfterCad(int op, bool ownClass, const TXDataList& params, TXSQL* recordSet) {
    TXSQL* sql = SG->SQL();
    if (!sql)
        return;
    MarkSearchStale();
    // Pages still arriving land at fixed positions: rows added or removed now would shift them.
    if (!sql->Records().Complete)
        return;
    // Kept to restore the position when the edited row cannot be found.
    const int remembered = SG->ItemIndex();
    TXDataList keys;
    for (const std::string& name : KeyNames(mSelControl->PrimaryKey))
        if (const TXDataListValue* v = params.Find(name))
            keys.ValueOf(name).SetVariant(v->AsVariant());
    // With no key there is nothing to find: any row would match.
    bool found = false;
    int foundIndex = -1;
    // Searches from the first record and then reads RecNo as the matched row.
    if (sql->RecordCount() > 0 && keys.Count() > 0) {
        sql->First();
        found = sql->Locate(keys);
        foundIndex = sql->RecNo();
    }
    if (op != coInsert && !found) {
        sql->SetRecNo(remembered);
        SG->Repaint();
        return;
    }
    int row = foundIndex;
    // Reaching this point without a match means an insert, which gets a new loaded row at the end.
    // An insert of this screen's own class appends even when the key matched, while an insert of
    // another class reuses the matched row.
    if (!found || (op == coInsert && ownClass)) {
        sql->InsertRecord(-1, rsLoaded);
        SG->ReloadCount();
        row = sql->RecordCount() - 1;
    }
    SG->SetItemIndex(row);
    sql->SetRecNo(row);
    // A delete removes the row. Otherwise each list field whose name also appears in the
    // registration's record set is copied from it, provided that record set is on a record.
    if (op == coDelete) {
        SG->DeleteRow(row);
    } else if (recordSet && !recordSet->Eof() && !recordSet->Bof()) {
        for (int f = 0; f < sql->Struct().FieldCount(); ++f) {
            const std::string& name = sql->Struct().Field(f).Name;
            if (recordSet->Struct().IndexOf(name) >= 0)
                sql->SetFieldValueAt(row, name, recordSet->FieldValue(name));
        }
    }
    SG->Repaint();
}

// ---- selecting ---------------------------------------------------------------------------------------

void TFXSel::CallDataSet() {
    TFXFrameSession::CallDataSet();
    // The caller's data releases the select level taken at construction, and a call for several
    // records turns on marks.
    AllowSelect();
    if (CallData().MultiSelect)
        SG->SetMultiSelect(true);
}

void TFXSel::ConnectFrameControl() {
    TFXFrameSession::ConnectFrameControl();
    if (!BSelect)
        return;
    // Before OpenFrame sets the caller this sees none; CallDataSet shows the button then.
    BSelect->setVisible(Caller() != nullptr && mSelectDenyCount == 0);
}

QScrollArea* TFXSel::GetSubScrollBox() const {
    // Uses the parent frame's box when there is a parent frame, so nested selections open their
    // registrations in the same panel.
    if (TFXFrame* outer = ParentFrame(this))
        return outer->GetSubScrollBox();
    return mSelControl->SubScrollBox;
}

void TFXSel::SelectRows() {
    // Returns quietly while "Selecionar" is disabled or hidden, whichever path called it.
    if (!BSelect->isEnabled() || !BSelect->isVisibleTo(this))
        return;
    TXSQL* sql = SG->SQL();
    if (!sql || sql->RecordCount() == 0 || SG->ItemIndex() < 0)
        return;
    TXCallData& data = CallData();
    // Each chosen row becomes one call-data record holding every field of the result, by name.
    const auto append = [&](int index) {
        data.Append();
        for (int f = 0; f < sql->Struct().FieldCount(); ++f) {
            const std::string& name = sql->Struct().Field(f).Name;
            data.Write(name, sql->FieldValueAt(index, name));
        }
    };
    // Marks count only when the caller asked for several records (a list may allow marks for its own
    // work); with none marked, the highlighted row is the choice.
    if (SG->MultiSelect() && CallData().MultiSelect)
        for (int i = 0; i < sql->RecordCount(); ++i)
            if (sql->RecordMark(i) != 0 && Loaded(*sql, i))
                append(i);
    if (data.Count() == 0) {
        // A row still grey has no values to return.
        if (!SG->HasCurrentRecord())
            return;
        append(SG->ItemIndex());
    }
    // Rewinds the call data for the caller. If the close is refused, the records are cleared so a
    // later selection does not add to them.
    data.First();
    if (!Close(1, false))
        data.ClearRecords();
}

void TFXSel::keyPressEvent(QKeyEvent* event) {
    // Not from a registration open inside the list's panel.
    const QWidget* focus = QApplication::focusWidget();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Caller() &&
        (!focus || ParentFrame(focus) == this)) {
        Guarded([this] { Close(0, false); });
        event->accept();
        return;
    }
    TFXFrameSession::keyPressEvent(event);
}

// ---- printing -----------------------------------------------------------------------------------------

void TFXSel::Print() {
    TXSelPrintSource source(*SG);
    // Prints the rows loaded at this moment under the base caption, which leaves out the loading
    // percentage.
    PrintList(FromQString(TFXFrameSession::GetCaption()), source, this);
}
