#pragma once
// A user group and its rights: the global rights (every screen) and, per main-menu item of the option
// tree, the rights on that screen. Saving rewrites the group's rights rows in the save's transaction,
// keeping the rows of options the tree cannot show.

#include "frames/UFXCad.h"
#include "screens/registry/UXGroupRights.h"

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TXActionList;
class TXGridDE;
class TXMenuItem;

class TFGrUsuarioCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFGrUsuarioCad(QWidget* container);
    ~TFGrUsuarioCad() override;

    void Confirm() override;

    // The first node of the tree whose action has that name; nullptr when none.
    QTreeWidgetItem* NodeOf(const std::string& actionName) const;
    // The marked codes of a grid, joined with ";".
    std::string GridText(TXGridDE* grid) const;
    void MarkGrid(TXGridDE* grid, const std::string& text);
    const TXGroupRights& Rights() const { return mRights; }

    QLabel* EId = nullptr;
    QLineEdit* ENome = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* PageUsuarios = nullptr;
    QTreeWidget* Tree = nullptr;
    TXGridDE* GridGlobal = nullptr;
    TXGridDE* GridLocal = nullptr;
    TXDataEntry* DEGlobal = nullptr;
    TXDataEntry* DELocal = nullptr;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    void BuildTree(const TXMenuItem& menu, QTreeWidgetItem* parent);
    void NodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void ShowHolding(QTreeWidgetItem* item);
    TDireitoLocal* LocalOf(QTreeWidgetItem* item) const;
    int64_t GroupId() const;

    // Without a main window (tools, tests) the tree comes from a menu of the screen's own.
    std::unique_ptr<TXActionList> mOwnActions;
    std::unique_ptr<TXMenuItem> mOwnMenu;
    TXGroupRights mRights;
    std::vector<std::string> mCodes; // the rights catalogue, in the grids' row order
};
