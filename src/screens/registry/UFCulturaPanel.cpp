#include "screens/registry/UFCulturaPanel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"
#include "sql/UXSQL.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TFCulturaPanel::TFCulturaPanel(QWidget* container) : TFXFrameSession(container) {
    // Raised outer bevel over the whole client area, sunken inner one a pixel inside it.
    auto* outer = new QFrame(this);
    outer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->setLineWidth(1);
    auto* outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(outer);
    auto* inner = new QFrame(outer);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setLineWidth(1);
    auto* innerLayout = new QVBoxLayout(outer);
    innerLayout->setContentsMargins(1, 1, 1, 1);
    innerLayout->addWidget(inner);
    mGrid = new QGridLayout(inner);
    mGrid->setContentsMargins(4, 2, 4, 2);
    mGrid->setColumnStretch(1, 1);

    AddLevel("Cultura",
             {"culturanome", "select nome from cultura where id=:id", "nome",
              [] { return RegistryUser().CultureId(); }, [] { return RegistryUser().CultureName(); }});
    ShowCrop(RegistryUser().CultureId());
    AllowEdit();
}

int TFCulturaPanel::AddLevel(const char* caption, TLevel level) {
    const int row = mGrid->rowCount();
    auto* label = new QLabel(ToQString(Utf8ToCp1252(caption)), this);
    level.Text = new QLabel(this);
    level.Text->setObjectName(QString::fromStdString(level.SelectId));
    mGrid->addWidget(label, row, 0);
    mGrid->addWidget(level.Text, row, 1);
    mLevels.push_back(std::move(level));
    return static_cast<int>(mLevels.size()) - 1;
}

void TFCulturaPanel::ShowCrop(int id) {
    ShowLevel(0, id);
}

std::string TFCulturaPanel::CropNameText() const {
    return LevelText(0);
}

std::string TFCulturaPanel::LevelText(int level) const {
    return FromQString(mLevels.at(static_cast<size_t>(level)).Text->text());
}

void TFCulturaPanel::ShowLevel(int index, int id) {
    TLevel& level = mLevels.at(static_cast<size_t>(index));
    if (id == level.Shown)
        return;
    level.Shown = id;
    if (id == level.UserId()) {
        level.Pending = false;
        level.Text->setText(ToQString(level.UserText()));
        return;
    }
    level.Text->clear();
    level.Pending = true;
    TryLookup(level);
}

void TFCulturaPanel::TryLookup(TLevel& level) {
    if (!level.Pending || !Session().Ready() || Session().FindSQL(level.SelectId))
        return;
    level.Pending = false;
    level.Asked = level.Shown;
    TXSQL& sql = Session().SQL();
    sql.SQLText = level.SQL;
    sql.ParamInteger("id", level.Asked);
    Session().Select(level.SelectId);
}

TFCulturaPanel::TLevel* TFCulturaPanel::LevelOf(const std::string& selectId) {
    for (TLevel& level : mLevels)
        if (SameText(level.SelectId, selectId))
            return &level;
    return nullptr;
}

void TFCulturaPanel::SessionReady() {
    for (TLevel& level : mLevels)
        TryLookup(level);
}

void TFCulturaPanel::SessionSelect(const std::string& id, TXSQL& sql) {
    TLevel* level = LevelOf(id);
    if (!level)
        return;
    sql.First();
    const bool found = !sql.Eof();
    const std::string text = found ? sql.FieldValue(level->Column).AsString() : std::string();
    Session().FreeSQL(id);
    Arrived(*level, text, found);
}

void TFCulturaPanel::SessionSQLError(const std::string& id, const std::string&) {
    // The holder is not blocked by a name it cannot show: the name stays empty.
    if (TLevel* level = LevelOf(id)) {
        Session().FreeSQL(id); // released before a retry under the same id
        Arrived(*level, std::string(), false);
    }
}

void TFCulturaPanel::Arrived(TLevel& level, const std::string& text, bool found) {
    if (level.Pending) {
        TryLookup(level);
        return;
    }
    // A reply for an id no longer shown (the user's own value was shown meanwhile) is dropped.
    if (level.Asked != level.Shown)
        return;
    level.Text->setText(found ? ToQString(text) : QString());
}
