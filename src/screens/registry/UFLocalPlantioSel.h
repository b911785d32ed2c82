#pragma once
// The planting place list: searched by id, code or municipality, in five orders; every row can be
// marked, and a panel marks or unmarks them all and counts the marks.

#include "screens/registry/UFRegistrySel.h"

class QLabel;
class QPushButton;

class TFLocalPlantioSel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFLocalPlantioSel(QWidget* container);

    QWidget* MarksPanel() const { return mMarks; }
    QPushButton* BMarkAll() const { return mMarkAll; }
    QPushButton* BUnmarkAll() const { return mUnmarkAll; }
    QLabel* LMarked() const { return mMarked; }

protected:
    void SessionReady() override;

private:
    void MarkAll(bool marked);
    void ShowMarked();

    QWidget* mMarks;
    QPushButton* mMarkAll;
    QPushButton* mUnmarkAll;
    QLabel* mMarked;
};
