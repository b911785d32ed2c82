#pragma once
// A plate drawn as its grid of rows (A, B, ...) and columns (1, 2, ...), each well filled with the
// colour of its kind and labelled (a treatment's NC, a control's text), with a legend of the kinds below.
// The collection plates and the template model show it; screens that follow wells through the field,
// the chipper and the laboratory give it kinds of their own.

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
    // "A".."Z", then "AA", "AB", ...
    static QString RowName(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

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
};
