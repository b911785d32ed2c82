#pragma once
// A data source on a real data server: a master M, its details D (an immediate foreign key, so a wrong
// write order fails in the engine) and X (a deferred one, so its failure comes at the commit).

#include "dataserver/sessions/USessionFixture.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <optional>

class FramesDataTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(
            sess->Exec("CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), OBS VARCHAR(40))"),
            "");
        ASSERT_EQ(sess->Exec("CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, ID_M INTEGER NOT NULL "
                             "REFERENCES M (ID), VAL INTEGER)"),
                  "");
        ASSERT_EQ(
            sess->Exec("CREATE TABLE X (ID INTEGER NOT NULL PRIMARY KEY, ID_M INTEGER REFERENCES M (ID) "
                       "DEFERRABLE INITIALLY DEFERRED)"),
            "");
        ds.setObjectName("DS");
        ds.SQLSessionGUI = &sess->gui;
        ds.Script = {"ID m TABLE M (",
                     "  ID sftInteger /key,",
                     "  NOME sftString,",
                     "  OBS sftString /nosave",
                     ");",
                     "ID d TABLE D = m (ID sftInteger /KEY, ID_M = ID sftInteger, VAL sftInteger);",
                     "ID x TABLE X = m (ID sftInteger /key, ID_M = ID sftInteger);"};
        ds.Loaded();
        ds.OnSaveDone = [this](TXDataSource&, bool ok, const std::string& error) {
            saved = ok;
            saveError = error;
        };
        reader = OpenSession(*(readerConn = Connect()));
    }
    void TearDown() override {
        reader.reset();
        readerConn.reset();
        SessionsTest::TearDown();
    }

    // Runs a select under a record-set id on the data source's session.
    void Select(const std::string& id, const std::string& sql) {
        sess->log.clear(); // an earlier select under the same id must not count
        sess->gui.SQL().SQLText = sql;
        sess->gui.Select(id);
        ASSERT_EQ(sess->Outcome(id, "select:"), "");
    }

    // ApplyUpdates and its outcome: "" saved, the error text, "not sent" when ApplyUpdates refused.
    std::string Save() {
        saved.reset();
        saveError.clear();
        if (!ds.ApplyUpdates("velgrath.saving"))
            return "not sent";
        if (!WaitFor([&] { return saved.has_value(); }, 20000))
            return "timeout";
        return *saved ? "" : saveError;
    }

    void Insert(const std::string& id, std::vector<std::pair<std::string, TXVariant>> values) {
        ds.InsertRecord(id, -1, rsInserted);
        ds.SetRecNo(id, ds.RecordCount(id) - 1);
        for (auto& [f, v] : values)
            ds.SetFieldValue(id, f, v);
    }

    std::string Rows(const std::string& sql) { return reader->Rows(sql); }

    static TXVariant I(int v) { return TXVariant::FromInt(v); }
    static TXVariant S(std::string v) { return TXVariant::FromString(std::move(v)); }

    TXDataSource ds;
    TXScriptedDialogs dialogs;
    TXDialogServiceScope dialogScope{dialogs};
    std::optional<bool> saved;
    std::string saveError;
    std::unique_ptr<TConn> readerConn;
    std::unique_ptr<TSess> reader;
};
