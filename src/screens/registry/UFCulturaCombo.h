#pragma once
// Crop chooser: a frame with its own session listing the crops granted to the logged-in user, preset
// with the user's current crop. The season and agreement choosers extend it.

#include "foundation/UXVariant.h"
#include "frames/UFXFrameSession.h"

#include <string>

class QGridLayout;
class QLabel;
class TXLookUpComboBox;

class TFCulturaCombo : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFCulturaCombo(QWidget* container);
    ~TFCulturaCombo() override;

    // The crops granted to users were saved: every open chooser lists the user's crops again, keeping
    // its choice when the crop is still granted.
    static void UserCropsChanged();
    // No crop is granted to the user: the chooser says where to grant one.
    bool NoCropGranted() const;
    QLabel* Hint() const { return mHint; }

    // Set by the holder before the lists arrive; -1 is the user's current value.
    int InitialCropId = -1;

    TXLookUpComboBox* ECultura() const { return mECultura; }
    // Null when nothing is chosen; the name is empty then.
    TXVariant SelectedCropId() const;
    std::string SelectedCropName() const;

    // Shows "Selecione ..." for the first empty level and returns false; true when all are chosen.
    bool CheckChoice();

signals:
    void CropChanged();

protected:
    // The message of the first level without a value, "" when every level has one.
    virtual std::string MissingChoice() const;
    // The combo of the first level without a value (focused by CheckChoice).
    virtual QWidget* MissingControl() const;
    // A labelled combo box on the next row, bound to this frame's session.
    TXLookUpComboBox* AddCombo(const char* caption, const char* name, const char* selectId, const char* sql);
    // The chosen crop is another than the one the dependent lists were loaded for.
    virtual void CropSwitched() {}

private:
    void CropListLoaded();

    QGridLayout* mGrid;
    TXLookUpComboBox* mECultura;
    QLabel* mHint;
    TXVariant mKeep; // the choice to keep across a reload
};

// Choosing by value after a list arrived: a value that is not among the items chooses nothing.
void ChooseValue(TXLookUpComboBox& box, int id);
