#pragma once
// A real data server (SQLite, or PostgreSQL under SV_SESSIONS_ENGINE=postgres) brought to the
// program's schema by sarvolentis-admin, with the upgrade's own rows (the system rights).

#include "dataserver/sessions/USessionFixture.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <string>

class RightsSchemaTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const char* build = std::getenv("SV_BUILD_DIR");
        QProcess admin;
        admin.start(QString::fromStdString(std::string(build ? build : ".") + "/admin/sarvolentis-admin"),
                    {"upgrade", "--server", QString("127.0.0.1:%1").arg(server->Port()), "--timeout", "120"});
        ASSERT_TRUE(admin.waitForFinished(180000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    }

    void Exec(const std::string& sql, const std::function<void(TXSQL&)>& params = {}) {
        ASSERT_EQ(sess->Exec(sql, params), "") << sql;
    }
    // Every row as "a,b,c" joined with "|".
    std::string Rows(const std::string& sql) {
        TXSQL* q = sess->Query(sql);
        if (!q)
            return "error: " + sess->error;
        std::string r;
        for (int i = 0; i < q->RecordCount(); ++i) {
            if (i)
                r += "|";
            for (int f = 0; f < q->Struct().FieldCount(); ++f)
                r += (f ? "," : "") + q->FieldValueAt(i, q->Struct().Field(f).Name).AsString();
        }
        sess->gui.FreeSQL(sess->lastId);
        return r;
    }
};
