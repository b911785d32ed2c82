#pragma once
// A plate drawn as its grid of rows (A, B, ...) and columns (1, 2, ...), each well filled with the
// colour of its kind and labelled (a treatment's NC, a control's text), with a legend of the kinds below.
// The collection plates and the template model show it; screens that follow wells through the field,
// the chipper and the laboratory give it kinds of their own. Made interactive, it also takes the focus,
// frames a current well and a band of wells, and reports presses, drags and releases on wells and on the
// row and column names; what they mean is the owner's business. A label may hold two lines.

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

struct TXPlateWell {
    int Linha = 0;  // from 1
    int Coluna = 0; // from 1
    int Kind = 0;   // index in Kinds()
    QString Label;
};

class TXPlateView : public QWidget {
    Q_OBJECT
public:
    enum TKind { wkEmpty = 0, wkTreatment = 1, wkControl = 2 };
    struct TKindStyle {
        QColor Color;
        QString Caption;
    };

    explicit TXPlateView(QWidget* parent = nullptr);

    // rows x columns wells; wells not listed are drawn as empty.
    void SetPlate(int rows, int columns, std::vector<TXPlateWell> wells, const QString& title = {});
    void Clear();
    int Rows() const { return mRows; }
    int Columns() const { return mColumns; }
    const std::vector<TXPlateWell>& Wells() const { return mWells; }
    QString Title() const { return mTitle; }

    // The kinds with their colours and legend captions; by default empty, treatment and control.
    void SetKinds(std::vector<TKindStyle> kinds);
    const std::vector<TKindStyle>& Kinds() const { return mKinds; }

    // Where a well (1-based) is drawn in the widget's current size.
    QRect CellRect(int row, int column) const;
    // The well under pos (row and column from 1); a row name gives column 0, a column name row 0.
    // False outside the plate and its names.
    bool WellAt(const QPoint& pos, int& row, int& column) const;

    // Off by default: a view that only shows.
    void SetInteractive(bool interactive);
    bool Interactive() const { return mInteractive; }
    // The framed well (0, 0: none) and the band of wells between two corners (an empty rect: none).
    void SetCurrent(int row, int column);
    int CurrentRow() const { return mCurrentRow; }
    int CurrentColumn() const { return mCurrentColumn; }
    void SetBand(int row1, int column1, int row2, int column2);
    void ClearBand();
    // "A".."Z", then "AA", "AB", ...
    static QString RowName(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Interactive only; row or column 0 for a row or column name.
    void wellPressed(int row, int column);
    // The button is held and the mouse is over another well (clamped to the plate).
    void wellDragged(int row, int column);
    void wellReleased(int row, int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct TGeometry {
        int Left = 0, Top = 0, Cell = 0, LegendTop = 0;
    };
    TGeometry Geometry() const;
    int HeaderWidth() const;
    int LineHeight() const;

    int mRows = 0;
    int mColumns = 0;
    std::vector<TXPlateWell> mWells;
    QString mTitle;
    std::vector<TKindStyle> mKinds;
    bool mInteractive = false;
    bool mPressed = false;
    int mCurrentRow = 0;
    int mCurrentColumn = 0;
    QRect mBand; // x: columns, y: rows
};
