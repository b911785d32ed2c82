// The project list's work buttons: rights x status x collection type -> shown, enabled, caption, the
// screen opened and its parameters.
#include "foundation/UCp1252.h"
#include "genotyping/UXGenotipagemButtons.h"
#include "genotyping/UXTipoColeta.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

namespace {

// One button as the tests compare it: caption converted to UTF-8, visibility, enabled state, and
// the screen class it opens.
struct TState {
    std::string caption; // UTF-8
    bool visible, enabled;
    std::string frameClass;
};

// Flattens Buttons(row) into comparable states, in the order of the buttons.
std::vector<TState> States(const TXGenotipagemButtons& b, const TXGenotipagemRow* row) {
    std::vector<TState> out;
    for (const TXWorkButton& w : b.Buttons(row))
        out.push_back({Cp1252ToUtf8(w.Caption), w.Visible, w.Enabled, w.FrameClass});
    return out;
}

std::string Param(const TXWorkButton& w, const std::string& name) {
    for (const auto& [n, v] : w.Params)
        if (n == name)
            return v.AsString();
    return "<none>";
}

// Grants every right and reports every screen as built, so only status and collection type decide.
TXGenotipagemButtons AllRights() {
    TXGenotipagemButtons b;
    b.HasRight = [](const std::string&) { return true; };
    b.ClassExists = [](const std::string&) { return true; };
    return b;
}

} // namespace

// Row fields, as the parameter test below reads them back: id, project code, initial sequence,
// collection type, status, culture, harvest and agreement.
TEST(GenotipagemButtons, StatusAndCollectionType) {
    struct TCase {
        const char* tipo;
        int status;
        bool plantio;
        const char* plantioCaption;
        const char* plantioClass;
        bool lab;
    };
    // Plantio/Coleta is enabled for R and C from status 2 upward (and for an empty type at 3), but
    // never for M. The Laboratório button is enabled from status 5.
    const std::vector<TCase> cases = {
        {"M", 0, false, "Plantio/Coleta", "TFGenotipagemPlantioColeta", false},
        {"M", 6, false, "Plantio/Coleta", "TFGenotipagemPlantioColeta", true},
        {"R", 1, false, "Plantio/Coleta", "TFGenotipagemPlantioColeta", false},
        {"R", 2, true, "Plantio/Coleta", "TFGenotipagemPlantioColeta", false},
        {"R", 4, true, "Plantio/Coleta", "TFGenotipagemPlantioColeta", false},
        {"R", 5, true, "Plantio/Coleta", "TFGenotipagemPlantioColeta", true},
        {"C", 1, false, "Chipper", "TFGenotipagemChipper", false},
        {"C", 3, true, "Chipper", "TFGenotipagemChipper", false},
        {"", 3, true, "Plantio/Coleta", "TFGenotipagemPlantioColeta", false},
    };
    const TXGenotipagemButtons b = AllRights();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.tipo) + " status " + std::to_string(c.status));
        TXGenotipagemRow row{10, "PRJ", 1, c.tipo, c.status, 1, 2, 3};
        const auto s = States(b, &row);
        ASSERT_EQ(s.size(), 5u);
        EXPECT_EQ(s[0].caption, "Tratamento/Lote");
        EXPECT_TRUE(s[0].enabled);
        EXPECT_EQ(s[1].caption, "Placa / Poço");
        EXPECT_TRUE(s[1].enabled);
        EXPECT_EQ(s[2].caption, c.plantioCaption);
        EXPECT_EQ(s[2].enabled, c.plantio);
        EXPECT_EQ(s[2].frameClass, c.plantioClass);
        EXPECT_EQ(s[3].caption, "Laboratório");
        EXPECT_EQ(s[3].enabled, c.lab);
        EXPECT_EQ(s[4].caption, "Relatórios");
        EXPECT_TRUE(s[4].enabled);
        for (const auto& st : s)
            EXPECT_TRUE(st.visible) << st.caption;
        const auto buttons = b.Buttons(&row);
        // The lab button's click is refused below status 5 and allowed from 5 on.
        EXPECT_EQ(Cp1252ToUtf8(TXGenotipagemButtons::ClickRefusal(buttons[3], &row)),
                  c.status < 5 ? "O Projeto ainda não tem placas coletadas." : "");
    }
}

// Each right shows one button: GTL the first, GPP the second, GPC the third, GLB the fourth. The
// reports need no right, but any button whose screen is not built stays hidden.
TEST(GenotipagemButtons, RightsAndBuiltScreensDecideWhatIsShown) {
    struct TCase {
        const char* name;
        std::set<std::string> rights;
        std::set<std::string> built;
        std::vector<bool> visible;
    };
    const std::set<std::string> all = {"TFGenotipagemTransf", "TFGenotipagemGabarito",
                                       "TFGenotipagemPlantioColeta", "TFLoteLabSel", "TFGenotipagemRel"};
    const std::vector<TCase> cases = {
        {"every right", {"GTL", "GPP", "GPC", "GLB"}, all, {true, true, true, true, true}},
        {"no rights: only the reports", {}, all, {false, false, false, false, true}},
        {"without GTL", {"GPP", "GPC", "GLB"}, all, {false, true, true, true, true}},
        {"screens not built stay hidden",
         {"GTL", "GPP", "GPC", "GLB"},
         {"TFGenotipagemRel"},
         {false, false, false, false, true}},
        {"nothing built", {"GTL"}, {}, {false, false, false, false, false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TXGenotipagemButtons b;
        b.HasRight = [&](const std::string& code) { return c.rights.count(code) > 0; };
        b.ClassExists = [&](const std::string& cls) { return c.built.count(cls) > 0; };
        TXGenotipagemRow row{10, "PRJ", 1, "R", 2, 1, 2, 3};
        std::vector<bool> visible;
        for (const auto& s : States(b, &row))
            visible.push_back(s.visible);
        EXPECT_EQ(visible, c.visible);
    }
}

TEST(GenotipagemButtons, NoRowAndParameters) {
    const TXGenotipagemButtons b = AllRights();
    // Without a selected row, each button stays enabled so a click can ask the user to select a
    // project.
    for (const TXWorkButton& w : b.Buttons(nullptr)) {
        EXPECT_TRUE(w.Enabled) << "a click must be able to ask for a project";
        EXPECT_EQ(TXGenotipagemButtons::ClickRefusal(w, nullptr), "Selecione um Projeto de Genotipagem.");
    }
    TXGenotipagemRow row{10, "PRJ7", 100, "R", 5, 1, 2, 3};
    const auto buttons = b.Buttons(&row);
    // The first three screens receive the project's keys, and the current status as both status_in
    // and status_out.
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(Param(buttons[i], "id"), "10");
        EXPECT_EQ(Param(buttons[i], "id_cultura"), "1");
        EXPECT_EQ(Param(buttons[i], "id_safra"), "2");
        EXPECT_EQ(Param(buttons[i], "id_convenio"), "3");
        EXPECT_EQ(Param(buttons[i], "status_in"), "5");
        EXPECT_EQ(Param(buttons[i], "status_out"), "5");
    }
    EXPECT_EQ(Param(buttons[3], "id_genotipagem"), "10");
    EXPECT_EQ(Param(buttons[3], "projeto_codigo"), "PRJ7");
    EXPECT_EQ(Param(buttons[3], "sequencia_inicial"), "100");
    // The lab screen receives the collection type's caption, not its letter.
    EXPECT_EQ(Param(buttons[3], "tipo_coleta"), "Relacional");
    EXPECT_EQ(Param(buttons[4], "id"), "10");
    // The reports screen receives only the id.
    EXPECT_EQ(Param(buttons[4], "status_in"), "<none>");
}

// The collection type's caption, as the program shows it and as the lists compute it in SQL.
TEST(TipoColeta, OneCaptionInCodeAndInTheDatabase) {
    // Only the exact uppercase letters M, R and C are known. Anything else, including lowercase or
    // two letters, gets the error caption and index -1.
    struct Case {
        const char* letter;
        const char* caption;
        int item;
    } cases[] = {
        {"M", "Manual", 0},
        {"R", "Relacional", 1},
        {"C", "Chipper", 2},
        {"", "Erro Tipo Coleta", -1},
        {"X", "Erro Tipo Coleta", -1},
        {"m", "Erro Tipo Coleta", -1},
        {"MR", "Erro Tipo Coleta", -1},
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Prepares the SQL CASE expression with ?1 in place of the column, so one statement checks
    // every letter against the C++ caption.
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT " + TipoColetaCaseSQL("?1")).c_str(), -1, &st, nullptr),
              SQLITE_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(TipoColetaCaption(c.letter), c.caption) << c.letter;
        EXPECT_EQ(TipoColetaIndex(c.letter), c.item) << c.letter;
        // Reset before each new binding so the same statement is run again.
        sqlite3_reset(st);
        // SQLITE_STATIC fits because the letters are string literals that outlive the step.
        sqlite3_bind_text(st, 1, c.letter, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), c.caption) << c.letter;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
