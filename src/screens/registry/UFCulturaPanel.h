#pragma once
// Read-only crop panel: shows the name of a crop inside two bevels, at creation the user's current
// crop. The season and agreement panels add their levels. Each level looks its name up on the panel's
// own session, one lookup at a time; a reply is shown only while its id is still the one shown.

#include "frames/UFXFrameSession.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;

class TFCulturaPanel : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFCulturaPanel(QWidget* container);

    void ShowCrop(int id);
    // The crop name shown (Windows-1252).
    std::string CropNameText() const;

    // For tests and holders: the id a level shows and whether its lookup still has to run.
    int ShownId(int level) const { return mLevels.at(static_cast<size_t>(level)).Shown; }
    bool LookupPending(int level) const { return mLevels.at(static_cast<size_t>(level)).Pending; }

protected:
    struct TLevel {
        std::string SelectId; // "culturanome", ...
        std::string SQL;      // one integer parameter id
        std::string Column;   // the column shown
        std::function<int()> UserId;
        std::function<std::string()> UserText;
        QLabel* Text = nullptr;
        int Shown = INT_MIN; // nothing shown yet
        int Asked = INT_MIN; // the id the lookup in flight runs for
        bool Pending = false;
    };
    // Adds a labelled level on the next row; its index.
    int AddLevel(const char* caption, TLevel level);
    void ShowLevel(int level, int id);
    std::string LevelText(int level) const;

    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    void TryLookup(TLevel& level);
    void Arrived(TLevel& level, const std::string& text, bool found);
    TLevel* LevelOf(const std::string& selectId);

    QGridLayout* mGrid;
    std::vector<TLevel> mLevels;
};
