// The planting/collection screen driven as a user does: opened from the project list's "Plantio/Coleta"
// button, the lot, kind and operation chosen with the keyboard, the new file named through the (scripted)
// save dialog, the export confirmed with Enter; then the filled file imported the same way. A project
// without lots says so and keeps the confirm button off.

#include "exchange/UFGenotipagemPlantioColeta.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UFGenotipagemSel.h"
#include "genotyping/UGenoScreenFixture.h"
#include "genotyping/UGenotypingScreens.h"
#include "genotyping/UXGenotipagemPlantioColeta.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "shell/UXUserRights.h"

#include <sqlite3.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixture that seeds two projects of type 'R' for crop, season and agreement 1. Project 1 (SOJ24R)
// gets three treatments, the lots NORTE and LESTE, and one sub-lot in each lot. Project 2 (SOJ24S)
// gets no treatments and no lots, which is what the second test relies on.
class PlantioColetaScreen : public GenoScreenTest {
protected:
    void SetUp() override {
        GenoScreenTest::SetUp();
        // When the base fixture skipped or failed, the seeding is skipped too, so no inserts run
        // against a missing session.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterGenotypingScreens();
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, sequencia_inicial, "
             "id_cultura, "
             "id_safra, id_convenio) VALUES (1, 'SOJ24R', 'R', 2, 1, 1, 1, 1), (2, 'SOJ24S', 'R', 2, 7, 1, "
             "1, 1)");
        Exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta) VALUES (1, 1001, 1, 1, 1), "
             "(1, 1002, 2, 1, 2), (1, 1003, 3, 1, 3)");
        Exec("INSERT INTO lote_plantio (id_genotipagem, id_lote, nome, rela_inicial, rela_final) VALUES "
             "(1, 1, 'NORTE', 2000, 2999), (1, 2, 'LESTE', 3000, 3999)");
        Exec("INSERT INTO slote_plantio (id_genotipagem, id_lote, id_slote, nome, qte_tratamento) VALUES "
             "(1, 1, 1, 'A', 10), (1, 2, 1, 'A', 10)");
        // These are the rights granted for the project list screen. With them, the test expects
        // the Plantio/Coleta work button to be visible and enabled.
        UserRights().AddScreenRights("LGENOTIPAGEM", "PRO;INC;ALT;CON;EXC;GTL;GPP;GPC");
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer that data() gives.
        // The folder it creates is new for each run.
        std::string tmpl = (fs::temp_directory_path() / "sv-campo-screen-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        mDir = tmpl;
    }
    // The non-throwing remove_all overload is used so that a failed cleanup cannot turn a passing
    // test into an exception.
    void TearDown() override {
        GenoScreenTest::TearDown();
        std::error_code ec;
        if (!mDir.empty())
            fs::remove_all(mDir, ec);
    }
    // Drives the project list as a user would: waits for the combo to settle on the initial
    // agreement, runs the search, selects the row whose code matches, and clicks the third work
    // button. It then waits for a loaded, idle screen for that project. It returns nullptr if none
    // appears before WaitFor gives up.
    TFGenotipagemPlantioColeta* OpenFromList(const char* code) {
        auto* list = new TFGenotipagemSel(panel);
        list->Combo()->InitialCropId = 1;
        list->Combo()->InitialSeasonId = 1;
        list->Combo()->InitialAgreementId = 1;
        // These are EXPECTs because the helper returns a value and cannot use ASSERT. The caller's
        // ASSERT_NE on the result stops the test instead.
        EXPECT_TRUE(WaitFor([list] { return !list->Combo()->SelectedAgreementId().IsEmptyOrNull(); }));
        EXPECT_TRUE(WaitFor([list] { return list->BSearch->isEnabled(); }));
        list->BSearch->click();
        // The search is taken as finished once the grid has its SQL, the button is enabled again
        // and the result is no longer stale.
        EXPECT_TRUE(WaitFor(
            [list] { return list->SG->SQL() && list->BSearch->isEnabled() && !list->SearchStale(); }));
        TXSQL* rows = list->SG->SQL();
        // Every row is scanned and the last match wins. With no match, the grid keeps whatever row
        // it had.
        for (int i = 0; i < rows->RecordCount(); ++i)
            if (rows->FieldValueAt(i, "projeto_codigo").AsString() == code)
                list->SG->SetItemIndex(i);
        QPushButton* work = list->WorkButtons()[2];
        EXPECT_EQ(work->text(), QStringLiteral("Plantio/Coleta"));
        EXPECT_TRUE(work->isVisible() && work->isEnabled());
        QTest::mouseClick(work, Qt::LeftButton);
        TFGenotipagemPlantioColeta* s = nullptr;
        WaitFor([&] {
            for (auto* f : main->findChildren<TFGenotipagemPlantioColeta*>())
                if (f->Work().Project.Id == (std::string(code) == "SOJ24R" ? 1 : 2) && f->Loaded() &&
                    f->WaitCount() == 0)
                    s = f;
            return s != nullptr;
        });
        return s;
    }
    // The window is activated and the widget focused first so that QTest's key press reaches the
    // widget the way a typed key would.
    static void Key(QWidget* w, Qt::Key key) {
        QApplication::setActiveWindow(w->window());
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, key);
    }
    std::string mDir;
};

} // namespace

TEST_F(PlantioColetaScreen, ExportsALotAndImportsTheCrewsFile) {
    TFGenotipagemPlantioColeta* s = OpenFromList("SOJ24R");
    ASSERT_NE(s, nullptr) << Shown();
    EXPECT_EQ(s->windowTitle(), QString::fromUtf8("Transferência "));
    EXPECT_EQ(s->BConfirm()->text(), QStringLiteral("&Gravar"));
    // lots ordered by name, the first chosen, the list open with more than one
    ASSERT_EQ(s->CLote()->count(), 2);
    EXPECT_EQ(s->CLote()->itemText(0), QStringLiteral("LESTE"));
    EXPECT_TRUE(s->CLote()->isEnabled());
    EXPECT_EQ(s->focusWidget(), s->CInfo());

    // Plantio (already), Exportar, lot NORTE: all from the keyboard
    Key(s->COperacao(), Qt::Key_Down);
    // One Down from the initial operation lands on coExportar, and the confirm button's caption
    // follows the operation.
    EXPECT_EQ(s->COperacao()->currentIndex(), coExportar);
    EXPECT_EQ(s->BConfirm()->text(), QStringLiteral("&Exportar"));
    // Down moves from index 0 (LESTE) to the next lot, NORTE.
    Key(s->CLote(), Qt::Key_Down);
    EXPECT_EQ(s->CLote()->currentText(), QStringLiteral("NORTE"));

    dialogs.Clear();
    // The scripted save dialog answers "campo_norte" with no extension. The field then shows the
    // same folder with the name upper-cased and ".MDB" appended.
    dialogs.PushPath((fs::path(mDir) / "campo_norte").string());
    QTest::mouseClick(s->BFile(), Qt::LeftButton);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkSave);
    const std::string file = (fs::path(mDir) / "CAMPO_NORTE.MDB").string();
    EXPECT_EQ(s->EFile()->text().toStdString(), file);

    dialogs.Clear();
    Key(s->BConfirm(), Qt::Key_Return);
    // Waits up to 60 s for a message to be shown and the background work to stop.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty() && !s->Work().Running(); }, 60000));
    EXPECT_EQ(Shown(), "Dados do plantio exportado com sucesso.\r\n");
    ASSERT_TRUE(fs::exists(file));

    // the crew plants two treatments on computer T1
    {
        // The exported file is edited directly with SQLite, as the field crew would do. It names
        // the machine T1 and plants treatments 1001 and 1002 in sub-lot 1.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "UPDATE Configuracao SET maquina = 'T1'; INSERT INTO Plantio (id_slote, nc_plantio, "
                         "ncc, id_user, data_plantio) VALUES (1, 2001, 1001, 7, '2025-03-01 08:00:00'), "
                         "(1, 2002, 1002, 7, '2025-03-01 08:01:00');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    // Up returns the operation to import, which empties the file field, so the file has to be
    // picked again through the open dialog.
    Key(s->COperacao(), Qt::Key_Up);
    EXPECT_EQ(s->BConfirm()->text(), QStringLiteral("&Importar"));
    EXPECT_TRUE(s->EFile()->text().isEmpty());
    dialogs.Clear();
    dialogs.PushPath(file);
    QTest::mouseClick(s->BFile(), Qt::LeftButton);
    EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkOpen);
    dialogs.Clear();
    QTest::mouseClick(s->BConfirm(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty() && !s->Work().Running(); }, 60000));
    EXPECT_EQ(Shown(), "Importação dos dados finalizado com sucesso.\r\n Plantios Importados: 2\r\n Plantios "
                       "Atualizados: 0\r\n Plantios Ignorados(atualizados): 0");
    EXPECT_EQ(s->LProgress()->text(),
              QStringLiteral("Registros: Ins: 2 / Atu.: 0 / Descart.: 0 / Lido: 2 / MDB.: 2"));
    EXPECT_EQ(s->WaitCount(), 0);
    EXPECT_TRUE(s->BConfirm()->isEnabled());
    // The two plantings land in lot 1 (NORTE, the lot exported) with their origin taken from the
    // file's machine, T1.
    EXPECT_EQ(sess->Count("SELECT COUNT(*) FROM plantio WHERE id_lote = 1 AND origem_plantio = 'T1'"), 2);
    EXPECT_EQ(s->Params().Find("status_out")->AsVariant().AsInt64(), 4);
}

TEST_F(PlantioColetaScreen, AProjectWithoutLotsSaysSoAndCannotConfirm) {
    TFGenotipagemPlantioColeta* s = OpenFromList("SOJ24S");
    ASSERT_NE(s, nullptr) << Shown();
    // Opening a project with no lots shows this message right away.
    EXPECT_EQ(Shown(), "Não há Lotes cadastrados para gerar o plantio/coleta.");
    EXPECT_FALSE(s->BConfirm()->isEnabled());
    EXPECT_FALSE(s->CLote()->isEnabled());
    dialogs.Clear();
    QTest::keyClick(s, Qt::Key_Escape);
    // Drain runs the queued main-thread work so that the closed form is gone before the check
    // below.
    TXMainExec::Instance().Drain();
    EXPECT_TRUE(main->findChildren<TFGenotipagemPlantioColeta*>().isEmpty());
}
