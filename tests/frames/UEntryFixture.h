/*
 * Gives data-entry tests an offscreen frame whose vertical layout, data source, widgets and data
 * entries are all its Qt children, so resetting the frame in TearDown destroys them together.
 * Entry binds a new entry to the shared source by record-set id and edit list. Row fills a record
 * set as if it had been fetched. ShowFrame and FocusOn wait on the window system before a test
 * drives keys. Dialogs go to a scripted recorder that is installed for the fixture's whole life.
 */
#pragma once
// A frame of offscreen widgets bound by data entries to local record sets of a data source, with every
// dialog recorded.

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXEditController.h"
#include "frames/UXGridDE.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// Shows an empty or null variant as "null", so an expectation can compare a missing value with a
// plain string.
inline std::string Show(const TXVariant& v) {
    return v.IsEmptyOrNull() ? "null" : v.AsString();
}

// A grid stand-in that records what the entry asks of it.
class TRecordingGrid : public QObject, public TXGridDE {
public:
    void DataEntryRefresh() override { ++Refreshes; }
    void DataEntrySetRow(int row) override { Row = row; }
    int Refreshes = 0;
    // Starts at -2, so a test can tell that DataEntrySetRow was never called.
    int Row = -2;
};

class EntryTest : public testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<QWidget>();
        frame->setObjectName("frame");
        layout = new QVBoxLayout(frame.get());
        ds = new TXDataSource(frame.get());
        ds->setObjectName("DS");
    }
    // Destroying the frame also destroys the layout, data source, widgets and entries parented to
    // it.
    void TearDown() override { frame.reset(); }

    template <class W>
    W* Add(const char* name) {
        auto* w = new W(frame.get());
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    }

    TXDataEntry* Entry(const char* name, const std::string& id, std::vector<std::string> editList) {
        auto* e = new TXDataEntry(frame.get());
        e->setObjectName(name);
        e->SetDataSource(ds);
        e->SetId(id);
        e->SetEditList(std::move(editList));
        return e;
    }

    // Appends a record without tracking (as if fetched).
    void Row(const std::string& id, std::vector<std::pair<std::string, TXVariant>> values) {
        // The record is inserted at -1 as rsInserted. Its index is then the last one, and the
        // values are written there by index.
        ds->InsertRecord(id, -1, rsInserted);
        const int i = ds->RecordCount(id) - 1;
        for (auto& [f, v] : values)
            ds->SetFieldValueAt(id, i, f, v);
        // After the values are written by index, the current record is reset to -1.
        ds->SetRecNo(id, -1);
    }

    void ShowFrame() {
        frame->show();
        QApplication::setActiveWindow(frame.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    void FocusOn(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitFor([&] { return w->hasFocus(); }, 5000));
    }

    static TXVariant I(int v) { return TXVariant::FromInt(v); }
    static TXVariant S(std::string v) { return TXVariant::FromString(std::move(v)); }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope dialogScope{dialogs};
    std::unique_ptr<QWidget> frame;
    QVBoxLayout* layout = nullptr;
    TXDataSource* ds = nullptr;
};
