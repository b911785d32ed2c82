#pragma once
// The search pages placed on selection screens: an id range page, a name pattern page and a third
// pattern page a screen may caption. BuildCondition turns the active page into a WHERE condition.

#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QTabWidget;
class TXSQL;

// What one search page searches: kind 0 an id range between two edits, kind 1 a LIKE pattern.
struct TTabConfig {
    std::string Caption; // the tab caption (Windows-1252); an empty caption hides the page
    std::string Column;
    int Kind = 1;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
};

class TFSearchPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TFSearchPageControl(QWidget* parent = nullptr);

    QTabWidget* PC;
    QWidget* TSID;
    QWidget* TSNome;
    QWidget* TS3;
    QLineEdit* ESearchId1;
    QLineEdit* ESearchId2;
    QLineEdit* ESearchNome;
    QLineEdit* ESearchTS3;
    QLabel* LSearchId1; // "=", or ">=" while the second edit holds a value
    QLabel* LSearchId2; // "<="

    TTabConfig ConfigId;
    TTabConfig ConfigNome;
    TTabConfig Config3;

    // Put before the column with "." when not empty.
    std::string TablePrefix;

    // Takes the pages' configurations: tab captions, pages without a caption hidden, the name page
    // active. Runs by itself after the current event; screens that change the configurations later
    // call it again.
    void Setup();
    // Takes a page out for good (TSID, TSNome or TS3).
    void RemovePage(QWidget* page);
    // The configuration of the active page, or nullptr when none is left.
    TTabConfig* ActiveConfig();
    void SetActivePage(QWidget* page);

    // Adds the active page's condition and parameters to sql; shows the message, focuses the edit and
    // returns false when the edits do not make a search.
    bool BuildCondition(TXSQL& sql);

signals:
    // A search field or the page changed: the list no longer matches.
    void changed();
    // Enter in a search field.
    void searchRequested();

private:
    TTabConfig* ConfigOf(QWidget* page);
    void UpdateIdLabels();
    QString mIdPageCaption;
};
