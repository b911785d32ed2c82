/*
 * Builds the print document of a list. Screen pixel widths become widths in 0.01 mm. The page
 * turns to landscape if the list is too wide, and if it is still too wide the columns shrink.
 * Three groups are recorded: header, detail line and footer. Columns are named by index (c0, t0,
 * …), so the same names join the recorded slots and the values set later. Header and footer values
 * are filled by callbacks that hold their own copies of the caption, time and column titles. Each
 * row is printed as one line group between BeginDoc and EndDoc.
 */
#include "printing/UXPrintList.h"

#include "foundation/UXText.h"
#include "printing/UFXPrintDocPreview.h"
#include "printing/UXPrintDoc.h"

#include <algorithm>

namespace {

constexpr int kGap = 150;      // between columns
constexpr int kTitleSize = 12; // points
constexpr int kTextSize = 9;
constexpr int kFooterSize = 8;
constexpr int kNowWidth = 4500;  // room for "yyyy-mm-dd hh:nn:ss" in the title
constexpr int kHeaderRowY = 650; // below the title

std::string ColumnName(int i) {
    return "c" + std::to_string(i);
}

std::string TitleName(int i) {
    return "t" + std::to_string(i);
}

} // namespace

std::string TXPrintListTable::Cell(int row, int column) const {
    const auto& r = Rows.at(static_cast<size_t>(row));
    // Rows.at rejects an unknown row. A row shorter than the column count gives empty text for its
    // missing cells.
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : std::string();
}

std::unique_ptr<TXPrintDoc> PrintListDocument(const std::string& caption, const TXPrintListSource& source,
                                              const std::string& nowText) {
    auto doc = std::make_unique<TXPrintDoc>();
    const int count = source.ColumnCount();
    std::vector<TXPrintListColumn> columns;
    std::vector<int> widths;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        columns.push_back(source.Column(i));
        // Converts pixels at 96 per inch into 0.01 mm, using at least 1 pixel: 100 pixels gives
        // 254000/96 = 2645.
        widths.push_back(std::max(1, columns.back().Width) * 2540 / 96);
        // Gaps are counted only between columns, never before the first one.
        total += widths.back() + (i > 0 ? kGap : 0);
    }
    // This is a lambda because turning the page changes the paper width. The left margin is taken
    // off both sides.
    auto printable = [&doc] { return doc->PaperWidth() - 2 * doc->LeftMargin; };
    if (total > printable())
        doc->SetLandscape(true);
    if (total > printable()) {
        // Only column widths shrink; the gaps stay the same. For example, three columns totalling
        // 30300, with 300 of gaps, on 27300 printable give a factor of 27000/30000 = 0.9.
        const double factor = static_cast<double>(printable() - kGap * std::max(0, count - 1)) /
                              std::max(1, total - kGap * std::max(0, count - 1));
        for (int& w : widths)
            w = std::max(1, static_cast<int>(w * factor));
    }
    std::vector<int> xs;
    for (int i = 0, x = 0; i < count; ++i) {
        xs.push_back(x);
        x += widths[static_cast<size_t>(i)] + kGap;
    }
    // The right edge of the printable area, measured after any turn of the page.
    const int right = printable();

    TXPrintDocGroup& header = doc->NewGroup("cabecalho");
    header.SetFontSize(kTitleSize);
    header.SetFontStyle(1);
    // The title is bold at 12 points and stops one gap short of the time field at the right.
    header.AddColumn("titulo", 0, 0, paLeft, std::max(1, right - kNowWidth - kGap), 0);
    header.SetFontSize(kTextSize);
    header.SetFontStyle(0);
    header.AddColumn("data", right - kNowWidth, 0, paRight, kNowWidth, 100);
    header.SetFontStyle(1);
    for (int i = 0; i < count; ++i)
        header.AddColumn(TitleName(i), xs[static_cast<size_t>(i)], 0, columns[static_cast<size_t>(i)].Align,
                         widths[static_cast<size_t>(i)], kHeaderRowY);
    // Height is the lowest column bottom here. With any columns, 650 plus 318 for 9 points gives
    // 968, so the rule sits at 1028.
    const int ruleY = header.Height() + 60;
    header.MoveTo(0, ruleY);
    header.LineTo(right, ruleY);
    // Moving draws nothing but still pushes the group's height down.
    header.MoveTo(0, ruleY + 100); // room below the rule
    header.Close();

    TXPrintDocGroup& line = doc->NewGroup("linha");
    line.SetFontSize(kTextSize);
    for (int i = 0; i < count; ++i)
        line.AddColumn(ColumnName(i), xs[static_cast<size_t>(i)], 0, columns[static_cast<size_t>(i)].Align,
                       widths[static_cast<size_t>(i)], 0);
    line.Close();

    TXPrintDocGroup& footer = doc->NewGroup("rodape");
    // A rule runs along the top edge of the footer.
    footer.MoveTo(0, 0);
    footer.LineTo(right, 0);
    footer.SetFontSize(kFooterSize);
    footer.AddColumn("pagina", right - kNowWidth, 0, paRight, kNowWidth, 60);
    footer.Close();

    const std::string now = nowText.empty() ? NowText() : nowText;
    doc->HeaderGroup = &header;
    doc->FooterGroup = &footer;
    // The callback keeps its own copies of the caption, time and columns. The group is referenced,
    // so it must outlive the callback.
    doc->OnHeader = [&header, caption, now, columns](TXPrintDoc&) {
        header.SetValue("titulo", caption);
        header.SetValue("data", now);
        for (size_t i = 0; i < columns.size(); ++i)
            header.SetValue(TitleName(static_cast<int>(i)), columns[i].Title);
    };
    doc->OnFooter = [&footer](TXPrintDoc&) { footer.SetValue("pagina", std::string("p\xE1gina \x03")); };

    doc->BeginDoc();
    const int rows = source.RowCount();
    // The slot names are built once, not for each row.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(ColumnName(i));
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < count; ++i)
            line.SetValue(names[static_cast<size_t>(i)], source.Cell(r, i));
        doc->PrintGroup(line);
    }
    doc->EndDoc();
    return doc;
}

TFXPrintDocPreview* PrintList(const std::string& caption, const TXPrintListSource& source, TFXFrame* caller) {
    // The time shown defaults to NowText().
    return ShowPrintDocPreview(PrintListDocument(caption, source), caller);
}
