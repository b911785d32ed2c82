#pragma once
// The order choice placed on selection screens: the radio group " Ordenação " whose items each name
// the ORDER BY columns of the search.

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class TXSQL;

class TFOrderRadioGroup : public QWidget {
    Q_OBJECT
public:
    explicit TFOrderRadioGroup(QWidget* parent = nullptr);

    QGroupBox* RG;

    // Replaces the items: (caption, order columns), both Windows-1252; the first item is selected
    // unless selected says otherwise (-1: none).
    void SetItems(const std::vector<std::pair<std::string, std::string>>& items, int selected = 0);
    int ItemCount() const { return static_cast<int>(mOrders.size()); }
    const std::vector<std::string>& Orders() const { return mOrders; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Columns() const { return mColumns; }
    void SetColumns(int columns);

    // Adds the selected item's order columns to sql's ORDER BY; false when nothing is selected or the
    // item has no columns.
    bool BuildOrder(TXSQL& sql);

signals:
    void changed();

private:
    void LayOut();

    QButtonGroup* mButtons;
    QGridLayout* mGrid;
    std::vector<std::string> mOrders;
    int mColumns = 2;
};
