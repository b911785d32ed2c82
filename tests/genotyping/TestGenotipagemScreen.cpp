// The project registration driven through its own controls against the real data server: a project
// of each collection type registered with its control samples and genes and read back by SQL; the
// project semaphore held by another client; a template refused for a Chipper project.
#include "UGenoScreenFixture.h"

#include "frames/UXCallEdit.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDateEdit.h"
#include "frames/UXGridDE.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UFGenotipagemCad.h"
#include "genotyping/UXProjectChain.h"
#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/URegistryScreens.h"
#include "shell/UXUserRights.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture that seeds the lookups a project needs. Template 10 has control wells A12 and B12 with
// the numeric texts '1' and '2', plus C12 with no text. Template 11 has its control in A11 with
// the text 'X'.
class GenotipagemScreen : public GenoScreenTest {
protected:
    void SetUp() override {
        GenoScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("INSERT INTO finalidade (id, nome) VALUES (1, 'PUREZA')");
        Exec("INSERT INTO tipo_teste (id, nome) VALUES (1, 'SNP')");
        Exec("INSERT INTO tipo_amostra (id, nome) VALUES (1, 'FOLHA')");
        Exec("INSERT INTO codlocal (id, codigo, nome) VALUES (1, 'L1', 'CAMPO 1')");
        Exec("INSERT INTO gene (id, codigo_lab, id_cultura, nome) VALUES (1, 'G1', 1, 'RR'), (2, 'G2', 1, "
             "'BT')");
        Exec("INSERT INTO controle (id, nome, id_cultura) VALUES (1, 'CONTROLE POSITIVO', 1)");
        // Template 10: controls in column 12 with pan references (a Chipper template); 11: a control
        // in column 11 with a text (not for Chipper).
        Exec("INSERT INTO gabarito (id, nome, id_cultura, qte_placa) VALUES (10, 'COL12', 1, 1), "
             "(11, 'COL11', 1, 1)");
        Exec(
            "INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, poco, amostra, info_controle) VALUES "
            "(10, 1, 1, 'A1', 'T', NULL), (10, 1, 2, 'A12', 'C', '1'), (10, 1, 3, 'B12', 'C', '2'), "
            "(10, 1, 4, 'C12', 'C', NULL), (11, 1, 1, 'A1', 'T', NULL), (11, 1, 2, 'A11', 'C', 'X')");
    }

    // Opens the registration screen in the given operation for crop, season and agreement 1, and
    // sets the project id only when one is given. It waits until the screen has settled and its
    // sequence requests are done, so an insert already has its new id.
    TFGenotipagemCad* Open(int op, int64_t id = 0) {
        auto* f = new TFGenotipagemCad(panel);
        f->Params().ValueOf("id_cultura").SetInteger(1);
        f->Params().ValueOf("id_safra").SetInteger(1);
        f->Params().ValueOf("id_convenio").SetInteger(1);
        if (id)
            f->Params().ValueOf("id").SetInteger(static_cast<int32_t>(id));
        f->SetCadOp(op);
        EXPECT_TRUE(Settled(f));
        EXPECT_TRUE(WaitFor([f] { return f->SequenceRequests().empty(); }));
        return f;
    }

    // Types into the control of field, then the next Type leaves it (its check runs).
    static void Set(TFGenotipagemCad* f, const char* field, const char* text) {
        QWidget* c = f->Control(field);
        ASSERT_NE(c, nullptr) << field;
        Type(c, text);
    }
    // The window is activated and the combo focused before the index changes, so the change is
    // handled as one the user made on that control.
    static void Choose(TFGenotipagemCad* f, const char* field, int item) {
        auto* c = qobject_cast<QComboBox*>(f->Control(field));
        ASSERT_NE(c, nullptr) << field;
        QApplication::setActiveWindow(c->window());
        c->setFocus(Qt::MouseFocusReason);
        c->setCurrentIndex(item);
    }
    // Every field a new project needs, with template tpl and collection type item (0 M, 1 R, 2 C).
    void Fill(TFGenotipagemCad* f, const char* code, int tipo, const char* tpl) {
        Set(f, "projeto_codigo", code);
        Set(f, "sequencia_inicial", "7");
        Set(f, "digito_placa", "3");
        Choose(f, "tipo_coleta", tipo);
        // The plate total is filled only for Relacional (1) and Chipper (2). The sample type combo
        // is set only for Chipper, and its item 1 is stored as tipo_amostra 1.
        if (tipo != 0)
            Set(f, "total_placa", "2");
        if (tipo == 2)
            Choose(f, "tipo_amostra", 1);
        Set(f, "pesquisador_responsavel", "ana");
        Set(f, "responsavel_coleta", "joao");
        Set(f, "data_envio", "01022027");
        Set(f, "data_resultado", "01032027");
        Set(f, "id_finalidade", "1");
        Set(f, "id_tipo_teste", "1");
        Set(f, "id_tipo_amostra", "1");
        Set(f, "id_codlocal", "1");
        Set(f, "id_gabarito", tpl);
        Set(f, "projeto_codigo", ""); // leaves the template: its check runs
    }
    // Names the sample of every control row: the first a registered control, the others free names.
    void NameControls(TFGenotipagemCad* f) {
        TXDataEntry* ctl = f->DEControle();
        for (int i = 0; i < ctl->RecordCount(); ++i) {
            // Makes row i current, so the radio buttons and edits act on that row.
            ctl->ChangeRecord(i);
            if (i == 0) {
                f->RCadastrado()->click();
                Type(f->findChild<QWidget*>("Eid_controle"), "1");
            } else {
                f->RLivre()->click();
                Type(f->findChild<QWidget*>("Enome_livre"), ("livre " + std::to_string(i)).c_str());
            }
        }
        // Typing into the project code leaves the last edited field, so that value is committed.
        Type(f->Control("projeto_codigo"), "");
    }
    // Confirms the form and waits up to 30 s for it to close. The QPointer becomes null if the
    // frame is deleted while closing, so the wait does not touch a freed object.
    bool ConfirmAndClose(TFGenotipagemCad* f) {
        QPointer<TFGenotipagemCad> alive(f);
        f->BConfirm->click();
        return WaitFor([&] { return !alive || alive->Closing(); }, 30000);
    }
};

} // namespace

// Saves one project of each collection type and reads the rows back by SQL. Typed texts come back
// upper case ("ana" as ANA, "livre 1" as LIVRE 1), and the space in "PRJ M" is stored as "PRJM".
TEST_F(GenotipagemScreen, AProjectOfEachCollectionTypeIsSavedWithItsSamplesAndGenes) {
    struct TCase {
        const char* code;
        int tipo;
        const char* letter;
        const char* tipoAmostra;
    };
    for (const TCase& c :
         {TCase{"PRJ M", 0, "M", "0"}, TCase{"PRJR", 1, "R", "0"}, TCase{"PRJC", 2, "C", "1"}}) {
        SCOPED_TRACE(c.letter);
        dialogs.Clear();
        TFGenotipagemCad* f = Open(coInsert);
        // On an insert the new id is already set when the screen opens; the later queries use it.
        const int64_t id = f->DE->GetValue("id").AsInt64();
        ASSERT_GT(id, 0);
        EXPECT_FALSE(f->ControlPanel()->isHidden());
        Fill(f, c.code, c.tipo, "10");
        ASSERT_EQ(Shown(), "");
        ASSERT_EQ(f->DE->GetValue("nome_gabarito").AsString(), "COL12");
        // Only A12 and B12 carry a text; C12 has none and gets no control row.
        ASSERT_EQ(f->DEControle()->RecordCount(), 2) << "the template's controls with a text";
        NameControls(f);
        // Genes as the gene picker returns them: one repeated and one without an id are dropped.
        for (int gene : {1, 2, 1, 0}) {
            f->DEGene()->InsertRecord(-1, rsInserted);
            f->DEGene()->SetValue("id_gene", gene ? TXVariant::FromInt(gene) : TXVariant::Null());
        }
        f->DEGene()->CalledDataLoaded("gene");
        EXPECT_EQ(f->DEGene()->RecordCount(), 2);
        EXPECT_EQ(f->LGeneTotal()->text().toStdString(), "Total de Genes a Analisar: 2");
        ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
        EXPECT_EQ(Shown(), "");

        const std::string where = " WHERE id = " + std::to_string(id);
        EXPECT_EQ(
            Rows("SELECT projeto_codigo, tipo_coleta, tipo_amostra, status, status_prod, status_merge, "
                 "log_pessoa, id_gabarito, sequencia_inicial, digito_placa, pesquisador_responsavel FROM "
                 "genotipagem" +
                 where),
            std::string(c.code[3] == ' ' ? "PRJM" : c.code) + "," + c.letter + "," + c.tipoAmostra +
                ",0,0,0,7,10,7,3,ANA");
        EXPECT_EQ(Rows("SELECT count(1) FROM genotipagem WHERE log_data IS NOT NULL" +
                       std::string(" AND id = ") + std::to_string(id)),
                  "1");
        // A12 holds registered control 1 with no free name; B12 holds only the free name.
        EXPECT_EQ(
            Rows("SELECT poco, id_controle, nome_livre FROM genotipagem_controle WHERE id_genotipagem = " +
                 std::to_string(id) + " ORDER BY poco"),
            "A12,1,;B12,,LIVRE 1");
        EXPECT_EQ(Rows("SELECT id_gene FROM genotipagemgene WHERE id_genotipagem = " + std::to_string(id) +
                       " ORDER BY id_gene"),
                  "1;2");
    }
}

TEST_F(GenotipagemScreen, GenesArePickedWithPlusFromTheGeneListOfTheProjectsCrop) {
    RegisterRegistryScreens();
    // All rights are granted, so the gene picker opens without a refusal.
    UserRights().GrantAll();
    // Gene 3 belongs to crop 2, so it must not be listed for a crop 1 project.
    Exec("INSERT INTO gene (id, codigo_lab, id_cultura, nome) VALUES (3, 'G3', 2, 'MILHO')");
    TFGenotipagemCad* f = Open(coInsert);
    const int64_t id = f->DE->GetValue("id").AsInt64();
    Fill(f, "GENES", 1, "10");
    NameControls(f);
    ASSERT_EQ(Shown(), "");

    QTest::mouseClick(f->BGeneAdd(), Qt::LeftButton);
    TFRegistrySel* genes = nullptr;
    // Waits up to 20 s for a picker child whose search was not denied and whose grid has loaded
    // every record.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (TFXFrame* child : f->Children())
                if ((genes = dynamic_cast<TFRegistrySel*>(child)))
                    return genes->SearchDenyCount() == 0 && genes->SG->SQL() &&
                           genes->SG->SQL()->Records().Complete;
            return false;
        },
        20000))
        << Shown();
    ASSERT_EQ(genes->SG->RowCount(), 2) << "the genes of the project's crop";
    ASSERT_TRUE(genes->SG->MultiSelect());
    QWidget* surface = genes->SG->Surface();
    surface->setFocus(Qt::OtherFocusReason);
    // Ctrl+Home goes to the first row and Space marks it; Down and Space mark the second row, so
    // both genes are picked.
    QTest::keyClick(surface, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(surface, Qt::Key_Space);
    QTest::keyClick(surface, Qt::Key_Down);
    QTest::keyClick(surface, Qt::Key_Space);
    QTest::mouseClick(genes->BSelect, Qt::LeftButton);
    // Once the selection is accepted, the picker closes and leaves the form with no children.
    ASSERT_TRUE(WaitFor([&] { return f->Children().empty(); }, 20000));
    EXPECT_EQ(f->DEGene()->RecordCount(), 2);
    EXPECT_EQ(f->LGeneTotal()->text().toStdString(), "Total de Genes a Analisar: 2");
    EXPECT_EQ(Shown(), "");

    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    EXPECT_EQ(Rows("SELECT id_gene FROM genotipagemgene WHERE id_genotipagem = " + std::to_string(id) +
                   " ORDER BY id_gene"),
              "1;2");
}

TEST_F(GenotipagemScreen, TheFormShowsItsFieldsWholeAndTabFollowsIt) {
    TFGenotipagemCad* f = Open(coInsert);
    ASSERT_NE(f, nullptr);
    // The event loop is pumped so that layout and visibility settle before any geometry is
    // measured.
    Pump(20);
    // Nothing covers a lookup's "..." button (the name beside the code used to).
    const auto calls = f->findChildren<TXCallEdit*>();
    ASSERT_GE(calls.size(), 5);
    for (TXCallEdit* call : calls) {
        QToolButton* b = call->Button();
        if (!b->isVisible())
            continue;
        // Only siblings under the same parent are compared, because geometries are relative to
        // that parent.
        for (QWidget* other : b->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != b && other != call && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(b->geometry()))
                    << call->objectName().toStdString() << " covered by "
                    << other->objectName().toStdString();
            }
    }
    // Dates show whole.
    for (TXDateEdit* date : f->findChildren<TXDateEdit*>())
        EXPECT_GT(date->width(), date->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 4)
            << date->objectName().toStdString();
    // Tab: the fields, then "Confirma" and "Cancela".
    std::vector<QWidget*> chain;
    // Follows the focus chain from the form back to itself and keeps the form's own descendants
    // that take tab focus, in tab order.
    for (QWidget* w = f->nextInFocusChain(); w != f; w = w->nextInFocusChain())
        if (f->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            chain.push_back(w);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[chain.size() - 2], f->BConfirm);
    EXPECT_EQ(chain.back(), f->BCancel);
    // Closes the form directly, because this test saves nothing.
    f->Close(0, true);
}

TEST_F(GenotipagemScreen, DeletingAProjectTakesItsSamplesAndGenes) {
    TFGenotipagemCad* f = Open(coInsert);
    const int64_t id = f->DE->GetValue("id").AsInt64();
    Fill(f, "APAGAR", 1, "10");
    NameControls(f);
    f->DEGene()->InsertRecord(-1, rsInserted);
    f->DEGene()->SetValue("id_gene", TXVariant::FromInt(1));
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    // The project just saved is the only one with controls, so its two rows are the whole table.
    ASSERT_EQ(Rows("SELECT count(1) FROM genotipagem_controle"), "2");

    // Reopening the same id for deletion and confirming removes the project together with its
    // control and gene rows.
    f = Open(coDelete, id);
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    const std::string key = std::to_string(id);
    EXPECT_EQ(Rows("SELECT count(1) FROM genotipagem WHERE id = " + key), "0");
    EXPECT_EQ(Rows("SELECT count(1) FROM genotipagem_controle WHERE id_genotipagem = " + key), "0");
    EXPECT_EQ(Rows("SELECT count(1) FROM genotipagemgene WHERE id_genotipagem = " + key), "0");
}

TEST_F(GenotipagemScreen, AProjectHeldByAnotherClientIsRefusedAndTheScreenStaysUsable) {
    // Project 60 is inserted directly with status 1 and two control rows, so the update screen has
    // something to load.
    Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, id_cultura, id_safra, "
         "id_convenio, "
         "id_finalidade, id_tipo_teste, id_tipo_amostra, id_codlocal, id_gabarito, sequencia_inicial, "
         "digito_placa, pesquisador_responsavel, responsavel_coleta, data_envio, data_resultado, "
         "tipo_amostra, "
         "total_placa) VALUES (60, 'PRJX', 'R', 1, 1, 1, 1, 1, 1, 1, 1, 10, 1, 0, 'ANA', 'JOAO', " +
         Ddl("'2027-02-01'", "DATE '2027-02-01'") + ", " + Ddl("'2027-03-01'", "DATE '2027-03-01'") +
         ", 0, 2)");
    Exec("INSERT INTO genotipagem_controle (id_genotipagem, poco, id_controle) VALUES (60, 'A12', 1), "
         "(60, 'B12', 1)");
    auto otherConn = Connect();
    auto other = OpenSession(*otherConn);
    // A second session holds the project's semaphore under key "60". The test waits for its
    // "acquired:" line so that the hold is in place before the screen confirms.
    other->gui.SemaphoreAcquire("SMF_PRJ", {}, "60", true, false);
    ASSERT_NE(other->WaitLine({"acquired:"}), "");

    TFGenotipagemCad* f = Open(coUpdate, 60);
    EXPECT_EQ(f->DEControle()->RecordCount(), 2);
    // A field is changed and then left, so the confirm has something to save.
    Set(f, "pesquisador_responsavel", "MARIA");
    Type(f->Control("responsavel_coleta"), "");
    dialogs.Clear();
    f->BConfirm->click();
    ASSERT_TRUE(WaitFor([&] { return !f->Chain()->Running(); }));
    EXPECT_EQ(Shown(),
              "Outra conexão acessando o Projeto da Genotipagem.\r\nAguarde alguns segundos e tente a "
              "atualização novamente.");
    // After the refusal there are no pending waits, the confirm button is enabled, and the checks
    // are marked as not passed, so a later confirm runs them again.
    EXPECT_EQ(f->WaitCount(), 0);
    EXPECT_TRUE(f->BConfirm->isEnabled());
    EXPECT_FALSE(f->ChecksPassed());

    other->gui.SemaphoreRelease("SMF_PRJ", "60");
    other->Exec("SELECT 1 FROM cultura"); // the release is through before the retry
    dialogs.Clear();
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    // Once the semaphore is released the update saves: the new name is stored upper case and the
    // status stays 1.
    EXPECT_EQ(Rows("SELECT pesquisador_responsavel, status FROM genotipagem WHERE id = 60"), "MARIA,1");
}

TEST_F(GenotipagemScreen, AChipperProjectRefusesATemplateOutsideColumnTwelveAndKeepsItsSamples) {
    TFGenotipagemCad* f = Open(coInsert);
    // With template 10 the Chipper project gets its two control rows.
    Fill(f, "CHP", 2, "10");
    ASSERT_EQ(f->DEControle()->RecordCount(), 2);
    // Switching to template 11 and leaving the field runs the template check, which refuses A11 on
    // both grounds.
    Set(f, "id_gabarito", "11");
    Type(f->Control("projeto_codigo"), "");
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty(); }));
    EXPECT_EQ(Shown(),
              "Modelo de Gabarito Inválido para uso com o Projeto em Chipper: \r\nRelação de poço(s) "
              "fora do intervalo válido para uso no Chipper: [A11]\r\nReferência a Panela de Controle no "
              "Poço [A11] deve conter um valor numérico.");
    EXPECT_EQ(f->DEControle()->RecordCount(), 2) << "the samples of the template in use stay";
    EXPECT_EQ(f->DEControle()->GetValueAt(0, "poco").AsString(), "A12");
    // After the refusal the last accepted template stays 10, so its samples are kept.
    EXPECT_EQ(f->Controls().IdGabaritoLast, 10);
}
