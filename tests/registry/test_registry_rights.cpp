// Groups and the rights catalogue: marking the rights grids, the rows a group save writes (also those
// the option tree cannot show) against the real schema on both engines, and the right types.

#include "foundation/UCp1252.h"
#include "registry/URegistryFixture.h"
#include "screens/registry/UXDireitoTipo.h"
#include "screens/registry/UXGroupRights.h"
#include "support/UTestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<TXGroupRightsRow>;

TXAction Action(const char* name) {
    // Builds an action with only its name set, which is the field the group rights match options
    // against.
    TXAction a;
    a.Name = name;
    return a;
}

// Marks gives one flag per code, in the codes' order. Matching is case-insensitive ("inc" marks
// INC), empty items are skipped, and only whole codes count. Text writes the marked codes back in
// row order joined by ';', so "MEN;;ADM" becomes "ADM;MEN".
TEST(GroupRights, MarkingAndReadingAGrid) {
    const std::vector<std::string> codes{"ADM", "ALT", "EXC", "INC", "MEN"};
    struct Case {
        const char* text;
        std::vector<bool> marks;
        const char* readBack;
    } cases[] = {
        {"", {false, false, false, false, false}, ""},
        {"inc", {false, false, false, true, false}, "INC"},
        {"MEN;;ADM", {true, false, false, false, true}, "ADM;MEN"}, // read back in row order
        {"ALT;", {false, true, false, false, false}, "ALT"},
        {"AL;XYZ;MENU", {false, false, false, false, false}, ""}, // whole codes only
    };
    for (const auto& c : cases) {
        const std::vector<bool> marks = TXGroupRights::Marks(codes, c.text);
        EXPECT_EQ(marks, c.marks) << c.text;
        EXPECT_EQ(TXGroupRights::Text(codes, marks), c.readBack) << c.text;
    }
}

TEST(GroupRights, LoadedRowsGoToTheFirstNodeOfTheirActionOrAreKeptAside) {
    TXAction cultura = Action("LCULTURA"), safra = Action("LSAFRA");
    TXGroupRights g;
    // The node indices are 0 (submenu, no action), 1 (LCULTURA), 2 (LSAFRA) and 3 (LCULTURA
    // again).
    g.AddNode(nullptr); // a submenu
    g.AddNode(&cultura);
    g.AddNode(&safra);
    g.AddNode(&cultura); // the same action further down is never chosen
    // "lcultura" matches LCULTURA regardless of case and goes to node 1, its first node. An option
    // without a node returns -1 and is kept aside, in load order.
    EXPECT_EQ(g.ApplyLoadedRow("lcultura", "MEN;PRO"), 1);
    EXPECT_EQ(g.ApplyLoadedRow("CAD_USUARIO", "ADM"), -1);
    EXPECT_EQ(g.ApplyLoadedRow("", "CON"), -1); // no node without an action takes a row
    EXPECT_EQ(g.Node(1).Direitos, "MEN;PRO");
    EXPECT_EQ(g.Node(3).Direitos, "");
    EXPECT_EQ(g.UnshownRows(), (Rows{{"CAD_USUARIO", "ADM"}, {"", "CON"}}));

    g.Node(2).Direitos = "EXC";
    g.Node(3).Direitos = "ALT"; // the option is already written from its first node
    g.Node(0).Direitos = "INC"; // a node without an action is never written
    // The global "*" row comes first, then one row per action from its first node, and then the
    // rows kept aside. Node 0 and the repeated LCULTURA node add nothing, and node 1 keeps the
    // loaded MEN;PRO.
    EXPECT_EQ(
        g.SaveRows(""),
        (Rows{{"*", ""}, {"LCULTURA", "MEN;PRO"}, {"LSAFRA", "EXC"}, {"CAD_USUARIO", "ADM"}, {"", "CON"}}));
    g.ClearLoaded();
    // After ClearLoaded, a save with the global text ADM yields only the "*" row.
    EXPECT_EQ(g.SaveRows("ADM"), (Rows{{"*", "ADM"}}));
}

TEST(RightTypes, LettersCaptionsAndTheCodeATypeFills) {
    struct Case {
        int index;
        char letter;
        const char* caption; // UTF-8
        const char* code;
    } cases[] = {{0, 'P', "Procura", "PRO"},   {1, 'M', "Menu", "MEN"},     {2, 'I', "Inclusão", "INC"},
                 {3, 'A', "Alteração", "ALT"}, {4, 'C', "Consulta", "CON"}, {5, 'E', "Exclusão", "EXC"},
                 {6, 'L', "Lógico", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(TXDireitoTipo::Letter(c.index), c.letter);
        EXPECT_EQ(TXDireitoTipo::IndexOf(std::string(1, c.letter)), c.index);
        EXPECT_EQ(TXDireitoTipo::Shown(std::string(1, c.letter)), c.caption);
        EXPECT_EQ(TXDireitoTipo::Code(c.index), c.code);
    }
    // An empty text, an unknown letter, a lower-case letter or two letters all give index -1, and
    // Shown returns them unchanged.
    for (const char* other : {"", "X", "i", "IA"}) {
        EXPECT_EQ(TXDireitoTipo::IndexOf(other), -1) << other;
        EXPECT_EQ(TXDireitoTipo::Shown(other), other);
    }
    // Indices outside 0 to 6 give an empty code.
    EXPECT_EQ(TXDireitoTipo::Code(-1), "");
    EXPECT_EQ(TXDireitoTipo::Code(7), "");
}

// The editor's statements on the program's schema: load, rewrite in one transaction, load again.
class GroupRightsStore : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Group 7 starts with the global "*" row, one row for an action in the tree (LCULTURA) and
        // two that no node will show. The rights text is bound as a blob.
        Exec("delete from grusuariodireito");
        Exec("delete from grusuario");
        Exec("INSERT INTO grusuario (id, nome) VALUES (7, 'LAB')");
        for (auto [opcao, direitos] : {std::pair{"*", "INC;ALT"},
                                       {"LCULTURA", "MEN;PRO"},
                                       {"CAD_USUARIO", "ADM"},
                                       {"LOLDSCREEN", "CON"}})
            ASSERT_EQ(
                sess->Exec("INSERT INTO grusuariodireito (id_grusuario, opcao, direitos) VALUES (7, :o, :d)",
                           [&](TXSQL& q) {
                               q.ParamString("o", opcao);
                               q.ParamBlob("d", TXVariant::FromString(direitos));
                           }),
                "");
    }
    // Runs one of the editor's selects and gives its rows.
    std::vector<std::pair<std::string, std::string>> Load(void (*send)(TXSQLSessionGUI&, int64_t),
                                                          const std::string& id) {
        sess->log.clear();
        send(sess->gui, 7);
        EXPECT_EQ(sess->Outcome(id, "select:"), "");
        std::vector<std::pair<std::string, std::string>> rows;
        TXSQL* q = sess->gui.FindSQL(id);
        // The global select returns only the rights column, so its single row is reported under
        // the option "*".
        for (int i = 0; q && i < q->RecordCount(); ++i)
            rows.emplace_back(q->Struct().FieldCount() > 1 ? q->FieldValueAt(i, "OPCAO").AsString() : "*",
                              q->FieldValueAt(i, "DIREITOS").AsString());
        // The statement is freed by its id so the next Load can send the same statement again.
        sess->gui.FreeSQL(id);
        return rows;
    }
    void LoadInto(TXGroupRights& g) {
        // Each row loaded from the local select goes through ApplyLoadedRow, so rows without a
        // node are kept aside for the save.
        for (const auto& [opcao, direitos] : Load(&TXGroupRights::SelectLocal, "del_direitos"))
            g.ApplyLoadedRow(opcao, direitos);
    }
    // The save as the registration sends it: delete, inserts, commit.
    std::string Save(const TXGroupRights& g, const std::string& global) {
        sess->log.clear();
        sess->gui.StartTransaction();
        TXGroupRights::SendDelete(sess->gui, 7);
        g.SendInserts(sess->gui, 7, global);
        sess->gui.Commit("commit");
        // The save counts as done when the commit is answered. An SQL error rolls back and is
        // returned, and any other line is reported as "timeout".
        const std::string line = sess->WaitLine({"command:commit", "sqlerror:"});
        if (line.rfind("sqlerror:", 0) == 0) {
            sess->gui.Rollback();
            return line;
        }
        return line == "command:commit" ? "" : "timeout";
    }
    // Sorted here: the engines' collations order "*" differently.
    std::string Stored() {
        std::vector<std::string> rows;
        TXSQL* q = sess->Query("SELECT opcao, direitos FROM grusuariodireito WHERE id_grusuario=7");
        if (!q)
            return "ERR:" + sess->error;
        for (q->First(); !q->Eof(); q->Next())
            rows.push_back(q->FieldValue("OPCAO").AsString() + "," + q->FieldValue("DIREITOS").AsString());
        // The query is freed through the session's last id once its rows are read.
        sess->gui.FreeSQL(sess->lastId);
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const auto& r : rows)
            out += (out.empty() ? "" : "|") + r;
        return out;
    }

    TXAction cultura = Action("LCULTURA"), safra = Action("LSAFRA");
};

TEST_F(GroupRightsStore, SavingKeepsTheRowsTheTreeCannotShow) {
    TXGroupRights g;
    g.AddNode(nullptr);
    TDireitoLocal& nodeCultura = g.AddNode(&cultura);
    TDireitoLocal& nodeSafra = g.AddNode(&safra);
    const auto global = Load(&TXGroupRights::SelectGlobal, "deg_direitos");
    ASSERT_EQ(global.size(), 1u);
    // Marks follow this code order, so the stored global "INC;ALT" marks ALT and INC: true, false,
    // false, true.
    const std::vector<std::string> codes{"ALT", "CON", "EXC", "INC"};
    std::vector<bool> marks = TXGroupRights::Marks(codes, global[0].second);
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false, true}));
    LoadInto(g);
    EXPECT_EQ(nodeCultura.Direitos, "MEN;PRO");

    // With ALT unticked, Text writes only INC into the global row.
    marks[0] = false; // untick ALT
    nodeSafra.Direitos = "EXC";
    ASSERT_EQ(Save(g, TXGroupRights::Text(codes, marks)), "");
    // CAD_USUARIO and LOLDSCREEN have no node, but they are written back from the rows kept aside
    // at loading. LSAFRA gets its new EXC.
    EXPECT_EQ(Stored(), "*,INC|CAD_USUARIO,ADM|LCULTURA,MEN;PRO|LOLDSCREEN,CON|LSAFRA,EXC");

    // Saved again from a fresh load: nothing is lost or doubled.
    TXGroupRights again;
    again.AddNode(&cultura);
    again.AddNode(&safra);
    LoadInto(again);
    // A second save from a fresh load, with an empty global text, stores "*" with no rights and
    // leaves each other row exactly once.
    ASSERT_EQ(Save(again, ""), "");
    EXPECT_EQ(Stored(), "*,|CAD_USUARIO,ADM|LCULTURA,MEN;PRO|LOLDSCREEN,CON|LSAFRA,EXC");
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
