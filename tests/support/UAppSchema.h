#pragma once
// The application's tables on a test session's engine, as an upgrade creates them.

#include "server/schema/UXSchemaApplier.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"

#include <string>

// Runs every statement through session.Exec (which answers an error text, empty on success); the first
// failing statement and its error, or empty.
template <class Session>
std::string ApplyAppSchema(Session& session, bool postgres) {
    TXDBDataBaseStructure db;
    SetupAppStructure(db);
    for (const std::string& ddl : SchemaChanges(db, TXLiveCatalog{}, postgres ? sdPostgres : sdSQLite))
        if (std::string error = session.Exec(ddl); !error.empty())
            return ddl + ": " + error;
    return {};
}

// The views the reports read, as an upgrade creates them after the tables.
template <class Session>
std::string ApplyReportViews(Session& session, bool postgres) {
    TXDBDataBaseStructure db;
    SetupAppStructure(db);
    for (const std::string& ddl : ReportViewChanges(db, TXLiveCatalog{}, postgres ? sdPostgres : sdSQLite))
        if (std::string error = session.Exec(ddl); !error.empty())
            return ddl + ": " + error;
    return {};
}
