// The template model screen driven through its own buttons and the file screen against the real data
// server: a model loaded, saved and read back, exported again; a refused file keeps the stored wells;
// a model without wells is never saved; a model that a project uses keeps its name, wells and row.
#include "UModGabaritoFixture.h"

#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "frames/UXDataEntry.h"
#include "frames/UXGridDE.h"
#include "genotyping/UXModGabarito.h"
#include "genotyping/plates/UXPlateView.h"
#include "screens/registry/UFCulturaPanel.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <filesystem>

namespace {

// One row of the model file's Mod_Gabarito table as MakeModel writes it. seq is the collection
// order, linha and coluna are 1-based, poco is the well's name, amostra is the kind letter as
// written (either case), and an empty info is written as NULL.
struct Well {
    int seq, linha, coluna;
    std::string poco, amostra, info;
};

// 2 x 3 in collection order; B3 a control "c1" (lower case in the file), A3 an empty control.
std::vector<Well> Small() {
    // Sequences 1 to 6 with no gap fill the 2 x 3 plate, so the load takes it. Two "C"/"c" wells
    // give 4 useful wells and 2 controls. The lower-case "t", "c" and "c1" come back upper case in
    // the stored rows (T, C, C1).
    return {{1, 1, 1, "A1", "T", ""}, {2, 1, 2, "A2", "T", ""}, {3, 1, 3, "A3", "C", ""},
            {4, 2, 1, "B1", "t", ""}, {5, 2, 2, "B2", "T", ""}, {6, 2, 3, "B3", "c", "c1"}};
}

// Adds a temporary folder to the screen fixture, where each test writes its model files.
class ModGabaritoScreen : public ModGabaritoScreenTest {
protected:
    // Builds a model file outside the screen. It makes an empty file through TXModGabarito and
    // inserts every well as plate 1, so a test can hand the load any content, including a broken
    // sequence. Returns the file's full path.
    std::string MakeModel(const std::string& name, const std::vector<Well>& wells) {
        const std::string file = (std::filesystem::path(dir.path().toStdString()) / name).string();
        TXModGabarito m;
        EXPECT_TRUE(m.CreateEmptyFile(file));
        TXMDBConnection c;
        c.Open("Data Source=" + file + ";");
        for (const Well& w : wells) {
            // The insert is prepared again for each well on the same open connection, then bound
            // and executed.
            auto ins =
                MDBPrepareSQL(&c, "INSERT INTO Mod_Gabarito (PLACA, SEQUENCIA_COLETA, LINHA, COLUNA, POCO, "
                                  "AMOSTRA, INFO_CONTROLE) VALUES (1, :seq, :linha, :coluna, :poco, "
                                  ":amostra, :info)");
            ins->SetInteger("seq", w.seq);
            ins->SetInteger("linha", w.linha);
            ins->SetInteger("coluna", w.coluna);
            ins->SetText("poco", w.poco);
            ins->SetText("amostra", w.amostra);
            // An empty info binds NULL, so the empty control A3 has no control text in the file.
            if (w.info.empty())
                ins->SetNull("info");
            else
                ins->SetText("info", w.info);
            ins->ExecSQL();
        }
        c.Close();
        // Any dialog raised while the file was built is forgotten, so a later Shown() reports only
        // what the screen itself says.
        dialogs.Clear();
        return file;
    }

    // The folder and every file in it are removed when the fixture is destroyed (QTemporaryDir
    // removes them by default), so each test starts without them.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ModGabaritoScreen, AModelLoadedThroughTheScreenIsSavedReadBackAndExportedAgain) {
    const std::string file = MakeModel("MODELO.MDB", Small());
    TFModGabaritoCad* f = Open(coInsert);
    EXPECT_FALSE(f->BExportar()->isVisible()) << "nothing stored to export yet";
    EXPECT_FALSE(f->HelpShown());
    // "Config MDB" toggles the help on the file's layout: the first click shows it and the second
    // hides it again.
    f->BConfigMDB()->click();
    EXPECT_TRUE(f->HelpShown());
    EXPECT_TRUE(f->HelpText()->text().contains(QStringLiteral("Tabela [Mod_Gabarito]")));
    f->BConfigMDB()->click();
    EXPECT_FALSE(f->HelpShown());

    // "Modelo MDB": an empty model file, made where the user chose.
    f->BModeloMDB()->click();
    // "Modelo MDB" opens a file screen. It must be a TFMDBFile, or the test stops before the
    // nullptr is used.
    auto* maker = qobject_cast<TFMDBFile*>(f->FileScreen());
    ASSERT_NE(maker, nullptr);
    const std::string empty = (std::filesystem::path(dir.path().toStdString()) / "VAZIO.MDB").string();
    // The scripted dialog answers the next file choice with this path, so the empty file lands in
    // the test folder.
    dialogs.PushPath(empty);
    maker->FileButton()->click();
    maker->ConfirmButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !f->FileScreen(); }));
    EXPECT_EQ(Shown(), "Banco de dados Criado com sucesso.\r\nArquivo: " + empty);
    EXPECT_TRUE(std::filesystem::exists(empty));
    dialogs.Clear();

    Type(f->ENome(), "modelo seis");
    // The name is upper-cased as it is typed, and it is stored that way.
    EXPECT_EQ(f->ENome()->text(), QStringLiteral("MODELO SEIS"));
    Load(f, file);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Label(f, "LQtePlaca"), "1");
    EXPECT_EQ(Label(f, "LNLinha"), "2");
    EXPECT_EQ(Label(f, "LNColuna"), "3");
    EXPECT_EQ(Label(f, "LPocoUtil"), "4");
    EXPECT_EQ(Label(f, "LPocoControle"), "2");
    EXPECT_EQ(f->DEItem()->RecordCount(), 6);
    EXPECT_EQ(f->GridItem()->RowCount(), 6);
    // Beside the list, the plate the wells make: treatments numbered by collection order.
    EXPECT_EQ(f->PlateView()->Rows(), 2);
    EXPECT_EQ(f->PlateView()->Columns(), 3);
    std::string view;
    for (const TXPlateWell& w : f->PlateView()->Wells())
        view += (view.empty() ? "" : ";") + std::to_string(w.Linha) + std::to_string(w.Coluna) + ":" +
                std::to_string(w.Kind) + ":" + w.Label.toStdString();
    // Each entry is row digit, column digit, kind and label. Treatments (kind 1) show their
    // collection order, so B1 shows "4". Controls (kind 2) show their upper-cased text: A3 shows
    // nothing ("13:2:") and B3 shows C1.
    EXPECT_EQ(view, "11:1:1;12:1:2;13:2:;21:1:4;22:1:5;23:2:C1");
    const int64_t id = f->DE->GetValue("id").AsInt64();
    ASSERT_GT(id, 0);

    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    EXPECT_EQ(
        Rows("SELECT nome, qte_placa, nlinha, ncoluna, poco_util, poco_controle, id_cultura FROM gabarito"),
        "MODELO SEIS,1,2,3,4,2,1");
    EXPECT_EQ(Rows("SELECT placa, seq_coleta, linha, coluna, poco, amostra, info_controle FROM gabarito_item "
                   "ORDER BY seq_coleta"),
              "1,1,1,1,A1,T,;1,2,1,2,A2,T,;1,3,1,3,A3,C,;1,4,2,1,B1,T,;1,5,2,2,B2,T,;1,6,2,3,B3,C,C1");
    EXPECT_EQ(
        Rows("SELECT nome_arquivo, log_pessoa FROM gabarito_mdb WHERE id_gabarito = " + std::to_string(id)),
        "MODELO.MDB,7");
    // The stored file row carries its contents and a log date, both of which the export reads
    // back.
    EXPECT_EQ(
        Rows("SELECT count(1) FROM gabarito_mdb WHERE log_data IS NOT NULL AND arquivo_mdb IS NOT NULL"),
        "1");

    // Read back in a change: the stored file is exported into another folder, the same model again.
    f = Open(coUpdate, id);
    EXPECT_EQ(f->ENome()->text(), QStringLiteral("MODELO SEIS"));
    EXPECT_EQ(f->DEItem()->RecordCount(), 6);
    EXPECT_EQ(f->PlateView()->Wells().size(), 6u);
    EXPECT_TRUE(f->BExportar()->isVisible());
    EXPECT_TRUE(f->BCarregar()->isEnabled());
    QTemporaryDir out;
    // The export asks for a folder and writes the stored file there under its stored name,
    // MODELO.MDB.
    dialogs.PushPath(out.path().toStdString());
    f->BExportar()->click();
    ASSERT_TRUE(Settled(f));
    const std::string exported = (std::filesystem::path(out.path().toStdString()) / "MODELO.MDB").string();
    EXPECT_EQ(Shown(), "Arquivo MODELO.MDB exportado com sucesso.");
    TXModGabarito again;
    // The exported bytes pass the same load checks as a file filled in outside.
    ASSERT_TRUE(again.Load(exported)) << Shown();
    EXPECT_EQ(again.Wells.size(), 6u);
    EXPECT_EQ(again.PocoControle, 2);

    dialogs.Clear();
    // A second export into the same folder finds MODELO.MDB already there and reports it instead
    // of writing.
    dialogs.PushPath(out.path().toStdString());
    f->BExportar()->click();
    ASSERT_TRUE(Settled(f));
    EXPECT_EQ(Shown(), "O Arquivo " + exported + " já existe.") << "never replaced";
}

TEST_F(ModGabaritoScreen, AModelIsNeverSavedWithoutWellsAndARefusedFileKeepsTheStoredOnes) {
    TFModGabaritoCad* f = Open(coInsert);
    Type(f->ENome(), "VAZIO");
    // Confirm with no file loaded refuses and leaves the screen open, so nothing reaches the
    // server.
    f->BConfirm->click();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty(); }));
    EXPECT_EQ(Shown(), "Deve-se carregar o modelo do gabarito.");
    EXPECT_FALSE(f->Closing());
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito"), "0");

    Load(f, MakeModel("BOM.MDB", Small()));
    const int64_t id = f->DE->GetValue("id").AsInt64();
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();

    // A file whose collection order has a gap is refused in a change; the stored wells stay and save.
    auto bad = Small();
    // The last well jumps from sequence 5 to 7, leaving a gap at 6, which the sequence check
    // refuses.
    bad[5].seq = 7;
    const std::string badFile = MakeModel("RUIM.MDB", bad);
    f = Open(coUpdate, id);
    dialogs.Clear();
    Load(f, badFile);
    EXPECT_NE(Shown().find("Conferência da sequência de coleta incompleta"), std::string::npos) << Shown();
    // After the refusal the six stored wells and their counts stay as they were. A later confirm
    // saves those, and the stored file name stays BOM.MDB.
    EXPECT_EQ(f->DEItem()->RecordCount(), 6);
    EXPECT_EQ(Label(f, "LPocoUtil"), "4");
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito_item"), "6");
    EXPECT_EQ(Rows("SELECT nome_arquivo FROM gabarito_mdb"), "BOM.MDB");
}

TEST_F(ModGabaritoScreen, AModelInUseKeepsItsNameWellsAndRow) {
    TFModGabaritoCad* f = Open(coInsert);
    Type(f->ENome(), "USADO");
    Load(f, MakeModel("USADO.MDB", Small()));
    const int64_t id = f->DE->GetValue("id").AsInt64();
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    // A project row pointing at the model is what makes it in use.
    Exec("INSERT INTO genotipagem (id, projeto_codigo, id_gabarito, id_cultura) VALUES (50, 'P', " +
         std::to_string(id) + ", 1)");

    f = Open(coUpdate, id);
    EXPECT_TRUE(f->InUse());
    EXPECT_FALSE(f->BCarregar()->isEnabled());
    EXPECT_TRUE(f->ENome()->isReadOnly());
    // A change of an in-use model can still be confirmed, but loading and renaming are blocked.
    EXPECT_TRUE(f->BConfirm->isEnabled()) << "a change saves nothing";
    f->Close(0, true);
    TXMainExec::Instance().Drain();

    f = Open(coDelete, id);
    EXPECT_TRUE(f->InUse());
    EXPECT_FALSE(f->BConfirm->isEnabled());
    dialogs.Clear();
    // Confirm is called directly because the button is disabled, to show the refusal is enforced
    // and not only greyed out.
    f->Confirm();
    EXPECT_EQ(Shown(), "Modelo de Gabarito já foi vinculado a um Projeto.\r\nNão pode ser excluído.");
    EXPECT_FALSE(f->Closing());
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito_item WHERE id_gabarito = " + std::to_string(id)), "6");
}

TEST_F(ModGabaritoScreen, TheCropPanelIsOneLineTall) {
    TFModGabaritoCad* f = Open(coInsert);
    // Events are pumped so the layout settles before any height is measured.
    Pump(10);
    TFCulturaPanel* crop = f->CropPanel();
    ASSERT_TRUE(crop->isVisible());
    // One line edit's height and the panel's bevels and margins, not the scroll bars' three lines.
    EXPECT_LE(crop->ScrollBox()->height(), QLineEdit().sizeHint().height() + 8);
    EXPECT_GE(crop->height(), crop->minimumSizeHint().height()) << "its line shows whole";
}
