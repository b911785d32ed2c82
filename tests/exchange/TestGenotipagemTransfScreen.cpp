// The transfer screen driven as a user does: opened from the project list's "Tratamento/Lote" button,
// the file chosen through the (scripted) open dialog, the import confirmed, the counters shown; the
// operation's caption and file button, and the help over the screen.

#include "UTransfFiles.h"

#include "exchange/UFGenotipagemTransf.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UFGenotipagemSel.h"
#include "genotyping/UGenoScreenFixture.h"
#include "genotyping/UGenotypingScreens.h"
#include "genotyping/UXGenotipagemTransf.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "shell/UXUserRights.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixture for the transfer screen: on top of the genotyping screen setup it adds one project row,
// grants screen rights and makes a private temporary folder for the exchange file.
class TransfScreen : public GenoScreenTest {
protected:
    void SetUp() override {
        GenoScreenTest::SetUp();
        // When the base setup skipped or failed, return before touching the database or creating
        // the folder; mDir then stays empty, so TearDown removes nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterGenotypingScreens();
        // Project 1 uses crop, season and agreement 1, the same ids the list's combo starts on, so
        // the search finds exactly this one row; its tipo_coleta 'M' is what the test later
        // expects to leave CInfo disabled.
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, tipo_amostra, total_placa, "
             "sequencia_inicial, id_cultura, id_safra, id_convenio) VALUES (1, 'PRJ1', 'M', 0, 0, 2, 1, 1, "
             "1, 1)");
        UserRights().AddScreenRights("LGENOTIPAGEM", "PRO;INC;ALT;CON;EXC;GTL");
        // mkdtemp replaces the trailing XXXXXX in place, so the writable string buffer is passed
        // and then kept as the folder name.
        std::string tmpl = (fs::temp_directory_path() / "sv-transf-screen-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        mDir = tmpl;
    }
    void TearDown() override {
        GenoScreenTest::TearDown();
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        if (!mDir.empty())
            fs::remove_all(mDir, ec);
    }
    std::string mDir;
};

} // namespace

TEST_F(TransfScreen, OpenedFromTheProjectListImportsAChosenFile) {
    const std::string file = (fs::path(mDir) / "TRATAMENTOS.MDB").string();
    // Twelve treatment rows are written, the count the import later reports as inserted and the
    // database then holds.
    WriteTratamentos(file, TratamentoRows(1, 12));

    auto* list = new TFGenotipagemSel(panel);
    list->Combo()->InitialCropId = 1;
    list->Combo()->InitialSeasonId = 1;
    list->Combo()->InitialAgreementId = 1;
    // The combo fills itself asynchronously, so wait until its agreement is chosen before
    // searching.
    ASSERT_TRUE(WaitFor([list] { return !list->Combo()->SelectedAgreementId().IsEmptyOrNull(); }));
    ASSERT_TRUE(WaitFor([list] { return list->BSearch->isEnabled(); }));
    list->BSearch->click();
    ASSERT_TRUE(WaitFor([list] { return list->SG->SQL() && list->SG->SQL()->RecordCount() == 1; }));
    // The search button is re-enabled and the stale flag cleared only after the search finishes;
    // clicking the work button earlier could act on an unfinished list.
    ASSERT_TRUE(WaitFor([list] { return list->BSearch->isEnabled() && !list->SearchStale(); }));
    // Selecting row 0 makes project 1 the target of the work button.
    list->SG->SetItemIndex(0);
    QPushButton* work = list->WorkButtons()[0];
    EXPECT_EQ(work->text(), QStringLiteral("Tratamento/Lote"));
    ASSERT_TRUE(work->isVisible());
    work->click();

    TFGenotipagemTransf* s = nullptr;
    // The transfer screen opens as a child of main; wait until it has loaded and has no pending
    // waits, and on failure print both values and any shown message.
    ASSERT_TRUE(WaitFor([&] {
        const auto found = main->findChildren<TFGenotipagemTransf*>();
        s = found.isEmpty() ? nullptr : found.first();
        return s && s->Loaded() && s->WaitCount() == 0;
    })) << (s ? "loaded " + std::to_string(s->Loaded()) + " waits " + std::to_string(s->WaitCount()) : "none")
        << " " << Shown();
    EXPECT_EQ(s->windowTitle(), QString::fromUtf8("Transferência "));
    EXPECT_FALSE(s->CInfo()->isEnabled()) << "a Manual project transfers treatments only";

    // the operation sets the confirm caption and the file button
    s->COperacao()->setCurrentIndex(toExcluir);
    EXPECT_EQ(s->BConfirm()->text(), QStringLiteral("&Excluir"));
    EXPECT_FALSE(s->BFile()->isEnabled());
    s->COperacao()->setCurrentIndex(toImportar);
    EXPECT_EQ(s->BConfirm()->text(), QStringLiteral("&Importar"));
    EXPECT_TRUE(s->BFile()->isEnabled());

    // the help lies over the screen and goes again
    s->BConfig()->click();
    EXPECT_TRUE(s->Help()->isVisible());
    EXPECT_TRUE(s->Help()->text().startsWith(QStringLiteral("Tabela TRATAMENTO")));
    s->BConfig()->click();
    EXPECT_FALSE(s->Help()->isVisible());

    // a missing file is refused by name; then the real one
    dialogs.Clear();
    // The dialog returns a path that does not exist; the refusal quotes it in brackets and the
    // file edit stays empty.
    dialogs.PushPath((fs::path(mDir) / "NADA.MDB").string());
    s->BFile()->click();
    EXPECT_EQ(Shown(),
              "Arquivo informado não encontrado.\r\n[" + (fs::path(mDir) / "NADA.MDB").string() + "]");
    EXPECT_TRUE(s->EFile()->text().isEmpty());
    dialogs.Clear();
    dialogs.PushPath(file);
    s->BFile()->click();
    // Exactly one open dialog is shown for the existing file.
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkOpen);
    EXPECT_EQ(s->EFile()->text().toStdString(), file);

    dialogs.Clear();
    QTest::mouseClick(s->BConfirm(), Qt::LeftButton);
    // The import runs in the background; wait up to 60000 ms for its message and for the transfer
    // to stop running.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty() && !s->Transf().Running(); }, 60000));
    EXPECT_EQ(Shown(),
              "Dados Importados com Sucesso.\r\nIns: 12 / Atu.: 0 / Descart.: 0 / Lido: 3 / MDB.: 12");
    EXPECT_EQ(s->LCounters()->text(), QStringLiteral("Ins: 12 / Atu.: 0 / Descart.: 0 / Lido: 3 / MDB.: 12"));
    EXPECT_EQ(s->WaitCount(), 0);
    EXPECT_TRUE(s->BConfirm()->isEnabled());
    EXPECT_EQ(sess->Count("SELECT COUNT(*) FROM tratamento WHERE id_genotipagem=1"), 12);
    EXPECT_EQ(s->Params().Find("status_out")->AsVariant().AsInt64(), 1);

    // closing it marks the list out of date
    s->BClose()->click();
    // Draining the main queue runs the deferred close handling before the list's stale flag is
    // checked.
    TXMainExec::Instance().Drain();
    EXPECT_TRUE(list->SearchStale());
}
