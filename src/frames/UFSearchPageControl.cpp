/*
 * Builds a tab widget with three search pages, each described by a TTabConfig that holds its
 * caption, column, kind and edits. Every search edit emits changed when its text changes and
 * searchRequested on Enter. Setup is queued, not run in the constructor, so a screen can change
 * the configurations before the captions are applied. BuildCondition maps the current page to its
 * configuration, checks the edits with CheckAndFocus, and adds the WHERE text and its parameters
 * to a TXSQL.
 */
#include "frames/UFSearchPageControl.h"

#include "foundation/UCp1252.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "foundation/UXUpperCaseEdit.h"
#include "shell/UFXFrame.h"
#include "sql/UXSQL.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cstdint>

namespace {

// The value of an id edit, -1 when it holds no whole number of at least 0.
int64_t IdValue(const QLineEdit* edit) {
    const std::string text = Trim(FromQString(edit->text()));
    if (!IsInteger(text))
        return -1;
    int64_t v = -1;
    // An integer too large for int64_t fails here through ec and gives -1.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return -1;
    return v;
}

} // namespace

TFSearchPageControl::TFSearchPageControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SPC"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PC = new QTabWidget(this);
    layout->addWidget(PC);

    // Makes the page's edits share the frame's signals, so any search field marks the list stale
    // and Enter asks for a search.
    const auto edit = [this](QWidget* page, const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &QLineEdit::textChanged, this, &TFSearchPageControl::changed);
        connect(e, &QLineEdit::returnPressed, this, &TFSearchPageControl::searchRequested);
        return e;
    };

    TSID = new QWidget(PC);
    TSID->setObjectName(QStringLiteral("TSID"));
    auto* idLayout = new QGridLayout(TSID);
    LSearchId1 = new QLabel(QStringLiteral("="), TSID);
    ESearchId1 = edit(TSID, "ESearchId1");
    LSearchId2 = new QLabel(QStringLiteral("<="), TSID);
    ESearchId2 = edit(TSID, "ESearchId2");
    // The "<=" label only shows while the second edit holds text (UpdateIdLabels).
    LSearchId2->hide();
    idLayout->addWidget(LSearchId1, 0, 0);
    idLayout->addWidget(ESearchId1, 0, 1);
    idLayout->addWidget(LSearchId2, 0, 2);
    idLayout->addWidget(ESearchId2, 0, 3);
    idLayout->setColumnStretch(1, 1);
    idLayout->setColumnStretch(3, 1);
    connect(ESearchId2, &QLineEdit::textChanged, this, [this] { UpdateIdLabels(); });

    const auto patternPage = [&](QWidget*& page, QLineEdit*& e, const char* pageName, const char* editName) {
        page = new QWidget(PC);
        page->setObjectName(QString::fromLatin1(pageName));
        auto* l = new QHBoxLayout(page);
        e = edit(page, editName);
        // Pattern pages start with "%", so a LIKE search on them matches every row until the user
        // types.
        e->setText(QStringLiteral("%"));
        UpperCaseEdit(e);
        l->addWidget(e);
    };
    patternPage(TSNome, ESearchNome, "TSNome", "ESearchNome");
    patternPage(TS3, ESearchTS3, "TS3", "ESearchTS3");

    PC->addTab(TSID, QStringLiteral("Id"));
    PC->addTab(TSNome, QStringLiteral("Nome"));
    PC->addTab(TS3, QStringLiteral("TS3"));
    connect(PC, &QTabWidget::currentChanged, this, &TFSearchPageControl::changed);

    // The id page is kind 0 with two edits; the third page has no caption, so Setup hides it until
    // a screen gives it one.
    ConfigId = {"ID", "id", 0, ESearchId1, ESearchId2};
    ConfigNome = {"Nome", "nome", 1, ESearchNome, nullptr};
    Config3 = {"", "", 1, ESearchTS3, nullptr};

    // Setup runs after the constructor returns, once the posted call is handled.
    Post(
        0, [this] { Setup(); }, this);
}

// Maps the three page widgets to their configurations; any other widget, or no widget (no tab
// left), gives nullptr.
TTabConfig* TFSearchPageControl::ConfigOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (page == TSID)
        return &ConfigId;
    if (page == TSNome)
        return &ConfigNome;
    if (page == TS3)
        return &Config3;
    return nullptr;
}

void TFSearchPageControl::Setup() {
    for (QWidget* page : {TSID, TSNome, TS3}) {
        const int index = PC->indexOf(page);
        // A page taken out by RemovePage has no index and is skipped.
        if (index < 0)
            continue;
        // Never null here, since the page is one of the three.
        const TTabConfig* c = ConfigOf(page);
        PC->setTabText(index, ToQString(c->Caption));
        PC->setTabVisible(index, !c->Caption.empty());
    }
    // SetActivePage ignores a hidden or removed page, so the current tab stays as it was.
    SetActivePage(TSNome);
}

void TFSearchPageControl::RemovePage(QWidget* page) {
    const int index = PC->indexOf(page);
    if (index >= 0)
        PC->removeTab(index);
}

void TFSearchPageControl::SetActivePage(QWidget* page) {
    const int index = PC->indexOf(page);
    if (index >= 0 && PC->isTabVisible(index))
        PC->setCurrentIndex(index);
}

TTabConfig* TFSearchPageControl::ActiveConfig() {
    return ConfigOf(PC->currentWidget());
}

void TFSearchPageControl::UpdateIdLabels() {
    // Whitespace alone counts as no value, as in BuildCondition's trimmed check.
    const bool range = !ESearchId2->text().trimmed().isEmpty();
    LSearchId2->setVisible(range);
    LSearchId1->setText(range ? QStringLiteral(">=") : QStringLiteral("="));
}

bool TFSearchPageControl::BuildCondition(TXSQL& sql) {
    TTabConfig* c = ActiveConfig();
    if (!c)
        return false;
    // With TablePrefix "c" and column "id" the condition names "c.id".
    const std::string column = TablePrefix.empty() ? c->Column : TablePrefix + "." + c->Column;
    if (c->Kind == 1) {
        // A pattern page needs non-blank text; the text is bound as typed, untrimmed, as
        // :searchnome.
        if (!CheckAndFocus(c->Edit1, !Trim(FromQString(c->Edit1->text())).empty(),
                           Utf8ToCp1252("Informe uma condição de busca")))
            return false;
        sql.AddWhere(column + " LIKE :searchnome");
        sql.ParamString("searchnome", FromQString(c->Edit1->text()));
        return true;
    }
    // Kinds other than 0 and 1 give false without a message.
    if (c->Kind != 0)
        return false;
    const int64_t first = IdValue(c->Edit1);
    const bool hasSecond = c->Edit2 && !Trim(FromQString(c->Edit2->text())).empty();
    // The second edit is only parsed when it holds non-blank text; otherwise the search is a
    // single equality.
    const int64_t second = hasSecond ? IdValue(c->Edit2) : -1;
    const std::string wrong = "Informe um " + c->Caption + " correto";
    if (!CheckAndFocus(c->Edit1, first >= 0, wrong))
        return false;
    if (hasSecond && !CheckAndFocus(c->Edit2, second >= 0, wrong))
        return false;
    // With 10 in the first edit and 5 in the second, this fails and focuses the second edit with
    // "ID2 não pode ser menor que ID1".
    if (hasSecond &&
        !CheckAndFocus(c->Edit2, second >= first,
                       c->Caption + Utf8ToCp1252("2 não pode ser menor que ") + c->Caption + "1"))
        return false;
    if (hasSecond) {
        // A range binds both ends inclusively, e.g. id>=:searchid1 AND id<=:searchid2.
        sql.AddWhere(column + ">=:searchid1 AND " + column + "<=:searchid2");
        sql.ParamInteger("searchid2", second);
    } else {
        sql.AddWhere(column + "=:searchid1");
    }
    // :searchid1 is bound in both branches, being the lower bound of a range or the single value.
    sql.ParamInteger("searchid1", first);
    return true;
}
