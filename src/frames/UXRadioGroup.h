#pragma once
// A titled group of exclusive radio buttons addressed by item index (-1: none chosen).

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

class TXRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TXRadioGroup(QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);

signals:
    // The user chose an item.
    void Clicked(int index);

private:
    QButtonGroup* mGroup;
    QVBoxLayout* mLayout;
};
