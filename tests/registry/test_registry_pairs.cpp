// The registry pairs told as data, driven through their own screens against a real data server: the
// list opens (filled or not), a record is included, changed, consulted and deleted through the list's
// buttons and the registration's controls, the list following every save; the built searches on each
// of their pages; the state code that may belong to one state only.
#include "URegistryFixture.h"

#include "foundation/UXQtText.h"
#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXDataEntry.h"
#include "frames/UXSQLGrid.h"
#include "frames/UXSelControl.h"
#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/URegistryScreens.h"
#include "screens/registry/UXRegistryPairs.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

class PairsTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterRegistryScreens();
        Main();
    }
};

TEST_F(PairsTest, EveryPlainPairIncludesChangesConsultsAndDeletesThroughItsScreens) {
    const char* plain[] = {"TFCulturaSel", "TFFinalidadeSel", "TFTipo_TesteSel", "TFTipo_AmostraSel",
                           "TFPaisSel",    "TFGrupoListaSel", "TFUFSel"};
    for (const char* cls : plain) {
        SCOPED_TRACE(cls);
        dialogs.Calls.clear();
        const TXRegistryPair& pair = RegistryPair(cls);
        const std::string table = pair.Table;
        const bool uf = table == "uf";
        Exec("insert into " + table +
             (uf ? " (id, codigo, nome) values (1, 'AA', 'ANTIGO')" : " (id, nome) values (1, 'ANTIGO')"));
        auto* sel = OpenSel(cls);
        ASSERT_NE(sel, nullptr);
        EXPECT_EQ(sel->SelControl()->FrameCaption, ToQString(Cp(pair.SelCaption)));
        EXPECT_EQ(sel->SelControl()->LocalRightsName, pair.RightsOption);
        ASSERT_TRUE(Listed(sel)) << "opens filled";
        EXPECT_EQ(Rows(sel, "nome"), std::vector<std::string>{"ANTIGO"});

        // Inclusion: the key from the sequence, the name typed in lower case and stored in upper case.
        TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
        ASSERT_NE(cad, nullptr);
        EXPECT_EQ(cad->CadControl->FrameCaption, ToQString(Cp(pair.CadCaption)));
        ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
        const std::string id = cad->DE->GetValue("id").AsString();
        EXPECT_EQ(id, "2") << "the table's sequence";
        if (uf)
            Type(cad, "codigo", "bb");
        Type(cad, "nome", "novo");
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select nome from " + table + " where id=" + id), "NOVO");
        ASSERT_TRUE(WaitFor([&] { return Rows(sel, "nome").size() == 2; }, 5000)) << "the list follows";
        EXPECT_EQ(sel->SG->ItemIndex(), 1) << "the new row, selected";

        // Change of the selected row.
        cad = OpenCad(sel, sel->BUpdate);
        ASSERT_NE(cad, nullptr);
        EXPECT_EQ(FromQString(cad->Edit("nome")->text()), "NOVO");
        Type(cad, "nome", "mudado");
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select nome from " + table + " where id=" + id), "MUDADO");
        EXPECT_EQ(Rows(sel, "nome")[1], "MUDADO");

        // Consultation never confirms.
        cad = OpenCad(sel, sel->BConsult);
        ASSERT_NE(cad, nullptr);
        Pump(50);
        EXPECT_FALSE(cad->BConfirm->isEnabled());
        cad->BCancel->click();
        ASSERT_TRUE(WaitFor([&] { return sel->Children().empty(); }, 5000));

        // A required name.
        sel->SG->SetItemIndex(1);
        cad = OpenCad(sel, sel->BUpdate);
        ASSERT_NE(cad, nullptr);
        cad->DE->SetValue("nome", TXVariant::FromString(""));
        EXPECT_FALSE(ConfirmCad(cad));
        const std::string required = Cp(pair.Edits.back().Required);
        EXPECT_EQ(Errors(), std::vector<std::string>{"Informe o valor para o campo " + required});
        cad->BCancel->click();
        ASSERT_TRUE(WaitFor([&] { return sel->Children().empty(); }, 5000));
        dialogs.Calls.clear();

        // Deletion.
        sel->SG->SetItemIndex(1);
        cad = OpenCad(sel, sel->BDelete);
        ASSERT_NE(cad, nullptr);
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select count(*) from " + table), "1");
        EXPECT_EQ(Rows(sel, "nome"), std::vector<std::string>{"ANTIGO"});
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        sel->Close(0, true);
        Pump(20);
    }
}

TEST_F(PairsTest, BuiltSearchesOnEveryPageAndOrder) {
    Exec("insert into grupolista (id, nome) values (1, 'BETA'), (2, 'ALFA'), (3, 'GAMA')");
    auto* sel = OpenSel("TFGrupoListaSel");
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(Listed(sel));
    struct TCase {
        const char* name;
        QWidget* page;
        const char* id1;
        const char* id2;
        const char* pattern;
        int order; // 0 Id, 1 Nome
        std::vector<std::string> ids;
        const char* error;
    };
    const TCase cases[] = {
        {"all by name", sel->SPC->TSNome, "", "", "%", 1, {"2", "1", "3"}, ""},
        {"a pattern by id", sel->SPC->TSNome, "", "", "%A%", 0, {"1", "2", "3"}, ""},
        {"a pattern", sel->SPC->TSNome, "", "", "G%", 1, {"3"}, ""},
        {"one id", sel->SPC->TSID, "2", "", "", 1, {"2"}, ""},
        {"an id range", sel->SPC->TSID, "2", "3", "", 0, {"2", "3"}, ""},
        {"a range upside down", sel->SPC->TSID, "3", "2", "", 0, {}, "ID2 não pode ser menor que ID1"},
        {"an empty pattern", sel->SPC->TSNome, "", "", "", 0, {}, "Informe uma condição de busca"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Calls.clear();
        sel->SPC->SetActivePage(c.page);
        sel->SPC->ESearchId1->setText(c.id1);
        sel->SPC->ESearchId2->setText(c.id2);
        sel->SPC->ESearchNome->setText(c.pattern);
        sel->ORG->SetItemIndex(c.order);
        sel->BSearch->click();
        if (*c.error) {
            Pump(30);
            EXPECT_EQ(Errors(), std::vector<std::string>{Cp(c.error)});
            continue;
        }
        ASSERT_TRUE(Listed(sel));
        std::vector<std::string> ids = Rows(sel, "id");
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(Errors(), std::vector<std::string>{});
    }
}

TEST_F(PairsTest, AStateCodeBelongsToOneStateOnly) {
    Exec("insert into uf (id, codigo, nome) values (1, 'SP', 'SAO PAULO'), (2, 'PR', 'PARANA')");
    auto* sel = OpenSel("TFUFSel");
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(Listed(sel));
    EXPECT_EQ(Rows(sel, "codigo"), (std::vector<std::string>{"PR", "SP"})) << "by name";
    sel->SG->SetItemIndex(0);
    TFRegistryCad* cad = OpenCad(sel, sel->BUpdate);
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->CadControl->FirstControl, cad->Edit("codigo"));
    cad->DE->SetValue("codigo", TXVariant::FromString("SP"));
    EXPECT_FALSE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("UF já cadastrado para SAO PAULO")});
    EXPECT_FALSE(cad->Session().FindSQL("uf.codigo")) << "released";
    dialogs.Calls.clear();
    cad->DE->SetValue("codigo", TXVariant::FromString("PR"));
    EXPECT_TRUE(ConfirmCad(cad)) << "its own code";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(PairsTest, ConfirmClickedWhileTheCodeCheckWaits) {
    Exec("insert into uf (id, codigo, nome) values (1, 'SP', 'SAO PAULO')");
    auto* sel = OpenSel("TFUFSel");
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(Listed(sel));
    TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
    ASSERT_NE(cad, nullptr);
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
    Type(cad, "nome", "parana");
    Type(cad, "codigo", "pr");
    // Leaving the code starts its check; "Confirma" is clicked while it waits for the server.
    bool clickedDuringCheck = false;
    QTimer::singleShot(0, [&] {
        clickedDuringCheck = cad->Waiting("uf.codigo");
        cad->BConfirm->click();
    });
    QPointer<TFRegistryCad> alive(cad);
    QTest::keyClick(cad->Edit("codigo"), Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000)) << "saved and closed, not jammed";
    EXPECT_TRUE(clickedDuringCheck);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(Column("select codigo from uf where nome='PARANA'"), "PR");
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
