#pragma once
// "Desenhar Modelo": a template model drawn on its plate. The user picks the format and the collection
// direction and marks wells with the mouse (a well, a dragged rectangle, a row or column name) or the
// keyboard (arrows move, Space toggles a treatment, C marks a control, Enter confirms). Confirming writes
// the model file into the folder the caller gave and hands it to the caller, which loads it as any model
// file; the designer stays open while the caller refuses it.

#include "genotyping/UXModGabaritoDesign.h"
#include "shell/UFXFrame.h"

#include <functional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TXPlateView;

class TFModGabaritoDesign : public TFXFrame {
    Q_OBJECT
public:
    explicit TFModGabaritoDesign(QWidget* container);

    void SetDesign(const TXModGabaritoDesign& design);
    const TXModGabaritoDesign& Design() const { return mDesign; }
    // The model file the designer writes (it must not exist yet; the designer removes it after use).
    std::string FileName;
    // Loads the written file; true when the model took it, and the designer then closes with 1.
    std::function<bool(const std::string& fileName)> OnDesigned;

    TXPlateView* PlateView() const { return mView; }
    QComboBox* CBFormato() const { return mFormato; }
    QSpinBox* ELinhas() const { return mLinhas; }
    QSpinBox* EColunas() const { return mColunas; }
    QComboBox* CBOrdem() const { return mOrdem; }
    // The marking tool: dkTreatment, dkControl or dkUnused.
    void SetTool(TXDesignKind kind);
    TXDesignKind Tool() const;
    QAbstractButton* ToolButton(TXDesignKind kind) const;
    QLineEdit* EControle() const { return mControle; }
    QLabel* LPocoUtil() const { return mPocoUtil; }
    QLabel* LPocoControle() const { return mPocoControle; }
    QPushButton* BConfirma() const { return mConfirma; }
    QPushButton* BCancela() const { return mCancela; }

    // Enter and "Confirma": writes the file and hands it to OnDesigned.
    void Accept();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormatChosen(int index);
    void SizeChanged();
    void Pressed(int row, int column);
    void Dragged(int row, int column);
    void Released(int row, int column);
    bool PlateKey(int key);
    void MoveCurrent(int dRow, int dColumn);
    // The plate, the legend and the counts from the design.
    void Refresh();

    TXModGabaritoDesign mDesign;
    TXPlateView* mView;
    QComboBox* mFormato;
    QSpinBox* mLinhas;
    QSpinBox* mColunas;
    QComboBox* mOrdem;
    QButtonGroup* mTools;
    QLineEdit* mControle;
    QLabel* mPocoUtil;
    QLabel* mPocoControle;
    QLabel* mNaoUsado;
    QPushButton* mConfirma;
    QPushButton* mCancela;
    int mAnchorRow = 0; // where the mouse went down; 0 on a name
    int mAnchorColumn = 0;
    int mCornerRow = 0; // where it is now
    int mCornerColumn = 0;
    bool mSyncing = false;
};
