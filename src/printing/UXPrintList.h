#pragma once
// The printed list of a selection screen: a title with the screen's caption and the time of printing,
// a header row of the grid's column titles, one line per loaded record and "página n/N" at the foot of
// every page. The screen hands over its columns and rows through TXPrintListSource.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFXFrame;
class TFXPrintDocPreview;
class TXPrintDoc;

struct TXPrintListColumn {
    std::string Title; // Windows-1252
    int Width = 100;   // as shown on screen, in pixels at 96 per inch
    uint8_t Align = 0; // TXPrintDocAlign: 0 left, 1 right, 2 centred
};

// What a list screen hands over: its grid's columns and the rows it has loaded, as shown.
class TXPrintListSource {
public:
    virtual ~TXPrintListSource() = default;
    virtual int ColumnCount() const = 0;
    virtual TXPrintListColumn Column(int index) const = 0;
    virtual int RowCount() const = 0;
    // The shown text of a cell (Windows-1252).
    virtual std::string Cell(int row, int column) const = 0;
};

// A source over plain vectors.
class TXPrintListTable : public TXPrintListSource {
public:
    std::vector<TXPrintListColumn> Columns;
    std::vector<std::vector<std::string>> Rows;

    int ColumnCount() const override { return static_cast<int>(Columns.size()); }
    TXPrintListColumn Column(int index) const override { return Columns.at(static_cast<size_t>(index)); }
    int RowCount() const override { return static_cast<int>(Rows.size()); }
    std::string Cell(int row, int column) const override;
};

// The laid-out document of the list. Columns keep their screen proportions; a list wider than a
// portrait page turns the page, and one wider than that is narrowed to fit. nowText is the time shown
// in the title (NowText() when empty).
std::unique_ptr<TXPrintDoc> PrintListDocument(const std::string& caption, const TXPrintListSource& source,
                                              const std::string& nowText = {});

// Lays the list out and opens it in the preview.
TFXPrintDocPreview* PrintList(const std::string& caption, const TXPrintListSource& source,
                              TFXFrame* caller = nullptr);
