/*
 * Provides a base fixture for grid widget tests: a shown grid of the given type, sized for a title
 * row plus 10 rows, whose drawing surface gets focus. Helpers send keys, mouse and wheel events
 * straight to that surface and read back painted pixels. RowY maps a record row to a surface y
 * from the grid's top row, so row positions stay right after scrolling.
 */
#pragma once
// A shown grid of 10 visible rows with direct key, mouse and pixel access to its surface.

#include "frames/UXCustomGrid.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

constexpr int kRowH = 18;
// Bevels on: the surface is 4 pixels inside the panel; titles plus 10 rows fit.
constexpr int kGridHeight = 8 + kRowH * 11;

template <class TGrid>
class GridFixture : public testing::Test {
protected:
    void SetUp() override {
        grid = std::make_unique<TGrid>();
        grid->setObjectName("SG");
        grid->resize(320, kGridHeight);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        grid->activateWindow();
        grid->Surface()->setFocus();
        ASSERT_TRUE(WaitFor([&] { return grid->Surface()->hasFocus(); }));
    }
    void TearDown() override { grid.reset(); }

    QWidget* S() const { return grid->Surface(); }
    // The title row takes the first kRowH pixels; with top row 0, row 3 lies at 18 + 3*18 = 72.
    int RowY(int row) const { return kRowH + (row - grid->TopRow()) * kRowH; }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(S(), static_cast<Qt::Key>(key), mods);
    }
    void Mouse(QEvent::Type type, QPoint pos) {
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // A press carries the left button in its button state, while a release or move carries
        // none.
        QMouseEvent e(type, QPointF(pos), QPointF(S()->mapToGlobal(pos)), b,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : b,
                      Qt::NoModifier);
        QApplication::sendEvent(S(), &e);
    }
    void Click(int x, int y) {
        Mouse(QEvent::MouseButtonPress, {x, y});
        Mouse(QEvent::MouseButtonRelease, {x, y});
    }
    void Wheel(int delta) {
        QWheelEvent e(QPointF(50, 50), QPointF(S()->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(S(), &e);
    }
    // Grabs the whole surface on each call, so every sample sees the latest paint.
    QColor Pixel(int x, int y) const { return S()->grab().toImage().pixelColor(x, y); }

    std::unique_ptr<TGrid> grid;
};
