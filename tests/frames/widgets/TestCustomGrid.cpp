// The list grid without a binding: keyboard, scroll bar, row count, painting, hints, wheel and copy.
#include "UGridFixture.h"

#include "foundation/UXQtText.h"

#include <QClipboard>
#include <QStyle>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const QColor kWhite(255, 255, 255), kCream(255, 251, 240), kGrey(128, 128, 128), kDark(80, 80, 80),
    kMaroon(128, 0, 0);

class CustomGrid : public GridFixture<TXCustomGrid> {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        grid->SetScript("a;A;60\nb;B;80;R");
        grid->OnReadData = [this](TXCustomGrid&, int x, int y, TXVariant& d) {
            ++reads;
            d = TXVariant::FromString(x == 0 ? "r" + std::to_string(y) : longText);
        };
        grid->OnCheckAvailable = [this](TXCustomGrid&, int y, bool& available) {
            available = !unloaded.contains(y);
        };
        grid->OnChangedRow = [this](TXCustomGrid&, int o, int n) { changed.emplace_back(o, n); };
        grid->SetRowCount(100);
    }
    int reads = 0;
    std::string longText = "x";
    std::set<int> unloaded;
    std::vector<std::pair<int, int>> changed;
};

} // namespace

TEST_F(CustomGrid, KeyboardNavigation) {
    ASSERT_EQ(grid->VisibleRows(), 10);
    struct Case {
        int start, top;
        int key;
        Qt::KeyboardModifiers mods;
        int current, newTop;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {0, 0, Qt::Key_PageDown, none, 9, 0}, {9, 0, Qt::Key_PageDown, none, 18, 9},
        {18, 9, Qt::Key_PageUp, none, 9, 9},  {3, 0, Qt::Key_PageUp, none, 0, 0},
        {0, 0, Qt::Key_End, ctrl, 99, 90},    {99, 90, Qt::Key_Home, ctrl, 0, 0},
        {5, 0, Qt::Key_Home, none, 0, 0},     {5, 0, Qt::Key_End, none, 9, 0},
        {0, 0, Qt::Key_Up, none, 0, 0},       {99, 90, Qt::Key_Down, none, 99, 90},
        {20, 15, Qt::Key_Down, ctrl, 21, 16}, {20, 15, Qt::Key_Up, ctrl, 19, 14},
        {50, 45, Qt::Key_PageUp, ctrl, 0, 0}, {50, 45, Qt::Key_PageDown, ctrl, 99, 90},
        {0, 0, Qt::Key_Up, ctrl, 0, 0},       {-1, 0, Qt::Key_Down, none, 0, 0},
    };
    for (const Case& c : cases) {
        grid->SetItemIndex(c.start);
        grid->SetTopRow(c.top);
        ASSERT_EQ(grid->TopRow(), c.top);
        Key(c.key, c.mods);
        EXPECT_EQ(grid->ItemIndex(), c.current) << c.start << " key " << c.key;
        EXPECT_EQ(grid->TopRow(), c.newTop) << c.start << " key " << c.key;
        EXPECT_EQ(grid->ScrollBar()->value(), std::max(0, c.current));
    }
}

TEST_F(CustomGrid, RowCountPullsTheCurrentAndTopRowsBack) {
    grid->SetItemIndex(45);
    EXPECT_EQ(grid->TopRow(), 36);
    changed.clear();
    grid->SetRowCount(50);
    grid->SetItemIndex(30);
    grid->SetRowCount(10);
    EXPECT_EQ(grid->ItemIndex(), 9);
    EXPECT_EQ(grid->TopRow(), 0);
    EXPECT_EQ(changed.back(), std::make_pair(30, 9)); // the binding's cursor follows
    EXPECT_EQ(grid->ScrollBar()->maximum(), 9);
    grid->SetRowCount(-5);
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_EQ(grid->ItemIndex(), -1);
    EXPECT_EQ(grid->ScrollBar()->maximum(), 0);
}

TEST_F(CustomGrid, RefusedRowChangesLeaveEverything) {
    grid->SetItemIndex(5);
    changed.clear();
    bool allowExit = false, allowEnter = true;
    std::vector<std::pair<int, int>> entered;
    grid->OnExitRow = [&](TXCustomGrid&, int, int, bool& allow) { allow = allowExit; };
    grid->OnEnterRow = [&](TXCustomGrid&, int o, int n, bool& allow) {
        entered.emplace_back(o, n);
        allow = allowEnter;
    };
    grid->SetItemIndex(40);
    EXPECT_EQ(grid->ItemIndex(), 5);
    EXPECT_TRUE(entered.empty()); // a refused exit asks no entry
    allowExit = true;
    allowEnter = false;
    Key(Qt::Key_PageDown);
    EXPECT_EQ(grid->ItemIndex(), 5);
    EXPECT_EQ(grid->TopRow(), 0);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(entered.back(), std::make_pair(5, 14));
}

TEST_F(CustomGrid, ScrollBarFollowsRowsWithoutFeedback) {
    QScrollBar* sb = grid->ScrollBar();
    EXPECT_EQ(sb->maximum(), 99);
    EXPECT_EQ(sb->pageStep(), 10);
    grid->SetItemIndex(70);
    EXPECT_EQ(sb->value(), 70);
    ASSERT_EQ(changed.size(), 1u); // moving the bar did not change the row a second time

    // The user drags the bar: its position becomes the current row, once.
    grid->Surface()->clearFocus();
    sb->setValue(40);
    EXPECT_EQ(grid->ItemIndex(), 40);
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(grid->TopRow(), 40);
    EXPECT_TRUE(WaitFor([&] { return grid->Surface()->hasFocus(); }));
    sb->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid->ItemIndex(), 50);

    // A refused row puts the bar back on the current row.
    grid->OnEnterRow = [](TXCustomGrid&, int, int, bool& allow) { allow = false; };
    sb->setValue(80);
    EXPECT_EQ(grid->ItemIndex(), 50);
    EXPECT_EQ(sb->value(), 50);
    EXPECT_EQ(changed.size(), 3u);
}

TEST_F(CustomGrid, MouseWheelMovesThreeRowsPerNotch) {
    grid->SetItemIndex(10);
    Wheel(-120);
    EXPECT_EQ(grid->ItemIndex(), 13);
    Wheel(-60); // half a notch waits for the other half
    EXPECT_EQ(grid->ItemIndex(), 13);
    Wheel(-60);
    EXPECT_EQ(grid->ItemIndex(), 16);
    Wheel(240);
    EXPECT_EQ(grid->ItemIndex(), 10);
    Wheel(120 * 10);
    EXPECT_EQ(grid->ItemIndex(), 0);
}

TEST_F(CustomGrid, ColumnAndRowUnderTheMouse) {
    EXPECT_EQ(grid->RowAt(5), -1);
    EXPECT_EQ(grid->RowAt(kRowH), 0);
    EXPECT_EQ(grid->RowAt(kRowH * 3 + 2), 2);
    grid->SetTopRow(90);
    EXPECT_EQ(grid->RowAt(kRowH * 10 + 1), 99);
    EXPECT_EQ(grid->RowAt(kRowH * 11 + 1), -2);
    EXPECT_EQ(grid->ColumnAt(0), 0);
    EXPECT_EQ(grid->ColumnAt(63), 0);
    EXPECT_EQ(grid->ColumnAt(64), 1);
    EXPECT_EQ(grid->ColumnAt(5000), 1); // the last column takes the rest
    grid->SetMultiSelect(true);
    EXPECT_EQ(grid->ColumnAt(15), -1);
    EXPECT_EQ(grid->ColumnAt(16), 0);
}

TEST_F(CustomGrid, ClicksMakeRowsCurrentAndReportColumns) {
    std::vector<std::pair<int, int>> clicks;
    grid->OnColumnClick = [&](TXCustomGrid&, int x, int y) { clicks.emplace_back(x, y); };
    Click(70, RowY(4) + 5);
    EXPECT_EQ(grid->ItemIndex(), 4);
    Click(10, 5); // the title row
    EXPECT_EQ(grid->ItemIndex(), 4);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_pair(1, 4));
    EXPECT_EQ(clicks[1], std::make_pair(0, -1));

    // Ctrl+C copies the cell of the last clicked column on the current row.
    longText = "long text";
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "long text");
    Click(10, RowY(6) + 5);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "r6");
}

TEST_F(CustomGrid, PaintsOnlyTheShownRowsWithTheirColours) {
    grid->SetRowCount(30000);
    grid->SetItemIndex(15000);
    unloaded = {15000, 14998};
    const int top = grid->TopRow();
    ASSERT_EQ(top, 14991);
    reads = 0;
    const QImage img = S()->grab().toImage();
    EXPECT_LE(reads, (grid->VisibleRows() + 1) * 2);
    EXPECT_GT(reads, 0);

    auto y = [&](int row) { return kRowH + (row - top) * kRowH + 5; };
    // Focused: a white background (right of the short text), grey separators after each column but the
    // last, the grey bottom line of a row.
    EXPECT_EQ(img.pixelColor(55, y(14995)), kWhite);
    EXPECT_EQ(img.pixelColor(62, y(14995)), kGrey);
    EXPECT_EQ(img.pixelColor(200, y(14995)), kWhite);
    EXPECT_EQ(img.pixelColor(100, y(14995) - 5 + kRowH - 1), kGrey);
    // The title row: button face with two grey lines at its bottom.
    EXPECT_EQ(img.pixelColor(100, 3), grid->palette().color(QPalette::Button));
    EXPECT_EQ(img.pixelColor(100, kRowH - 2), kGrey);
    EXPECT_EQ(img.pixelColor(100, kRowH - 1), kGrey);
    // Rows that have not arrived: dark bars, maroon for the current one, still with separators.
    EXPECT_EQ(img.pixelColor(30, y(14998)), kDark);
    EXPECT_EQ(img.pixelColor(62, y(14998)), kGrey);
    EXPECT_EQ(img.pixelColor(30, y(15000)), kMaroon);
    EXPECT_EQ(img.pixelColor(200, y(15000)), kMaroon);
    // The current row's highlight once it arrived; the rest of the surface below the last row has the
    // rows' background, never a grey block.
    unloaded.clear();
    EXPECT_EQ(Pixel(55, y(15000)), grid->palette().color(QPalette::Highlight));
    grid->SetRowCount(3);
    EXPECT_EQ(Pixel(100, kRowH * 5), kWhite);
    // Without the focus the background is cream, below the rows too.
    grid->Surface()->clearFocus();
    EXPECT_EQ(Pixel(55, kRowH + 5), kCream);
    EXPECT_EQ(Pixel(100, kRowH * 5), kCream);
}

TEST_F(CustomGrid, LongTextShowsAsHint) {
    longText = "a text much wider than the eighty pixels of its column";
    Mouse(QEvent::MouseMove, {100, RowY(2) + 5});
    EXPECT_EQ(grid->CurrentHint(), ToQString(longText));
    Mouse(QEvent::MouseMove, {20, RowY(2) + 5});
    EXPECT_TRUE(grid->CurrentHint().isEmpty());
    longText = "ok";
    Mouse(QEvent::MouseMove, {100, RowY(3) + 5});
    EXPECT_TRUE(grid->CurrentHint().isEmpty());
    // The application's hint settings stay as they were.
    EXPECT_NE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
}

TEST_F(CustomGrid, RowHeightZeroIsOnePixel) {
    grid->SetItemHeight(0);
    EXPECT_EQ(grid->ItemHeight(), 1);
    EXPECT_GT(grid->VisibleRows(), 10);
    grid->SetItemIndex(0);
    Key(Qt::Key_PageDown);
    EXPECT_GT(grid->ItemIndex(), 0);
    EXPECT_GE(grid->RowAt(50), 0);
    S()->grab();
    // A surface with no whole row: Page Down never moves up, Down still moves.
    grid->SetItemHeight(18);
    grid->resize(320, 20);
    ASSERT_EQ(grid->VisibleRows(), 0);
    grid->SetItemIndex(5);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(grid->ItemIndex(), 5);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->ItemIndex(), 6);
}
