// "Gabarito" driven as a user does: opened from the project list's "Placa / Poço" on a real project,
// the plates generated, seen in the plate view, exported right after, deleted; a Manual project's maps
// saved as PDF whose bars read back.
#include "UGabaritoRows.h"
#include "UGenoScreenFixture.h"

#include "frames/UXSQLGrid.h"
#include "genotyping/UFGenotipagemSel.h"
#include "genotyping/UGenotypingScreens.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/plates/UFGenotipagemGabarito.h"
#include "genotyping/plates/UXPlateView.h"
#include "printing/UFXPrintDocPreview.h"
#include "printing/UXPrintDoc.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "shell/UXUserRights.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

class GabaritoScreen : public GenoScreenTest {
protected:
    // The base setup may skip (no database) or fail; either way nothing is inserted, and the test
    // body then sees the skip or failure.
    void SetUp() override {
        GenoScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterGenotypingScreens();
        UserRights().AddScreenRights("LGENOTIPAGEM", "PRO;INC;ALT;CON;EXC;GTL;GPP;GPC;GLB");
        // One 8×12 template whose items are generated below. Both projects point to it, with crop,
        // season and agreement 1, which OpenList preselects.
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa, id_cultura) VALUES (1, 'P96', 8, "
             "12, 1, 1)");
        // Control info is returned only for column 12 at rows 7 and 8, so the template has 2
        // control wells and 94 treatment wells. The Manual test relies on these counts.
        const std::string wells = GabaritoItemRows(1, 8, 12, [](const std::string&, int r, int c) {
            return c == 12 && r >= 7 ? std::optional<std::string>("CTL" + std::to_string(r)) : std::nullopt;
        });
        Exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra, "
             "info_controle) VALUES " +
             wells);
        // Project 1 is Relacional with total_placa 2, giving two plates. Project 2 is Manual with
        // no total, so generation has to work it out from its treatments.
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, total_placa, "
             "sequencia_inicial, "
             "digito_placa, id_gabarito, id_cultura, id_safra, id_convenio) VALUES "
             "(1, 'SOJ24R', 'R', 1, 2, 1, 3, 1, 1, 1, 1), (2, 'SOJ24M', 'M', 1, NULL, 1, 3, 1, 1, 1, 1)");
        std::string trat;
        // 100 treatments for project 2. For i = 1 the row is (2, 240001, 5001, 2, 1): rep cycles
        // through 1 to 4 and ordem_coleta is i.
        for (int i = 1; i <= 100; ++i)
            trat += std::string(trat.empty() ? "" : ", ") + "(2, " + std::to_string(240000 + i) + ", " +
                    std::to_string(5000 + i) + ", " + std::to_string(i % 4 + 1) + ", " + std::to_string(i) +
                    ")";
        Exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta) VALUES " + trat);
    }

    TFGenotipagemSel* OpenList() {
        auto* s = new TFGenotipagemSel(panel);
        s->Combo()->InitialCropId = 1;
        s->Combo()->InitialSeasonId = 1;
        s->Combo()->InitialAgreementId = 1;
        // The agreement loads asynchronously, and the search button is only usable once it has.
        EXPECT_TRUE(WaitFor([s] { return !s->Combo()->SelectedAgreementId().IsEmptyOrNull(); }));
        EXPECT_TRUE(WaitFor([s] { return s->BSearch->isEnabled(); }));
        s->BSearch->click();
        // After the click, the search is done only when the grid has its query, the button is
        // enabled again, and the list is not marked stale.
        EXPECT_TRUE(WaitFor([s] { return s->SG->SQL() && s->BSearch->isEnabled() && !s->SearchStale(); }));
        return s;
    }
    // Chooses the project's row and clicks "Placa / Poço"; the screen once it loaded.
    TFGenotipagemGabarito* OpenPlates(TFGenotipagemSel* s, const char* code) {
        TXSQL* rows = s->SG->SQL();
        // The last row whose code matches is left selected; the work buttons act on the selected
        // row.
        for (int i = 0; i < rows->RecordCount(); ++i)
            if (rows->FieldValueAt(i, "projeto_codigo").AsString() == code)
                s->SG->SetItemIndex(i);
        QPushButton* work = s->WorkButtons()[1];
        EXPECT_TRUE(work->isVisible() && work->isEnabled());
        QTest::mouseClick(work, Qt::LeftButton);
        TFGenotipagemGabarito* g = nullptr;
        // The screen opens as a child of the main window and loads in the background, so a screen
        // counts only once its project code matches and it reports Loaded.
        WaitFor([&] {
            for (auto* f : main->findChildren<TFGenotipagemGabarito*>())
                if (f->Work().Projeto.ProjetoCodigo == code && f->Loaded())
                    g = f;
            return g != nullptr;
        });
        return g;
    }
    // Clicks the confirm button, answers the question and waits for the end of the operation.
    bool Confirma(TFGenotipagemGabarito* g, TXMsgDlgBtn answer = mbYes) {
        // The answer is queued before the click because the confirmation question is asked during
        // the click.
        dialogs.PushAnswer(answer);
        QTest::mouseClick(g->BConfirma(), Qt::LeftButton);
        // An operation ends when its chain has stopped running and no wait indicator is left, with
        // up to 60 s allowed.
        return WaitFor([g] { return !(g->Chain() && g->Chain()->Running()) && g->WaitCount() == 0; }, 60000);
    }
    // Only for QLineEdit controls; any other widget casts to null.
    static QString Text(QWidget* w) { return qobject_cast<QLineEdit*>(w)->text(); }
};

} // namespace

TEST_F(GabaritoScreen, GenerateSeeExportAndDeleteFromTheProjectList) {
    TFGenotipagemSel* list = OpenList();
    TFGenotipagemGabarito* g = OpenPlates(list, "SOJ24R");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FrameCaption(), QStringLiteral("Gabarito"));
    EXPECT_EQ(Text(g->Control("projeto_codigo")), QStringLiteral("SOJ24R"));
    EXPECT_EQ(Text(g->Control("total_placa")), QStringLiteral("2"));
    EXPECT_EQ(qobject_cast<QComboBox*>(g->Control("tipo_coleta"))->currentText(),
              QStringLiteral("Relacional"));
    EXPECT_FALSE(g->PrintRep(1)->isEnabled()) << "REP only for Manual projects";
    EXPECT_FALSE(g->CBPlaca()->isEnabled()) << "no plates yet";
    // Only the operation takes the focus; the caption follows it.
    EXPECT_EQ(g->Control("projeto_codigo")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(g->BConfirma()->text(), QStringLiteral("&Gerar"));
    EXPECT_FALSE(g->BHtml()->isEnabled());

    dialogs.Clear();
    // Plate names are the code with a sequence padded to digito_placa 3, starting at
    // sequencia_inicial 1, which gives SOJ24R001 and SOJ24R002. Generating moves the project to
    // status 2.
    ASSERT_TRUE(Confirma(g));
    EXPECT_EQ(Shown(),
              "Confirma a geração dos dados da Placa de Coleta?|Placas de Coleta gerado com sucesso.");
    EXPECT_EQ(Rows("SELECT nome FROM genotip_placa WHERE id_genotipagem = 1 ORDER BY id_placa"),
              "SOJ24R001;SOJ24R002");
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 1"), "2");
    EXPECT_TRUE(g->isEnabled());
    // The plate combo fills after the operation has ended, so it is waited for.
    ASSERT_TRUE(WaitFor([g] { return g->CBPlaca()->count() == 2; }));
    EXPECT_EQ(g->CBPlaca()->currentText(), QStringLiteral("SOJ24R001"));
    EXPECT_EQ(g->PlateView()->Rows(), 8);
    EXPECT_EQ(g->PlateView()->Columns(), 12);
    EXPECT_EQ(g->PlateView()->Title(), QStringLiteral("SOJ24R001"));

    // Right after generating, the export works: the operation is chosen with the keyboard.
    // The user tabs into the operation and moves with the arrow keys.
    auto arrow = [g](int from, Qt::Key key) {
        // The window is made active and focus checked first, since the key only moves the radio
        // selection when the radio button really has focus. The ASSERT leaves only the lambda.
        QApplication::setActiveWindow(g->window());
        g->Operacao(from)->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), g->Operacao(from));
        QTest::keyClick(g->Operacao(from), key);
    };
    // Down from operation 0 to 1, then from 1 to 2, which selects export and renames the confirm
    // button.
    arrow(0, Qt::Key_Down);
    arrow(1, Qt::Key_Down);
    ASSERT_TRUE(g->Operacao(2)->isChecked());
    EXPECT_EQ(g->BConfirma()->text(), QStringLiteral("E&xportar"));
    EXPECT_TRUE(g->BHtml()->isEnabled());
    QTemporaryDir dir;
    dialogs.Clear();
    // The path answers the file dialog. The name comes back upper-cased with .HTM added, so "mapa"
    // becomes MAPA.HTM.
    dialogs.PushPath(dir.filePath("mapa").toStdString());
    QTest::mouseClick(g->BHtml(), Qt::LeftButton);
    EXPECT_EQ(Text(g->EHtmFile()), dir.filePath("MAPA.HTM"));
    ASSERT_TRUE(Confirma(g));
    EXPECT_EQ(Shown(),
              "Confirma a geração do arquivo para a impressão dos gabaritos?|Gabarito gerado com sucesso.");
    EXPECT_TRUE(QFile::exists(dir.filePath("MAPA.HTM")));

    // Deleting: the plates go, the status is back at 1, the view empty.
    arrow(2, Qt::Key_Up);
    ASSERT_TRUE(g->Operacao(1)->isChecked());
    dialogs.Clear();
    ASSERT_TRUE(Confirma(g));
    EXPECT_EQ(Shown(),
              "Confirma a exclusão dos dados da Placa de Coleta?|Placas de Coleta excluído com sucesso.");
    EXPECT_EQ(sess->Count("SELECT count(*) FROM genotip_placa WHERE id_genotipagem = 1"), 0);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id = 1"), "1");
    ASSERT_TRUE(WaitFor([g] { return g->CBPlaca()->count() == 0; }));
    EXPECT_EQ(g->PlateView()->Rows(), 0);

    // "No" changes nothing; the screen is usable again at once.
    arrow(1, Qt::Key_Up);
    dialogs.Clear();
    ASSERT_TRUE(Confirma(g, mbNo));
    EXPECT_EQ(sess->Count("SELECT count(*) FROM genotip_placa WHERE id_genotipagem = 1"), 0);
    EXPECT_TRUE(g->isEnabled());

    // Closing marks the list stale.
    g->Close(0, true);
    // Closing queues its work on the main executor; draining runs it before the list's stale flag
    // is read.
    TXMainExec::Instance().Drain();
    EXPECT_TRUE(list->SearchStale());
}

TEST_F(GabaritoScreen, ManualPlatesAreShownAndSavedAsPdfThatScans) {
    TFGenotipagemSel* list = OpenList();
    TFGenotipagemGabarito* g = OpenPlates(list, "SOJ24M");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->PrintRep(1)->isEnabled());
    dialogs.Clear();
    // The Manual project has no total: 100 treatments over 94 treatment wells per plate gives 2
    // plates, 94 on the first and 6 on the second. The total shown is updated to 2.
    ASSERT_TRUE(Confirma(g));
    EXPECT_EQ(Shown(),
              "Confirma a geração dos dados da Placa de Coleta?|Placas de Coleta gerado com sucesso.");
    // 100 treatments in 94 treatment wells: two plates.
    ASSERT_TRUE(WaitFor([g] { return g->CBPlaca()->count() == 2; }));
    EXPECT_EQ(Text(g->Control("total_placa")), QStringLiteral("2"));
    int treatments = 0, controls = 0;
    for (const TXPlateWell& w : g->PlateView()->Wells()) {
        treatments += w.Kind == TXPlateView::wkTreatment;
        controls += w.Kind == TXPlateView::wkControl;
    }
    EXPECT_EQ(treatments, 94);
    EXPECT_EQ(controls, 2);
    g->CBPlaca()->setCurrentIndex(1);
    treatments = 0;
    for (const TXPlateWell& w : g->PlateView()->Wells())
        treatments += w.Kind == TXPlateView::wkTreatment;
    EXPECT_EQ(treatments, 6);

    QTemporaryDir dir;
    dialogs.Clear();
    dialogs.PushPath(dir.filePath("mapas").toStdString());
    // The save name is upper-cased and given .PDF, as the HTML export does.
    QTest::mouseClick(g->BSalvarPdf(), Qt::LeftButton);
    EXPECT_EQ(Shown(), "Gabarito gerado com sucesso.");
    const QString pdf = dir.filePath("MAPAS.PDF");
    ASSERT_TRUE(QFile::exists(pdf));
    // Each page is rendered to p-N.png at 300 dpi in grey. Two images mean one page per plate, and
    // each page's bar code must read back as that plate's name.
    QProcess::execute("pdftoppm", {"-r", "300", "-gray", "-png", pdf, dir.filePath("p")});
    const QStringList pngs = QDir(dir.path()).entryList({"p-*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pngs.size(), 2);
    QStringList read;
    for (const QString& png : pngs) {
        QProcess z;
        z.start("zbarimg", {"--raw", "-q", dir.filePath(png)});
        z.waitForFinished(60000);
        read << QString::fromUtf8(z.readAllStandardOutput()).trimmed();
    }
    EXPECT_EQ(read, (QStringList{"SOJ24M001", "SOJ24M002"}));

    // "Imprimir" opens the maps in the preview.
    QTest::mouseClick(g->BImprimir(), Qt::LeftButton);
    TFXPrintDocPreview* preview = nullptr;
    // The preview opens as a child of the main window; the first one found is taken.
    ASSERT_TRUE(WaitFor([&] {
        const auto all = main->findChildren<TFXPrintDocPreview*>();
        preview = all.isEmpty() ? nullptr : all.front();
        return preview != nullptr;
    }));
    EXPECT_EQ(preview->Document()->PageCount(), 2);
}
