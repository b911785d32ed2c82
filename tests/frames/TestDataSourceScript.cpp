// The data source script: declarations, every parser message with its recovery, and the record-set
// lookups.
#include "foundation/UXDialogs.h"
#include "frames/UXDataSource.h"

#include <gtest/gtest.h>

namespace {

// A compact picture of the record sets: "id:table=father(field=link:type/K/N,...)" joined by " ".
std::string Describe(TXDataSource& ds) {
    std::string r;
    for (const auto& rs : ds.RecordSets()) {
        if (!r.empty())
            r += " ";
        r += rs->Id;
        if (!rs->Struct.TableName.empty())
            r += ":" + rs->Struct.TableName;
        if (!rs->Struct.FatherTable.empty())
            r += "=" + rs->Struct.FatherTable;
        r += "(";
        for (int i = 0; i < rs->Struct.FieldCount(); ++i) {
            const TXSQLStructField& f = rs->Struct.Field(i);
            r += (i ? "," : "") + f.Name;
            if (!f.FatherLink.empty())
                r += "=" + f.FatherLink;
            if (f.Type != sftUnknown)
                r += ":" + std::string(SQLStructDataTypeName(f.Type)).substr(3);
            if (f.Key)
                r += "/K";
            if (!f.Save)
                r += "/N";
        }
        r += ")";
    }
    return r;
}

struct ScriptCase {
    std::vector<std::string> script;
    std::string sets;
    std::vector<std::string> messages;
};

} // namespace

TEST(DataSourceScript, DeclarationsMessagesAndRecovery) {
    const std::vector<ScriptCase> cases = {
        {{"ID cultura TABLE CULTURA(", "  ID sftInteger /key,", "  NOME sftString", ");"},
         "cultura:CULTURA(ID:Integer/K,NOME:String)",
         {}},
        // Lower-case keywords and types, a detail with its link, an untyped field, a quoted table, a local
        // set.
        {{"id m table 'MESTRE' (ID sftinteger /Key /nosave, OBS);",
          "ID d TABLE D = m (ID_M = ID sftInteger, X sftBlob /NOSAVE);", "ID loc (A sftFloat);"},
         "d:D=m(ID_M=ID:Integer,X:Blob/N) loc(A:Float) m:MESTRE(ID:Integer/K/N,OBS)",
         {}},
        {{"ID a (X sftString);", "ID A (Y sftString);"}, "a(X:String)", {"2 \"A\": ID already added"}},
        {{"XD a (X);", "ID b (Y);"}, "b(Y)", {"1 \"XD\": ID expected"}},
        {{"ID 12 (X); ID b (Y);"}, "b(Y)", {}}, // an id that is not an identifier goes silently
        {{"ID a TABLES (X); ID b (Y);"}, "b(Y)", {"1 \"TABLES\": TABLE / \"(\" expected"}},
        {{"ID a TABLE ( (X); ID b (Y);"}, "b(Y)", {"1 \"(\": TABLE identifier expected"}},
        {{"ID a TABLE T X (X); ID b (Y);"}, "b(Y)", {"1 \"X\": \"=\" / \"(\" expected"}},
        {{"ID a TABLE T = (X); ID b (Y);"}, "b(Y)", {"1 \"(\": FATHER TABLE identifier expected"}},
        {{"ID a TABLE T = f X); ID b (Y);"}, "b(Y)", {"1 \"X\": \"(\" expected"}},
        {{"ID a (, X); ID b (Y);"}, "b(Y)", {"1 \",\": FIELDNAME expected"}},
        // Field errors drop the field and go on with the next one.
        {{"ID a (X sftText, Y sftString);"}, "a(Y:String)", {"1 \"sftText\": invalid field type"}},
        {{"ID a (X 12, Y);"}, "a(Y)", {"1 \"12\": FIELDTYPE expected"}},
        {{"ID a (X = = Y, Z);"}, "a(Z)", {"1 \"=\": FATHERLINK expected"}},
        {{"ID a (X = L = M, Z);"}, "a(Z)", {"1 \"=\": FIELDTYPE expected"}}, // one link per field
        {{"ID a (X sftString sftString, Z);"}, "a(Z)", {"1 \"sftString\": \"/\" / \",\" / \")\" expected"}},
        {{"ID a (X /foo, Z /key);"}, "a(Z/K)", {"1 \"foo\": invalid parameter"}},
        {{"ID a (X /, Z);"}, "a(Z)", {"1 \",\": parameter expected (nosave)"}},
        // A field error that runs into the ";" keeps the fields before it.
        {{"ID a (X, Y sftBad); ID b (Z);"}, "a(X) b(Z)", {"1 \"sftBad\": invalid field type"}},
        {{"ID a (X) ID b (Y);", "ID c (Z);"}, "a(X) c(Z)", {"1 \"ID\": \";\" expected"}},
        // Errors at the end of the text name the last line and an empty word.
        {{"ID a (X,", ""}, "", {"1 \"\": FIELDNAME expected"}},
        {{"ID a TABLE"}, "", {"1 \"\": TABLE identifier expected"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.front());
        TXDataSource ds;
        ds.Script = c.script;
        std::vector<std::string> messages;
        ds.ParseScript(&messages, false);
        EXPECT_EQ(Describe(ds), c.sets);
        EXPECT_EQ(messages, c.messages);
        // At run time the same script is parsed silently into the same record sets.
        TXDataSource silent;
        silent.Script = c.script;
        silent.Loaded();
        EXPECT_EQ(Describe(silent), c.sets);
    }
}

TEST(DataSourceScript, KeepExistingAddAndLookups) {
    TXDataSource ds;
    ds.setObjectName("DS");
    ds.Script = {"ID a TABLE A (X sftInteger /key);"};
    ds.Loaded();
    ds.Script = {"ID A (Y); ID b (Z sftString);"};
    std::vector<std::string> messages;
    ds.ParseScript(&messages, true);
    EXPECT_EQ(Describe(ds), "a:A(X:Integer/K) b(Z:String)");
    EXPECT_EQ(messages, std::vector<std::string>{"1 \"A\": ID already added"});

    EXPECT_THROW(
        {
            try {
                ds.AddRecordSet("B");
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Struct id B already added");
                throw;
            }
        },
        std::runtime_error);
    ds.AddRecordSet("0first");
    EXPECT_EQ(ds.RecordSets().front()->Id, "0first") << "kept sorted by id";

    // Without a session every record set is its local statement, made on demand with the declared structure.
    EXPECT_EQ(ds.GetStatement("a", false), nullptr);
    TXSQL* a = ds.GetStatement("A", true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Struct().TableName, "A");
    EXPECT_EQ(ds.GetStatement("a", false), a);
    EXPECT_EQ(ds.RecordCount("b"), 0) << "a set never selected reads as an empty one";
    EXPECT_EQ(ds.GetStructure("zz"), nullptr);
    try {
        ds.GetStatement("zz", true);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "sql id (zz) inexistente em DataSource DS");
    }
    try {
        ds.FieldValue("zz", "X");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "id zz not found in datasource DS");
    }

    // Record access on a local set.
    ds.InsertRecord("a", -1, rsInserted);
    ds.InsertRecord("a", 0, rsInserted);
    ds.SetRecNo("a", 1);
    ds.SetFieldValue("a", "X", TXVariant::FromInt(7));
    ds.SetFieldValueAt("a", 0, "X", TXVariant::FromInt(3));
    EXPECT_EQ(ds.FieldValueAt("a", 0, "X").AsInt(), 3);
    EXPECT_EQ(ds.FieldValue("a", "X").AsInt(), 7);
    ds.SetRecNo("a", 99);
    EXPECT_TRUE(ds.Eof("a"));
    ds.SetRecNo("a", -5);
    EXPECT_TRUE(ds.Bof("a"));
    ds.DeleteRecord("a", 0);
    EXPECT_EQ(ds.RecordCount("a"), 1);
}

TEST(DataSourceScript, DesignTimeCheckShowsAllMessagesInOneDialog) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    TXDataSource ds;
    ds.Script = {"ID a (X sftString);", "ID a (Y);", "ID b (Z sftNada);"};
    EXPECT_FALSE(ds.CheckScript());
    EXPECT_EQ(dialogs.Texts(mtError),
              std::vector<std::string>{"2 \"a\": ID already added\r\n3 \"sftNada\": invalid field type"});
    EXPECT_EQ(Describe(ds), "a(X:String) b()");
    dialogs.Clear();
    ds.Script = {"ID a (X);"};
    EXPECT_TRUE(ds.CheckScript());
    EXPECT_TRUE(dialogs.Calls.empty());
}
