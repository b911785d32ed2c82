// The registry pairs told as data, driven through their own screens against a real data server: the
// list opens (filled or not), a record is included, changed, consulted and deleted through the list's
// buttons and the registration's controls, the list following every save; the built searches on each
// of their pages; the state code that may belong to one state only. Captions and rights options are
// compared with the values written out here, not with the table the screens are built from.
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
#include "shell/UXFrameClasses.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace {

// The fixture registers the registry screens and creates the main window before each test, so
// lists and registrations can be opened by class name.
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

// What the screens' description gives each pair, written out here rather than read from the table the
// screens are built from: list caption, rights option, registration class and caption.
struct TPairText {
    const char* sel;
    const char* selCaption;
    const char* rights;
    const char* cad;
    const char* cadCaption;
};
// One entry per pair. Captions go through Cp before comparison, in the same way in every test that
// uses this table.
const TPairText kPairTexts[] = {
    {"TFCulturaSel", "Culturas", "LCULTURA", "TFCulturaCad", "Cultura"},
    {"TFFinalidadeSel", "Finalidade da Genotipagem", "LFINALIDADE", "TFFinalidadeCad",
     "Finalidade da Genotipagem"},
    {"TFTipo_TesteSel", "Tipo de Teste", "LTipo_Teste", "TFTipo_TesteCad", "Tipo de Teste"},
    {"TFTipo_AmostraSel", "Amostra", "LTIPO_AMOSTRA", "TFTipo_AmostraCad", "Amostra"},
    {"TFPaisSel", "País", "LPAIS", "TFPaisCad", "País"},
    {"TFUFSel", "UFs", "LUF", "TFUFCad", "UF"},
    {"TFMunicipioSel", "Município", "LMUNICIPIO", "TFMunicipioCad", "Município"},
    {"TFLocalPlantioSel", "Locais de plantio", "LLOCALPLANTIO", "TFLocalPlantioCad", "Local de Plantio"},
    {"TFGrupoListaSel", "Grupo lista", "LGRUPOLISTA", "TFGrupoListaCad", "Grupo lista"},
    {"TFListaSel", "Lista", "LLISTA", "TFListaCad", "Lista"},
    // the option of the value list's menu action, which the group editor stores
    {"TFItemSel", "Valor", "LITEMLISTA", "TFItemCad", "Valor"},
    {"TFGeneSel", "Gene a Analisar", "LGENE", "TFGeneCad", "Gene a Analisar"},
    {"TFControleSel", "Amostra - Controle", "LCONTROLE", "TFControleCad", "Amostra - Controle"},
    {"TFSafraSel", "Safra", "LSAFRA", "TFSafraCad", "Cadastro de Safra"},
    {"TFConvenioSel", "Convênios", "LCONVENIO", "TFConvenioCad", "Convênio"},
};

// For each pair, the test looks up both classes by name and checks that one is a list and the
// other a registration. It creates both in Place() and compares captions and the rights option. It
// closes both and waits until both are destroyed.
TEST_F(PairsTest, EveryPairCarriesItsCaptionsAndRightsOption) {
    for (const TPairText& t : kPairTexts) {
        SCOPED_TRACE(t.sel);
        const TXFrameClass* selClass = FindFrameClass(t.sel);
        const TXFrameClass* cadClass = FindFrameClass(t.cad);
        ASSERT_NE(selClass, nullptr);
        ASSERT_NE(cadClass, nullptr);
        EXPECT_EQ(selClass->Kind, fkSel);
        EXPECT_EQ(cadClass->Kind, fkCad);
        // QPointers turn null when Qt destroys the frames, which the wait at the end relies on.
        QPointer<TFXFrame> sel(selClass->Create(Place()));
        auto* list = qobject_cast<TFRegistrySel*>(sel.data());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->SelControl()->FrameCaption, ToQString(Cp(t.selCaption)));
        EXPECT_EQ(list->SelControl()->LocalRightsName, t.rights);
        QPointer<TFXFrame> cad(cadClass->Create(Place()));
        auto* registration = qobject_cast<TFXCad*>(cad.data());
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(registration->CadControl->FrameCaption, ToQString(Cp(t.cadCaption)));
        for (TFXFrame* f : {cad.data(), sel.data()})
            f->Close(0, true);
        WaitFor([&] { return !cad && !sel; }, 5000);
    }
}

// Runs the same cycle on each single-name pair: a listed row, then an inclusion, change,
// consultation, required-field check and deletion. Each step goes through the list's buttons.
TEST_F(PairsTest, EveryPlainPairIncludesChangesConsultsAndDeletesThroughItsScreens) {
    struct TPlain {
        const char* sel;
        const char* table;
        const char* required; // the caption of the name's required check
    };
    const TPlain plain[] = {{"TFCulturaSel", "cultura", "nome"},
                            {"TFFinalidadeSel", "finalidade", "nome"},
                            {"TFTipo_TesteSel", "tipo_teste", "nome"},
                            {"TFTipo_AmostraSel", "tipo_amostra", "nome"},
                            {"TFPaisSel", "pais", "nome"},
                            {"TFGrupoListaSel", "grupolista", "Nome"},
                            {"TFUFSel", "uf", "nome"}};
    for (const TPlain& p : plain) {
        const char* cls = p.sel;
        SCOPED_TRACE(cls);
        // Cleared so that error dialogs recorded for an earlier pair do not appear in this pair's
        // Errors().
        dialogs.Calls.clear();
        // Takes the pair's expected captions from kPairTexts by list class; every entry in plain
        // has a match there.
        const TPairText& text =
            *std::find_if(std::begin(kPairTexts), std::end(kPairTexts),
                          [&](const TPairText& t) { return std::string_view(t.sel) == cls; });
        const std::string table = p.table;
        // The UF table also needs a code, so its seed row and its inclusion both set "codigo".
        const bool uf = table == "uf";
        // The seed row takes id 1, so the inclusion below expects the table's sequence to hand out
        // 2.
        Exec("insert into " + table +
             (uf ? " (id, codigo, nome) values (1, 'AA', 'ANTIGO')" : " (id, nome) values (1, 'ANTIGO')"));
        auto* sel = OpenSel(cls);
        ASSERT_NE(sel, nullptr);
        EXPECT_EQ(sel->SelControl()->FrameCaption, ToQString(Cp(text.selCaption)));
        EXPECT_EQ(sel->SelControl()->LocalRightsName, text.rights);
        ASSERT_TRUE(Listed(sel)) << "opens filled";
        EXPECT_EQ(Rows(sel, "nome"), std::vector<std::string>{"ANTIGO"});

        // Inclusion: the key from the sequence, the name typed in lower case and stored in upper case.
        TFRegistryCad* cad = OpenCad(sel, sel->BInsert);
        ASSERT_NE(cad, nullptr);
        EXPECT_EQ(cad->CadControl->FrameCaption, ToQString(Cp(text.cadCaption)));
        ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
        const std::string id = cad->DE->GetValue("id").AsString();
        EXPECT_EQ(id, "2") << "the table's sequence";
        if (uf)
            Type(cad, "codigo", "bb");
        Type(cad, "nome", "novo");
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select nome from " + table + " where id=" + id), "NOVO");
        ASSERT_TRUE(WaitFor([&] { return Rows(sel, "nome").size() == 2; }, 5000)) << "the list follows";
        // The included record becomes the second row and is the selected one.
        EXPECT_EQ(sel->SG->ItemIndex(), 1) << "the new row, selected";

        // Change of the selected row.
        cad = OpenCad(sel, sel->BUpdate);
        ASSERT_NE(cad, nullptr);
        EXPECT_EQ(FromQString(cad->Edit("nome")->text()), "NOVO");
        Type(cad, "nome", "mudado");
        EXPECT_TRUE(ConfirmCad(cad));
        EXPECT_EQ(Column("select nome from " + table + " where id=" + id), "MUDADO");
        // The list row follows the change without a manual search.
        EXPECT_EQ(Rows(sel, "nome")[1], "MUDADO");

        // Consultation never confirms.
        cad = OpenCad(sel, sel->BConsult);
        ASSERT_NE(cad, nullptr);
        Pump(50);
        // Even after pumping events, Confirm stays disabled on a consultation.
        EXPECT_FALSE(cad->BConfirm->isEnabled());
        cad->BCancel->click();
        // The list's child frames empty once the registration closes, so the next one opens from a
        // clean state.
        ASSERT_TRUE(WaitFor([&] { return sel->Children().empty(); }, 5000));

        // A required name.
        sel->SG->SetItemIndex(1);
        cad = OpenCad(sel, sel->BUpdate);
        ASSERT_NE(cad, nullptr);
        // Clearing the name must block the save with one required-field message. Its caption
        // differs per pair ("Nome" for the list group).
        cad->DE->SetValue("nome", TXVariant::FromString(""));
        EXPECT_FALSE(ConfirmCad(cad));
        EXPECT_EQ(Errors(), std::vector<std::string>{"Informe o valor para o campo " + Cp(p.required)});
        cad->BCancel->click();
        ASSERT_TRUE(WaitFor([&] { return sel->Children().empty(); }, 5000));
        // Cleared so the required-field error does not count against the deletion below.
        dialogs.Calls.clear();

        // Deletion.
        sel->SG->SetItemIndex(1);
        cad = OpenCad(sel, sel->BDelete);
        ASSERT_NE(cad, nullptr);
        EXPECT_TRUE(ConfirmCad(cad));
        // Only the seed row remains, both in the table and in the list.
        EXPECT_EQ(Column("select count(*) from " + table), "1");
        EXPECT_EQ(Rows(sel, "nome"), std::vector<std::string>{"ANTIGO"});
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        sel->Close(0, true);
        Pump(20);
    }
}

// Seeds ids 1 BETA, 2 ALFA and 3 GAMA. By name that gives 2, 1, 3. "%A%" matches all three, so
// ordered by id it gives 1, 2, 3. "G%" gives only 3. The id page covers a single id, a range, a
// reversed range, and an empty name pattern, with the last two as errors.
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
        // The index set on the order radio group.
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
        // Error cases produce no listing to wait for. A few event cycles let the message dialog be
        // recorded.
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

// Traced by name, PARANA comes before SAO PAULO, so row 0 is PR (id 2). Changing its code to SP
// must fail and name SAO PAULO. The check's query "uf.codigo" must be released afterwards. Keeping
// PR must pass, since a state's own code is not a conflict.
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
    // A zero-delay timer runs once the event loop next turns, after the Tab key below has left the
    // code field. It records whether the "uf.codigo" check is still waiting, then clicks Confirm.
    QTimer::singleShot(0, [&] {
        clickedDuringCheck = cad->Waiting("uf.codigo");
        cad->BConfirm->click();
    });
    QPointer<TFRegistryCad> alive(cad);
    // Tab leaves the code field, which starts its check against the server.
    QTest::keyClick(cad->Edit("codigo"), Qt::Key_Tab);
    // Either the frame is gone or it is closing. A save that waited on the pending check would
    // time out here instead.
    ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000)) << "saved and closed, not jammed";
    EXPECT_TRUE(clickedDuringCheck);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The click during the check still saved the record, with the lower-case "pr" stored as "PR".
    EXPECT_EQ(Column("select codigo from uf where nome='PARANA'"), "PR");
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
