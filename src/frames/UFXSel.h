#pragma once
// Base of every selection screen: a search run on the frame's session under the id "grid", its rows
// arriving in pages into the list while the tab shows the progress; the registration screen of the
// chosen row opened for inclusion, change, consultation or deletion, and the list brought up to date
// when it closes; the chosen rows returned to a caller that opened the screen as a lookup.
//
// A screen sets its frame control (SelControl: caption, rights option, registration class), adds its
// search controls above the list (AddSearchPages, AddOrderGroup, TopLayout), a sub scroll box when its
// registration opens inside it (AddSubScrollBox), and overrides BSearchClick:
//     void BSearchClick() override { TFXSel::BSearchClick(); Session().SQL().SQLText = "..."; RunSearch(); }

#include "frames/UFXFrameSession.h"

#include <QDateTime>
#include <QPointer>

#include <map>
#include <string>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TFOrderRadioGroup;
class TFSearchPageControl;
class TXDataList;
class TXSQL;
class TXSQLGrid;
class TXSelControl;

class TFXSel : public TFXFrameSession {
    Q_OBJECT
public:
    // Waiting, the search disabled and marked stale, "Selecionar" hidden; the buttons follow the
    // rights once the screen's constructor has set its frame control.
    explicit TFXSel(QWidget* container);
    ~TFXSel() override;

    // The statement id of the search.
    static constexpr const char* kGridId = "grid";

    // ---- components
    QPushButton* BSearch = nullptr;  // "Procurar"
    QPushButton* BSelect = nullptr;  // "Selecionar"
    QPushButton* BInsert = nullptr;  // "Incluir"
    QPushButton* BUpdate = nullptr;  // "Alterar"
    QPushButton* BConsult = nullptr; // "Consultar"
    QPushButton* BDelete = nullptr;  // "Excluir"
    QPushButton* BPrint = nullptr;   // "Imprimir"
    QPushButton* BExit = nullptr;    // "Sair"
    TXSQLGrid* SG = nullptr;
    TFSearchPageControl* SPC = nullptr; // AddSearchPages
    TFOrderRadioGroup* ORG = nullptr;   // AddOrderGroup
    TXSelControl* SelControl() const { return mSelControl; }

    // ---- building a screen
    // The area above the list (search pages, order, choosers of the screen).
    QHBoxLayout* TopLayout() const { return mTop; }
    // A work button of the screen, below the standard ones.
    QPushButton* AddButton(const QString& caption);
    // The standard search pages and order group, placed above the list; their changes mark the
    // search stale and Enter in a search field searches.
    TFSearchPageControl* AddSearchPages();
    TFOrderRadioGroup* AddOrderGroup();
    // A scroll box below the list in which the registration opens (panel mode); shown while one is open.
    QScrollArea* AddSubScrollBox();
    // Shows or hides the standard buttons from the user's rights on the frame control's
    // LocalRightsName (runs by itself once the screen is built).
    void ApplyRights();

    // ---- state
    int SearchDenyCount() const { return mSearchDenyCount; }
    int SelectDenyCount() const { return mSelectDenyCount; }
    const QDateTime& LastProgress() const { return mLastProgress; }
    // The search button reads in red and bold: the list no longer matches the search fields.
    bool SearchStale() const { return mSearchStale; }

    // ---- operations
    virtual void AllowSearch();
    virtual void AllowSelect();
    virtual std::string GetCadClass();
    // Hands the current row's key to the registration's parameters, then OnCadCreated.
    virtual void CadCreated(TFXFrame* cad, int op);
    // The checks before a registration opens (their messages shown); false refuses.
    virtual bool CanOpenCad(int op);
    virtual int GetCadOpenMode();
    virtual void DenySearch();
    virtual void DenySelect();

    // Sends the statement the screen prepared in Session().SQL() under "grid".
    void RunSearch();
    // The built search: the search pages' condition and the order group's order added to the prepared
    // statement, then RunSearch; when either fails the statement is cleared and false returned.
    bool RunBuiltSearch();
    void MarkSearchStale();
    TFXFrame* OpenCad(const std::string& cadClass, int op, QWidget* container, int openMode);
    // The registration buttons: the checks, then the registration opened (or the one already open
    // in the sub scroll box brought into view).
    void OpenCadClick(int op);
    // A registration of op closed saved: the list follows it (its row appended, changed or deleted).
    // params are the registration's parameters, recordSet its main record set (may be none).
    void RefreshAfterCad(int op, bool ownClass, const TXDataList& params, TXSQL* recordSet);
    // "Selecionar": the marked rows (multi-selection) or the current row go to the call data, then
    // the screen closes with 1. Rows that have not arrived are never returned.
    void SelectRows();

    // ---- frame overrides
    void CallDataSet() override;
    void CalledClosed(TFXFrame* called) override;
    void ConnectFrameControl() override;
    QString GetCaption() const override;
    QScrollArea* GetSubScrollBox() const override;

protected:
    // Whether the user holds the right code on this screen (its frame control's LocalRightsName).
    virtual bool HasScreenRight(const char* code) const;
    // "Procurar": raises "Trying to search while denied" while the search is disabled, else focuses
    // the list. Screens call it first, then prepare the statement and RunSearch.
    virtual void BSearchClick();

    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;
    virtual void SessionFetchStruct(const std::string& id, TXSQL& sql, int count, bool& abort);
    virtual void SessionFetch(const std::string& id, TXSQL& sql, int start, int count, bool& abort);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Print();
    void OrderTabs();
    void ResetSearchButtonStyle();
    void UpdateSubScrollBox();
    TFXFrame* OpenCadInPanel() const;

    TXSelControl* mSelControl = nullptr;
    QVBoxLayout* mButtons = nullptr;
    QHBoxLayout* mTop = nullptr;
    QVBoxLayout* mRight = nullptr;
    int mNextButton = 0; // where AddButton inserts
    int mSearchDenyCount = 0;
    int mSelectDenyCount = 0;
    QDateTime mLastProgress;
    bool mSearchStale = false;
    bool mReady = false;
    bool mRightsApplied = false;
    bool mTabsOrdered = false;
    bool mSearchRunning = false;                        // the "grid" select was sent and has not ended
    std::map<const TFXFrame*, std::string> mCadClasses; // registrations opened here, by class
};
