// The registrations of crop-bound records against a real data server: the season code stored in its
// rewritten form and unique within its crop only, the open flag of a new season, the crop shown in the
// panel; the gene's laboratory code unique within its crop and its result list that must exist; the
// control sample's crop, and one included and changed through its list.
#include "URegistryFixture.h"

#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXCheckBox.h"
#include "frames/UXDataEntry.h"
#include "frames/UXLookUpComboBox.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UFControleCad.h"
#include "screens/registry/UFCulturaCombo.h"
#include "screens/registry/UFCulturaPanel.h"
#include "screens/registry/UFGeneCad.h"
#include "screens/registry/UFGeneSel.h"
#include "screens/registry/UFSafraCad.h"
#include "screens/registry/UFSafraSel.h"
#include "screens/registry/UFUsuarioCad.h"
#include "screens/registry/URegistryScreens.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UXFrameControl.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Fixture for the crop-bound registrations: SOJA and MILHO, one closed SOJA season 11, and user 7
// logged in with crop 1 and no season or agreement.
class SafraCadTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into cultura (id, nome) values (1, 'SOJA'), (2, 'MILHO')");
        Exec("insert into safra (id, codigo, aberta, id_cultura) values (11, '2023/24 ', 'N', 1)");
        LogIn(7, "ANA", 1, -1, -1);
        // Named so panels showing crop 1 need no lookup.
        RegistryUser().SetCultureName("SOJA");
    }
};

TEST_F(SafraCadTest, CodesAreRewrittenAndUniqueWithinTheirCrop) {
    struct TCase {
        const char* name;
        const char* crop;
        const char* typed;
        const char* error; // UTF-8; "" saved
        const char* stored;
    };
    // Traced: "2024/25b" is stored upper-cased as "2024/25B", open and in crop 2; "2023/24" is
    // stored padded to "2023/24 " and accepted in crop 2 though SOJA has it; the same code in crop
    // 1 is refused by the uniqueness check; "2023/25" is refused by the form itself before any
    // statement.
    const TCase cases[] = {
        {"a new code with its letter", "2", "2024/25b", "", "2024/25B,S,2"},
        {"the code of another crop's season", "2", "2023/24", "", "2023/24 ,S,2"},
        {"the code of a season of the same crop", "1", "2023/24", "Código já cadastrado", ""},
        {"a refused form sends no query", "1", "2023/25", "Ano final inválido", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Calls.clear();
        // A new insert screen per case, given its crop by parameter.
        auto* cad = OpenCad<TFSafraCad>(coInsert, {{"id_cultura", c.crop}});
        ASSERT_NE(cad, nullptr);
        EXPECT_EQ(cad->CadControl->FrameCaption, "Cadastro de Safra");
        ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000)) << "the key arrives";
        // The key the insert received, used to find its row afterwards; a refused case leaves no
        // row, so its expected text is empty.
        const std::string id = cad->DE->GetValue("id").AsString();
        // Eight characters, the length of a padded code such as "2023/24 ".
        EXPECT_EQ(cad->Edit("codigo")->maxLength(), 8);
        cad->DE->SetValue("codigo", TXVariant::FromString(c.typed));
        // ConfirmCad tells whether the screen closed, which here means the row was saved.
        const bool closed = ConfirmCad(cad);
        EXPECT_EQ(closed, std::string(c.error).empty());
        EXPECT_EQ(Errors(), closed ? std::vector<std::string>{} : std::vector<std::string>{Cp(c.error)});
        EXPECT_EQ(Column("select codigo || ',' || aberta || ',' || id_cultura from safra where id=" + id),
                  c.stored);
        if (!closed) {
            EXPECT_FALSE(cad->Session().FindSQL("codigo.valid")) << "the check's statement was released";
            // A refused screen stays open, so it is closed before the next case.
            cad->Close(0, true);
        }
        Pump(20);
    }
    // The seeded season plus the two accepted ones.
    EXPECT_EQ(Column("select count(*) from safra"), "3");
}

TEST_F(SafraCadTest, AChangeKeepsItsOwnCodeAndThePanelShowsTheCrop) {
    auto* cad = OpenCad<TFSafraCad>(coUpdate, {{"id", "11"}, {"id_cultura", "1"}});
    ASSERT_NE(cad, nullptr);
    // Crop 1 is the logged-in user's and its name is known, so the panel shows it at once.
    EXPECT_EQ(cad->CropPanel()->CropNameText(), "SOJA") << "the user's crop, with no query";
    EXPECT_EQ(FromQString(cad->Edit("codigo")->text()), "2023/24 ");
    EXPECT_FALSE(cad->EAberta()->isChecked()) << "a closed season";
    // The open flag is shown but takes no tab focus.
    EXPECT_NE(cad->EAberta()->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "never entered";
    // The change is checked against the other seasons of its crop and must not clash with its own
    // row.
    EXPECT_TRUE(ConfirmCad(cad)) << "its own code is no duplicate";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(Column("select codigo || ',' || aberta from safra where id=11"), "2023/24 ,N");

    // MILHO is not the user's crop, so its name comes from a lookup the wait covers.
    auto* other = OpenCad<TFSafraCad>(coInsert, {{"id_cultura", "2"}});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WaitFor([&] { return other->CropPanel()->CropNameText() == "MILHO"; }, 20000));
    EXPECT_TRUE(other->EAberta()->isChecked()) << "a new season is open";
}

TEST_F(SafraCadTest, GeneCodesAreUniqueWithinTheCropAndTheirListMustExist) {
    Exec("insert into grupolista (id, nome) values (1, 'GRUPO')");
    Exec("insert into lista (id, nome, id_grupolista) values (5, 'CONV', 1)");
    // Gene 32 has no list, which the end of the test opens.
    Exec("insert into gene (id, codigo_lab, nome, id_cultura, id_lista) values (31, 'G1', 'GENE UM', 1, 5), "
         "(32, 'G2', 'SEM LISTA', 1, null)");
    struct TCase {
        const char* name;
        const char* crop;
        const char* code;
        const char* list;
        const char* error; // UTF-8; "" saved
    };
    // Traced: G1 already exists in SOJA, so it is refused there; list 99 does not exist; an empty
    // list is reported as a missing field; G1 in MILHO is accepted. The refused cases save
    // nothing, so MILHO ends with one gene.
    const TCase cases[] = {
        {"a code of the same crop", "1", "G1", "5",
         "Identificador do Laboratório para a cultura SOJA já existe"},
        {"a list that does not exist", "2", "G9", "99", "Conversão de Resultado não existe"},
        {"no list", "2", "G9", "", "Informe o valor para o campo Conversão de Resultado"},
        {"the code in another crop", "2", "G1", "5", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Calls.clear();
        auto* cad = OpenCad<TFGeneCad>(coInsert, {{"id_cultura", c.crop}});
        ASSERT_NE(cad, nullptr);
        // The crop name arrives by lookup for MILHO; waiting for it also means the screen has
        // loaded.
        ASSERT_TRUE(WaitFor([&] { return !cad->CropPanel()->CropNameText().empty(); }, 20000));
        // The limit comes from the column's size.
        EXPECT_EQ(cad->Edit("nome")->maxLength(), 30) << "the column's size";
        cad->DE->SetValue("codigo_lab", TXVariant::FromString(c.code));
        cad->DE->SetValue("nome", TXVariant::FromString("NOVO"));
        // An empty list text is sent as null, not as an empty string.
        cad->DE->SetValue("id_lista", *c.list ? TXVariant::FromString(c.list) : TXVariant::Null());
        const bool closed = ConfirmCad(cad);
        EXPECT_EQ(closed, std::string(c.error).empty());
        EXPECT_EQ(Errors(), closed ? std::vector<std::string>{} : std::vector<std::string>{Cp(c.error)});
        if (!closed)
            cad->Close(0, true);
        Pump(20);
    }
    EXPECT_EQ(
        Column("select id_cultura || ',' || codigo_lab || ',' || id_lista from gene where id_cultura=2"),
        "2,G1,5");

    // A gene without a list still opens, and its list is required on saving.
    dialogs.Calls.clear();
    // The screen must load a gene whose list is null without refusing or closing.
    auto* old = OpenCad<TFGeneCad>(coUpdate, {{"id", "32"}, {"id_cultura", "1"}});
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->Closing());
    EXPECT_EQ(FromQString(old->Edit("nome")->text()), "SEM LISTA");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SafraCadTest, AControlSampleTakesItsCrop) {
    auto* cad = OpenCad<TFControleCad>(coInsert, {{"id_cultura", "2"}});
    ASSERT_NE(cad, nullptr);
    // The only field left empty is the name, so the message names it.
    EXPECT_FALSE(ConfirmCad(cad)) << "a name is required";
    EXPECT_EQ(Errors(), std::vector<std::string>{"Informe o valor para o campo Amostra - Controle"});
    cad->DE->SetValue("nome", TXVariant::FromString("CTRL"));
    EXPECT_TRUE(ConfirmCad(cad));
    // Only one control row exists, and its crop came from the screen's parameter.
    EXPECT_EQ(Column("select nome || ',' || id_cultura from controle"), "CTRL,2");
}

// ---- the crop-bound lists ---------------------------------------------------------------------------

class CropListTest : public SafraCadTest {
protected:
    // Adds TRIGO, Ana's user row granting SOJA and MILHO but not TRIGO, genes in both granted
    // crops and more seasons, then registers the screens and opens the main window the lists open
    // in.
    void SetUp() override {
        SafraCadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into cultura (id, nome) values (3, 'TRIGO')");
        Exec("insert into pessoa (id, nome, usuario) values (7, 'Ana', 'S')");
        Exec("insert into usuario (id, codigo) values (7, 'ANA')");
        Exec("insert into usuariocultura (id_cultura, id_usuario) values (1, 7), (2, 7)");
        Exec("insert into grupolista (id, nome) values (1, 'GRUPO')");
        Exec("insert into lista (id, nome, id_grupolista) values (5, 'CONV', 1)");
        Exec("insert into gene (id, codigo_lab, nome, id_cultura, id_lista) values (31, 'G1', 'UM', 1, 5), "
             "(32, 'G2', 'DOIS', 2, 5), (33, 'G3', 'TRES', 2, 5)");
        Exec("insert into safra (id, codigo, aberta, id_cultura) values (12, '2024/25 ', 'S', 1), "
             "(13, '2022/23 ', 'S', 1), (14, '2024/25 ', 'S', 2)");
        RegisterRegistryScreens();
        Main();
    }
    // Opens a list (with the caller's parameters set before its session opens) and waits for its first
    // search to end, or for the crop list when the search cannot run.
    template <class T>
    T* OpenList(const char* cls, const char* crop = nullptr) {
        // Opened as a tab of the main window.
        auto* sel = dynamic_cast<T*>(Main().OpenFrame(cls, nullptr, nullptr, nullptr, omTab));
        EXPECT_NE(sel, nullptr);
        if (!sel)
            return nullptr;
        if (crop)
            sel->Params().ValueOf("id_cultura").SetString(crop);
        // The crop list is awaited instead of the search, since without a chosen crop no search
        // runs.
        EXPECT_TRUE(WaitFor([&] { return sel->CropChooser()->ECultura()->ListReceived(); }, 20000));
        Settle(sel);
        return sel;
    }
    // Settled when no search is held back and no select is pending; the pump lets the grid take
    // the last reply.
    static void Settle(TFRegistrySel* sel) {
        WaitFor([&] { return sel->SearchDenyCount() == 0 && sel->Session().PendingSelects() == 0; }, 20000);
        Pump(20);
    }
    // Values of one field in grid order, trimmed on the right so padded codes compare plainly;
    // empty when the grid has no statement.
    static std::string Listed(TFRegistrySel* sel, const char* field) {
        std::string out;
        if (TXSQL* q = sel->SG->SQL())
            for (int i = 0; i < q->RecordCount(); ++i)
                out += (out.empty() ? "" : ",") + TrimRight(q->FieldValueAt(i, field).AsString());
        return out;
    }
};

TEST_F(CropListTest, AListSearchesItsCropAndFollowsACropChange) {
    auto* sel = OpenList<TFGeneSel>("TFGeneSel");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->CropChooser()->SelectedCropName(), "SOJA") << "the user's crop";
    EXPECT_TRUE(sel->CropChooser()->ECultura()->isEnabled());
    // The first search waits for the crop list, then runs on the user's crop.
    EXPECT_EQ(Listed(sel, "codigo_lab"), "G1") << "filled once the crops arrived";

    sel->CropChooser()->ECultura()->SetValue(TXVariant::FromInt(2));
    // The grid drops its statement at once, so no list of the old crop stays shown.
    EXPECT_EQ(sel->SG->SQL(), nullptr) << "a crop change empties the list";
    EXPECT_TRUE(sel->SearchStale());
    // The stale search does not rerun on its own; it runs on the button.
    sel->BSearch->click();
    Settle(sel);
    EXPECT_EQ(Listed(sel, "codigo_lab"), "G2,G3");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(CropListTest, ACallersCropIsFixedAndReachesTheRegistration) {
    auto* sel = OpenList<TFGeneSel>("TFGeneSel", "2");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->CropChooser()->SelectedCropName(), "MILHO");
    // A crop given by the caller cannot be changed.
    EXPECT_FALSE(sel->CropChooser()->ECultura()->isEnabled());
    EXPECT_EQ(Listed(sel, "codigo_lab"), "G2,G3");

    sel->BInsert->click();
    TFGeneCad* cad = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            // The insert screen is opened as a child of the list and found by its type.
            for (TFXFrame* f : sel->Children())
                if ((cad = dynamic_cast<TFGeneCad*>(f)))
                    return true;
            return false;
        },
        20000));
    // Both the crop id and its name are passed on, so the registration's panel does not depend on
    // the user's crop.
    EXPECT_EQ(cad->Params().ValueOf("id_cultura").AsString(), "2");
    EXPECT_EQ(cad->Params().ValueOf("nome_cultura").AsString(), "MILHO");
    ASSERT_TRUE(WaitFor([&] { return cad->CropPanel()->CropNameText() == "MILHO"; }, 20000));
}

TEST_F(CropListTest, AControlSampleIsIncludedAndChangedThroughItsList) {
    Exec("insert into controle (id, nome, id_cultura) values (51, 'C SOJA', 1), (52, 'C MILHO', 2)");
    auto* sel = OpenList<TFRegistrySel>("TFControleSel");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(Listed(sel, "nome"), "C SOJA") << "filled on the user's crop";

    // Opens the registration through the list's button.
    TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->CadOp(), coInsert);
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
    const std::string id = cad->DE->GetValue("id").AsString();
    ASSERT_FALSE(id.empty()) << "the key from the sequence";
    // Typed in lower case, stored in upper case.
    Type(cad, "nome", "ctrl novo");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(Column("select nome || ',' || id_cultura from controle where id=" + id), "CTRL NOVO,1");
    // The saved row is on the user's crop, so the list shows it after the existing one.
    ASSERT_TRUE(WaitFor([&] { return Listed(sel, "nome") == "C SOJA,CTRL NOVO"; }, 5000))
        << "the list follows";

    // Row 1 is the row just included.
    sel->SG->SetItemIndex(1);
    cad = OpenCad(sel, sel->BUpdate);
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->DE->GetValue("id").AsString(), id);
    Type(cad, "nome", "ctrl mudado");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(Column("select nome || ',' || id_cultura from controle where id=" + id), "CTRL MUDADO,1");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(CropListTest, WithoutACropNothingIsSearchedNorIncluded) {
    // TRIGO is not granted, so no crop is chosen.
    RegistryUser().SetCultureId(3); // not granted: nothing chosen
    auto* sel = OpenList<TFGeneSel>("TFGeneSel");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{}) << "opening shows no error box";
    EXPECT_EQ(sel->SG->SQL(), nullptr);
    // The hint is kept for a user with no granted crop at all.
    EXPECT_FALSE(sel->CropChooser()->Hint()->isVisible()) << "crops are granted, none chosen";
    sel->BSearch->click();
    Pump(30);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Selecione a cultura"});
    dialogs.Calls.clear();
    sel->BInsert->click();
    Pump(30);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Selecione a cultura"});
    // The refused insert opened no child screen.
    EXPECT_TRUE(sel->Children().empty());
}

TEST_F(CropListTest, WithoutAGrantedCropTheListSaysWhatToDoAndFillsOnceOneIsGranted) {
    // Leaves Ana with no granted crop.
    Exec("delete from usuariocultura");
    // Writes a password for user 7 in the form TXUserPassword::ToStore builds; the statement must
    // return an empty string.
    ASSERT_EQ(sess->Exec("update usuario set senha=:s where id=7",
                         [](TXSQL& q) { q.ParamString("s", *TXUserPassword::ToStore("X", "", 34)); }),
              "");
    auto* sel = OpenList<TFGeneSel>("TFGeneSel");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{}) << "opening shows no error box";
    EXPECT_TRUE(sel->CropChooser()->NoCropGranted());
    EXPECT_TRUE(sel->CropChooser()->Hint()->isVisible());
    // The hint names the registration where crops are granted.
    EXPECT_NE(FromQString(sel->CropChooser()->Hint()->text()).find("Pessoa/Usu"), std::string::npos);
    EXPECT_EQ(sel->SG->SQL(), nullptr);

    // The crop granted on the user registration reaches the list that is open.
    auto* cad = Open<TFUsuarioCad>([](TFUsuarioCad& f) {
        f.SetCadOp(coUpdate);
        f.Params().ValueOf("id").SetString("7");
        f.Params().ValueOf("cadusua").SetBoolean(true);
    });
    ASSERT_TRUE(WaitFor([&] { return cad->WaitCount() == 0 && !cad->InitialLoad(); }, 20000));
    // One row as a crop selection returns it: id and name.
    TXCallData soja;
    soja.Append();
    soja.Write("id", TXVariant::FromInt(1));
    soja.Write("nome", TXVariant::FromString("SOJA"));
    cad->AddChosen("cultura", soja);
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    // The list already open picks up the new grant without being reopened.
    ASSERT_TRUE(WaitFor([&] { return sel->CropChooser()->SelectedCropName() == "SOJA"; }, 20000));
    Settle(sel);
    EXPECT_FALSE(sel->CropChooser()->Hint()->isVisible());
    EXPECT_EQ(Listed(sel, "codigo_lab"), "G1") << "the first search runs once a crop is there";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(CropListTest, SeasonsOpenAndClosed) {
    auto* sel = OpenList<TFSafraSel>("TFSafraSel");
    ASSERT_NE(sel, nullptr);
    // Season 11 is closed; the open ones are ordered by code, 13 ("2022/23 ") before 12 ("2024/25
    // "); MILHO's 14 is not on the user's crop.
    EXPECT_EQ(Listed(sel, "id"), "13,12") << "the open ones, by code";
    struct TCase {
        bool open, closed;
        const char* ids;
        const char* error;
    };
    sel->CBFechadas()->setChecked(true);
    EXPECT_TRUE(sel->SearchStale()) << "ticking marks the search stale";
    // Traced: closed alone lists 11; both list 13, 11, 12 by code 2022/23, 2023/24, 2024/25;
    // neither is refused before any search.
    const TCase cases[] = {{true, false, "13,12", ""},
                           {false, true, "11", ""},
                           {true, true, "13,11,12", ""},
                           {false, false, "", "Selecione Abertas e/ou Fechadas"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + std::to_string(c.closed));
        dialogs.Calls.clear();
        sel->CBAbertas()->setChecked(c.open);
        sel->CBFechadas()->setChecked(c.closed);
        sel->BSearch->click();
        Settle(sel);
        if (*c.error) {
            EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
            continue;
        }
        EXPECT_EQ(Listed(sel, "id"), c.ids);
        EXPECT_EQ(Errors(), std::vector<std::string>{});
    }
    // Both kinds are listed now: the flag column reads "Sim" or "Não".
    std::string flags;
    // The last case was refused, so the grid still holds the both-kinds list from the case before
    // it, and column 2 is the open flag.
    for (int y = 0; y < sel->SG->RowCount(); ++y)
        flags += (flags.empty() ? "" : ",") + sel->SG->CellText(2, y);
    EXPECT_EQ(flags, Cp("Sim,Não,Sim"));
    // The code page searches the code.
    sel->CBAbertas()->setChecked(true);
    sel->SPC->SetActivePage(sel->SPC->TSNome);
    // A LIKE pattern on the code: of the user's open seasons only 12 starts with 2024.
    sel->SPC->ESearchNome->setText("2024%");
    sel->BSearch->click();
    Settle(sel);
    EXPECT_EQ(Listed(sel, "codigo"), "2024/25");
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
