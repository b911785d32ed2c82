// The project list and the locate screen on a real list: the work buttons by rights, row and built
// screens, what each opens with, the list marked stale by the screens that change it; the locate
// screen's access check (granted, refused, failing) and the list it opens; the template list by crop.
#include "UGenoScreenFixture.h"

#include "frames/UFOrderRadioGroup.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UFGenotipagemLocate.h"
#include "genotyping/UFGenotipagemSel.h"
#include "genotyping/UFModGabaritoSel.h"
#include "genotyping/UGenotypingScreens.h"
#include "screens/registry/UFCulturaCombo.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "shell/UXUserRights.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Fixture for the three screen tests; SetUp seeds the agreement, season, projects and rights that
// every test here reads, and the first test later narrows those rights.
class GenotipagemSelScreen : public GenoScreenTest {
protected:
    void SetUp() override {
        // The base SetUp can skip or fail; returning early avoids inserting into a database that
        // is not there.
        GenoScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterGenotypingScreens();
        Exec("INSERT INTO convenio (id, nome) VALUES (2, 'PARCEIRO')");
        Exec("INSERT INTO safra (id, codigo, aberta, id_cultura) VALUES (3, '24/25', 'S', 2)");
        // Columns run id_cultura, id_safra, id_convenio: ids 1 to 4 share crop 1, season 1 and
        // agreement 1, id 5 sits in season 2 and id 6 in crop 2, season 3, so a list opened at
        // 1/1/1 shows four rows; the tipo_coleta and status values pick each row's buttons.
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, total_placa, "
             "sequencia_inicial, "
             "id_cultura, id_safra, id_convenio) VALUES (1, 'PRJ1', 'M', 5, 2, 1, 1, 1, 1), "
             "(2, 'PRJ2', 'R', 1, 2, 1, 1, 1, 1), (3, 'PRJ3', 'R', 2, 2, 1, 1, 1, 1), "
             "(4, 'PRJ4', 'C', 2, 2, 1, 1, 1, 1), (5, 'PRJ5', 'X', 0, 2, 1, 1, 2, 1), "
             "(6, 'PRJ16', 'R', 0, 1, 1, 2, 3, 1)");
        // Rights are semicolon-separated codes per screen; the locate screen gets only PRO.
        UserRights().AddScreenRights("LGENOTIPAGEM", "PRO;INC;ALT;CON;EXC;GTL;GPP;GPC;GLB");
        UserRights().AddScreenRights("LGENOTIPAGEMLOCATE", "PRO");
        UserRights().AddScreenRights("LMODGABARITO", "PRO;INC;ALT;CON;EXC");
    }

    // Waits for the list after "Procurar".
    static bool Search(TFXSel* s) {
        // Qt ignores click() on a disabled button, so the wait comes first or the search would
        // never start.
        if (!WaitFor([s] { return s->BSearch->isEnabled(); }))
            return false;
        s->BSearch->click();
        // Done only when a query exists, the button is enabled again and the list is no longer
        // marked stale.
        return WaitFor([s] { return s->SG->SQL() && s->BSearch->isEnabled() && !s->SearchStale(); });
    }
    TFGenotipagemSel* OpenList() {
        auto* s = new TFGenotipagemSel(panel);
        // The initial ids are set before the combo loads so it settles on crop 1, season 1,
        // agreement 1.
        s->Combo()->InitialCropId = 1;
        s->Combo()->InitialSeasonId = 1;
        s->Combo()->InitialAgreementId = 1;
        // EXPECT rather than ASSERT because this helper returns a pointer; a failure is recorded
        // and the list is still returned.
        EXPECT_TRUE(WaitFor([s] { return !s->Combo()->SelectedAgreementId().IsEmptyOrNull(); }));
        EXPECT_TRUE(Search(s));
        return s;
    }
    // Buttons as "caption:visible/enabled", hidden ones as "-".
    static std::string Buttons(TFGenotipagemSel* s) {
        std::string out;
        for (QPushButton* b : s->WorkButtons())
            out +=
                (out.empty() ? "" : "|") +
                (b->isHidden() ? std::string("-") : b->text().toStdString() + (b->isEnabled() ? "+" : "0"));
        return out;
    }
    // Matches projeto_codigo row by row; when no row matches, the test fails and the selection
    // stays where it was.
    static void SelectProject(TFXSel* s, const char* code) {
        TXSQL* rows = s->SG->SQL();
        for (int i = 0; i < rows->RecordCount(); ++i)
            if (rows->FieldValueAt(i, "projeto_codigo").AsString() == code) {
                s->SG->SetItemIndex(i);
                return;
            }
        ADD_FAILURE() << "no row " << code;
    }
    // Opened screens are found among the main window's children by a window title equal to the
    // class name; null when none is open.
    TestFrame* Opened(const char* name) const {
        for (TestFrame* f : main->findChildren<TestFrame*>())
            if (f->windowTitle() == QString::fromLatin1(name))
                return f;
        return nullptr;
    }
    // A missing parameter reads "(none)", so a joined comparison shows which one was absent.
    static std::string Param(TFXFrame* f, const char* name) {
        const TXDataListValue* v = f->Params().Find(name);
        return v ? v->AsString() : "(none)";
    }
};

} // namespace

TEST_F(GenotipagemSelScreen, WorkButtonsFollowRightsRowsAndBuiltScreens) {
    // The five classes named in this scope are the built screens the work buttons depend on in
    // this test.
    FrameClassScope screens;
    screens.Add("TFGenotipagemTransf").Add("TFGenotipagemGabarito").Add("TFGenotipagemPlantioColeta");
    screens.Add("TFGenotipagemChipper").Add("TFLoteLabSel");
    TFGenotipagemSel* s = OpenList();
    // Projects 5 and 6 fall outside season 1 or crop 1, leaving ids 1 to 4.
    ASSERT_EQ(s->SG->SQL()->RecordCount(), 4) << "the chosen crop, season and agreement only";
    EXPECT_EQ(s->SG->SQL()->FieldValueAt(0, "projeto_codigo").AsString(), "PRJ1") << "ordered by code";

    // "Relatórios" needs no right and opens for every project.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"PRJ1", "Tratamento/Lote+|Placa / Poço+|Plantio/Coleta0|Laboratório+|Relatórios+"},
        {"PRJ2", "Tratamento/Lote+|Placa / Poço+|Plantio/Coleta0|Laboratório0|Relatórios+"},
        {"PRJ3", "Tratamento/Lote+|Placa / Poço+|Plantio/Coleta+|Laboratório0|Relatórios+"},
        {"PRJ4", "Tratamento/Lote+|Placa / Poço+|Chipper+|Laboratório0|Relatórios+"},
    };
    // Per the table: 'M' with status 5 enables Laboratório but not Plantio/Coleta, 'R' with status
    // 1 enables neither, 'R' with status 2 enables Plantio/Coleta, and 'C' replaces the third
    // button with Chipper.
    for (const auto& [code, want] : rows) {
        SelectProject(s, code);
        EXPECT_EQ(Buttons(s), want) << code;
    }

    // The Chipper project opens the chipper screen with the list's place and its status.
    SelectProject(s, "PRJ4");
    s->WorkButtons()[2]->click();
    TestFrame* chipper = Opened("TFGenotipagemChipper");
    ASSERT_NE(chipper, nullptr);
    // Expected "4,1,1,1,2,2": project id 4, the list's crop, season and agreement, and PRJ4's
    // status 2 as both status_in and status_out.
    EXPECT_EQ(Param(chipper, "id") + "," + Param(chipper, "id_cultura") + "," + Param(chipper, "id_safra") +
                  "," + Param(chipper, "id_convenio") + "," + Param(chipper, "status_in") + "," +
                  Param(chipper, "status_out"),
              "4,1,1,1,2,2");
    SelectProject(s, "PRJ1");
    s->WorkButtons()[3]->click();
    TestFrame* lab = Opened("TFLoteLabSel");
    ASSERT_NE(lab, nullptr);
    // PRJ1's tipo_coleta 'M' reaches the laboratory screen as "Manual".
    EXPECT_EQ(Param(lab, "id_genotipagem") + "," + Param(lab, "projeto_codigo") + "," +
                  Param(lab, "tipo_coleta"),
              "1,PRJ1,Manual");

    // Closing a plate layout opened here marks the list stale; the chipper screen does not.
    chipper->Close(0, true);
    // Drain runs pending main-loop work so the close notice reaches the list before staleness is
    // checked.
    TXMainExec::Instance().Drain();
    EXPECT_FALSE(s->SearchStale());
    // PRJ1 is still selected; index 1 is "Placa / Poço".
    s->WorkButtons()[1]->click();
    TestFrame* plates = Opened("TFGenotipagemGabarito");
    ASSERT_NE(plates, nullptr);
    plates->Close(0, true);
    TXMainExec::Instance().Drain();
    EXPECT_TRUE(s->SearchStale());

    // Without the transfer right its button goes; the search page by researcher finds nobody else.
    UserRights().ClearRights();
    UserRights().AddScreenRights("LGENOTIPAGEM", "PRO;GPP");
    // With only PRO and GPP, the transfer, third and laboratory buttons hide while Placa / Poço
    // and the rights-free Relatórios stay.
    s->UpdateWorkButtons();
    EXPECT_EQ(Buttons(s), "-|Placa / Poço+|-|-|Relatórios+");
}

TEST_F(GenotipagemSelScreen, LocateOpensTheListOnlyForTheUsersCropsAndAgreements) {
    auto* l = new TFGenotipagemLocate(panel);
    ASSERT_TRUE(Settled(l));
    // Dialogs from opening the screen are cleared so Shown() holds only the click's message.
    dialogs.Clear();
    l->BProjeto()->click();
    EXPECT_EQ(Shown(), "Não há um Projeto de Genotipagem selecionado.");
    // A prefix pattern matches both PRJ1 and PRJ16, which lie in different crops.
    Type(l->SPC->ESearchNome, "PRJ1%");
    ASSERT_TRUE(Search(l));
    EXPECT_EQ(l->LRegistros()->text(), QStringLiteral("Registros: 2")) << "PRJ1 and PRJ16, two crops";

    // Crop 2 is not linked to the user with this agreement.
    SelectProject(l, "PRJ16");
    dialogs.Clear();
    l->BProjeto()->click();
    EXPECT_EQ(Shown(),
              "O Usuário conectado não tem direito de acesso ao Projeto de Genotipagem\r\nvinculado a "
              "[Cultura] / [Convênio].");
    EXPECT_TRUE(l->BProjeto()->isEnabled());
    EXPECT_EQ(l->OpenedList(), nullptr);

    SelectProject(l, "PRJ1");
    dialogs.Clear();
    l->BProjeto()->click();
    EXPECT_EQ(Shown(), "");
    auto* list = qobject_cast<TFGenotipagemSel*>(l->OpenedList());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(l->BProjeto()->isEnabled());
    // The list opens at the project's place and searches its code.
    ASSERT_TRUE(
        WaitFor([list] { return list->SG->SQL() && list->BSearch->isEnabled() && !list->SearchStale(); }));
    // The list searches the code wrapped in wildcards; at crop 1, season 1, agreement 1 only PRJ1
    // matches, since PRJ16 is in crop 2.
    EXPECT_EQ(list->SPC->ESearchNome->text(), QStringLiteral("%PRJ1%"));
    EXPECT_EQ(list->SG->SQL()->RecordCount(), 1);

    // A failing check shows the server's text and leaves the button usable.
    Exec("DROP TABLE convenioculturausuario");
    dialogs.Clear();
    l->BProjeto()->click();
    EXPECT_NE(Shown(), "");
    EXPECT_EQ(l->OpenedList(), list) << "nothing else opened";
    EXPECT_TRUE(l->BProjeto()->isEnabled());
}

TEST_F(GenotipagemSelScreen, TemplateListShowsTheChosenCropsModels) {
    // poco_total is poco_util plus poco_controle: 46 + 2 = 48 for M48 and 92 + 4 = 96 for M96;
    // OUTRA is crop 2 and is filtered out.
    Exec("INSERT INTO gabarito (id, nome, id_cultura, poco_util, poco_controle, qte_placa) VALUES "
         "(1, 'M96', 1, 92, 4, 1), (2, 'M48', 1, 46, 2, 1), (3, 'OUTRA', 2, 10, 2, 1)");
    auto* s = new TFModGabaritoSel(panel);
    s->Combo()->InitialCropId = 1;
    ASSERT_TRUE(WaitFor([s] { return !s->Combo()->SelectedCropId().IsEmptyOrNull(); }));
    ASSERT_TRUE(Search(s));
    TXSQL* rows = s->SG->SQL();
    ASSERT_EQ(rows->RecordCount(), 2);
    EXPECT_EQ(rows->FieldValueAt(0, "nome").AsString(), "M48") << "ordered by wells";
    EXPECT_EQ(rows->FieldValueAt(0, "poco_total").AsInt64(), 48);
    EXPECT_EQ(rows->FieldValueAt(1, "nome").AsString(), "M96");
}
