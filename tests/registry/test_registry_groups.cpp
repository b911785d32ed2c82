// The group registration against the program's schema: the rights grids and the option tree load a
// group's rows, keep ticks while moving between options, and a save rewrites the rows in one
// transaction, keeping those of options the tree cannot show.

#include "frames/UXDataEntry.h"
#include "frames/UXGridDE.h"
#include "registry/URegistryFixture.h"
#include "screens/registry/UFGrUsuarioCad.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Each test starts from the same rights data. The fixture empties the group tables and drops every
// right not flagged 'S' in direitosistema. It adds six catalogue rights flagged 'N', so with the
// six system rights the global grid has 12 rows. It then gives group 7 ("LAB") four rights rows:
// "*" for global rights, LCULTURA for one option, and CAD_USUARIO and LOLDSCREEN, which the first
// test expects to survive a save unchanged.
class GroupCadTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Stops here when the base setup skipped the test or failed, so no rows are written
        // without a usable session.
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("delete from grusuariodireito");
        Exec("delete from grusuario");
        Exec("delete from direito where direitosistema<>'S' or direitosistema is null");
        for (const char* row : {"'ALT', 'Alterar', 'A'", "'CON', 'Consultar', 'C'", "'EXC', 'Excluir', 'E'",
                                "'INC', 'Incluir', 'I'", "'MEN', 'Menu', 'M'", "'PRO', 'Procurar', 'P'"})
            Exec(std::string("insert into direito (codigo, nome, tipo, direitosistema) values (") + row +
                 ", 'N')");
        Exec("insert into grusuario (id, nome) values (7, 'LAB')");
        // "men" is stored in lower case on purpose: the first test expects the local grid to show
        // MEN ticked and the save to write it back as "MEN".
        for (auto [opcao, direitos] : {std::pair{"*", "INC;ALT"},
                                       {"LCULTURA", "men;PRO"},
                                       {"CAD_USUARIO", "ADM"},
                                       {"LOLDSCREEN", "CON"}})
            Put(7, opcao, direitos);
    }
    // Writes one rights row with bound parameters, the rights list as a blob. An empty string from
    // Exec means success; a failed ASSERT here leaves only Put, not the calling test.
    void Put(int group, const char* opcao, const char* direitos) {
        ASSERT_EQ(
            sess->Exec("insert into grusuariodireito (id_grusuario, opcao, direitos) values (:g, :o, :d)",
                       [&](TXSQL& q) {
                           q.ParamInteger("g", group);
                           q.ParamString("o", opcao);
                           q.ParamBlob("d", TXVariant::FromString(direitos));
                       }),
            "");
    }
    // An inclusion gets no "id" parameter, because the key comes from the registration itself;
    // every other operation opens the given group's id.
    TFGrUsuarioCad* OpenGroup(TCadOp op, int id = 0) {
        std::vector<std::pair<std::string, std::string>> params;
        if (op != coInsert)
            params.push_back({"id", std::to_string(id)});
        return OpenCad<TFGrUsuarioCad>(op, params);
    }
    // The row of a code in a rights grid.
    static int RowOf(TXGridDE* grid, const std::string& code) {
        for (int y = 0; y < grid->RowCount(); ++y)
            if (grid->CellText(0, y) == code)
                return y;
        return -1;
    }
    // Ticked codes joined with ";" in the grid's own row order, not the stored order: with Alterar
    // and Incluir ticked it gives "ALT;INC", although the row holds "INC;ALT".
    static std::string Marked(TXGridDE* grid) {
        std::string out;
        for (int y = 0; y < grid->RowCount(); ++y)
            if (grid->IsMarked(y))
                out += (out.empty() ? "" : ";") + grid->CellText(0, y);
        return out;
    }
    static void Toggle(TXGridDE* grid, const std::string& code) { grid->ToggleMark(RowOf(grid, code)); }
    // Every row of a group, sorted here (the engines' collations order "*" differently).
    std::string Stored(int group) {
        std::vector<std::string> rows;
        TXSQL* q = sess->Query("select opcao, direitos from grusuariodireito where id_grusuario=" +
                               std::to_string(group));
        if (!q)
            return "ERR:" + sess->error;
        for (q->First(); !q->Eof(); q->Next())
            rows.push_back(q->FieldValue("OPCAO").AsString() + "=" + q->FieldValue("DIREITOS").AsString());
        // Releases the query opened above, by the session's last id, before the rows are compared.
        sess->gui.FreeSQL(sess->lastId);
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const auto& r : rows)
            out += (out.empty() ? "" : "|") + r;
        return out;
    }
};

// Walks the editor the way a user does: it loads group 7, checks how the tree marks options, moves
// between options while ticking, then saves and reads back every stored row.
TEST_F(GroupCadTest, RightsRoundTripKeepsWhatTheTreeCannotShow) {
    TFGrUsuarioCad* cad = OpenGroup(coUpdate, 7);
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->GridGlobal->RowCount(), 12) << "six system rights and six of the catalogue";
    EXPECT_EQ(Marked(cad->GridGlobal), "ALT;INC"); // rows by name: Alterar before Incluir
    QTreeWidgetItem* cultura = cad->NodeOf("LCULTURA");
    QTreeWidgetItem* safra = cad->NodeOf("LSAFRA");
    ASSERT_TRUE(cultura && safra);
    // The tree expands the parent of LCULTURA because that option already has rights.
    EXPECT_TRUE(cultura->parent()->isExpanded()) << "the ancestors of a node with rights are open";
    EXPECT_TRUE(cultura->font(0).bold()) << "a node holding rights reads in bold";
    EXPECT_FALSE(safra->font(0).bold());
    EXPECT_EQ(cad->Tree->topLevelItem(0)->text(0), QString::fromUtf8("Segurança"));

    cad->Tree->setCurrentItem(cultura);
    EXPECT_FALSE(cad->GridLocal->isHidden());
    EXPECT_EQ(Marked(cad->GridLocal), "MEN;PRO");
    // Selecting the submenu must hide the local grid, since only leaf options carry rights.
    cad->Tree->setCurrentItem(cultura->parent()); // a submenu has no rights of its own
    EXPECT_TRUE(cad->GridLocal->isHidden());

    // Unticks ALT in the global grid. After the save, "*" holds only INC.
    Toggle(cad->GridGlobal, "ALT");
    cad->Tree->setCurrentItem(safra);
    EXPECT_EQ(Marked(cad->GridLocal), "");
    // LSAFRA had no row. Ticking EXC must make it bold, and the tick must still be there after
    // moving to LCULTURA and back.
    Toggle(cad->GridLocal, "EXC");
    cad->Tree->setCurrentItem(cultura);
    EXPECT_TRUE(safra->font(0).bold());
    EXPECT_EQ(Marked(cad->GridLocal), "MEN;PRO");
    cad->Tree->setCurrentItem(safra);
    EXPECT_EQ(Marked(cad->GridLocal), "EXC") << "ticks survive moving between options";

    // The tick on LSAFRA is still only in the visible local grid, so the save must collect it too.
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().front()); // LSAFRA still selected
    // Traced: "*" lost ALT; LCULTURA's "men" came back as MEN; LSAFRA is new with EXC; CAD_USUARIO
    // and LOLDSCREEN, which the tree does not show, kept their rows.
    EXPECT_EQ(Stored(7), "*=INC|CAD_USUARIO=ADM|LCULTURA=MEN;PRO|LOLDSCREEN=CON|LSAFRA=EXC");
}

TEST_F(GroupCadTest, ANewGroupWithNothingTickedGetsAnEmptyGlobalRow) {
    TFGrUsuarioCad* cad = OpenGroup(coInsert);
    ASSERT_NE(cad, nullptr);
    EXPECT_FALSE(cad->Pages->isTabVisible(1)) << "no users page on an inclusion";
    // The new key fills in asynchronously, and Confirm enables only once it is there, so the test
    // waits up to 20 s before reading "id".
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000)) << "the key arrives";
    const std::string id = cad->DE->GetValue("id").AsString();
    cad->DE->SetValue("nome", TXVariant::FromString("CAMPO"));
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().front());
    // With nothing ticked, the save still writes a "*" row, with empty rights.
    EXPECT_EQ(Stored(std::stoi(id)), "*=");
}

// Adds user 5 as a member of group 7, then tries to delete the group.
TEST_F(GroupCadTest, DeletingAGroupWithMembersFailsAndKeepsItsRights) {
    Exec("insert into pessoa (id, nome, usuario) values (5, 'JOAO', 'S')");
    Exec("insert into usuario (id, codigo) values (5, 'JOAO')");
    Exec("insert into usuariogrusuario (id_usuario, id_grusuario) values (5, 7)");
    const std::string before = Stored(7);
    TFGrUsuarioCad* cad = OpenGroup(coDelete, 7);
    ASSERT_NE(cad, nullptr);
    // Passes if either the confirm fails or errors are reported. The next line requires an error
    // message in any case.
    EXPECT_FALSE(ConfirmCad(cad) && Errors().empty());
    EXPECT_FALSE(Errors().empty());
    // The failed delete must leave both the rights rows and the group row as they were.
    EXPECT_EQ(Stored(7), before);
    EXPECT_EQ(Column("select nome from grusuario where id=7"), "LAB");
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
