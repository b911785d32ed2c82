// "Desenhar Modelo" driven as a user does, against the real data server: wells marked by clicks, a drag,
// a row name and the keyboard, the model saved and read back by SQL in both collection directions; a
// 384-well model; a design the model file's checks refuse; the exported file loaded again; a model in use.
#include "UModGabaritoFixture.h"

#include "frames/UXDataEntry.h"
#include "genotyping/UFModGabaritoDesign.h"
#include "genotyping/plates/UXPlateView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <filesystem>

namespace {

class ModGabaritoDesigner : public ModGabaritoScreenTest {
protected:
    // "Desenhar Modelo": the designer in its window, ready for the mouse.
    TFModGabaritoDesign* Design(TFModGabaritoCad* f) {
        f->BDesenhar()->click();
        TFModGabaritoDesign* d = f->Designer();
        EXPECT_NE(d, nullptr);
        if (!d)
            return nullptr;
        QApplication::setActiveWindow(d->window());
        EXPECT_TRUE(WaitFor([d] { return d->PlateView()->isVisible() && d->PlateView()->height() > 100; }));
        return d;
    }

    static QPoint At(TFModGabaritoDesign* d, int row, int column) {
        return d->PlateView()->CellRect(row, column).center();
    }
    static void Click(TFModGabaritoDesign* d, int row, int column) {
        QTest::mouseClick(d->PlateView(), Qt::LeftButton, {}, At(d, row, column));
    }
    static void Drag(TFModGabaritoDesign* d, int row1, int column1, int row2, int column2) {
        QWidget* v = d->PlateView();
        QTest::mousePress(v, Qt::LeftButton, {}, At(d, row1, column1));
        QTest::mouseMove(v, At(d, row2, column2));
        QTest::mouseRelease(v, Qt::LeftButton, {}, At(d, row2, column2));
    }
    // The well's label: its collection order, a control's text below it.
    static QString Well(TFModGabaritoDesign* d, int row, int column) {
        for (const TXPlateWell& w : d->PlateView()->Wells())
            if (w.Linha == row && w.Coluna == column)
                return w.Label;
        return QStringLiteral("-");
    }
    static void Key(TFModGabaritoDesign* d, Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(d->PlateView(), key);
    }
    static void ControlText(TFModGabaritoDesign* d, const char* text) {
        Type(d->EControle(), text);
        if (!*text)
            QTest::keyClick(d->EControle(), Qt::Key_Backspace);
    }
    static void Tool(TFModGabaritoDesign* d, TXDesignKind kind, const char* text = "") {
        QTest::mouseClick(d->ToolButton(kind), Qt::LeftButton);
        if (kind == dkControl)
            ControlText(d, text);
    }
    // Enter on the plate: the model file is written and loaded at once.
    static void Enter(TFModGabaritoDesign* d) {
        d->PlateView()->setFocus();
        Key(d, Qt::Key_Return);
    }
    // True when the model took the file and the designer closed.
    static bool Taken(TFModGabaritoCad* f) {
        return WaitFor([f] { return !f->Designer() && f->WaitCount() == 0; });
    }
    std::string Wells(int64_t id, const std::string& where = "") {
        return Rows(
            "SELECT seq_coleta, poco, amostra, info_controle FROM gabarito_item WHERE id_gabarito = " +
            std::to_string(id) + where + " ORDER BY seq_coleta");
    }
    std::string FirstPocos(int64_t id) {
        return Rows("SELECT poco FROM gabarito_item WHERE id_gabarito = " + std::to_string(id) +
                    " AND seq_coleta <= 10 ORDER BY seq_coleta");
    }
    // A 96-well model with four controls: A1 "POS" by a click, D6 an empty control, G12 and H12 "NEG"
    // by a drag; saved through Confirma.
    int64_t Make96(TXModGabaritoDesign* made = nullptr) {
        TFModGabaritoCad* f = Open(coInsert);
        Type(f->ENome(), "placa 96");
        TFModGabaritoDesign* d = Design(f);
        if (!d)
            return 0;
        EXPECT_EQ(d->ELinhas()->value(), 8);
        EXPECT_EQ(d->EColunas()->value(), 12);
        EXPECT_EQ(Label(d, "LPocoUtil"), "96");
        Tool(d, dkControl, "pos");
        Click(d, 1, 1);
        ControlText(d, "");
        Click(d, 4, 6);
        ControlText(d, "neg");
        Drag(d, 7, 12, 8, 12);
        // The counts, the legend and the wells follow each mark.
        EXPECT_EQ(Label(d, "LPocoUtil"), "92");
        EXPECT_EQ(Label(d, "LPocoControle"), "4");
        EXPECT_EQ(d->PlateView()->Kinds()[dkControl].Caption, QStringLiteral("Controle - C (4)"));
        EXPECT_EQ(Well(d, 1, 1), "1\nPOS");
        EXPECT_EQ(Well(d, 4, 6), "44\nC");
        EXPECT_EQ(Well(d, 2, 1), "2");
        if (made)
            *made = d->Design();
        Enter(d);
        EXPECT_TRUE(Taken(f)) << Shown();
        EXPECT_EQ(f->DEItem()->RecordCount(), 96);
        EXPECT_EQ(Label(f, "LPocoUtil"), "92");
        EXPECT_EQ(Label(f, "LPocoControle"), "4");
        const int64_t id = f->DE->GetValue("id").AsInt64();
        EXPECT_TRUE(ConfirmAndClose(f)) << Shown();
        return id;
    }
};

} // namespace

TEST_F(ModGabaritoDesigner, A96WellModelIsSavedInEachCollectionDirectionAndExportedBackAsTheSame) {
    TXModGabaritoDesign made;
    const int64_t id = Make96(&made);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Rows("SELECT nome, qte_placa, nlinha, ncoluna, poco_util, poco_controle FROM gabarito"),
              "PLACA 96,1,8,12,92,4");
    EXPECT_EQ(Wells(id, " AND amostra = 'C'"), "1,A1,C,POS;44,D6,C,;95,G12,C,NEG;96,H12,C,NEG");
    EXPECT_EQ(FirstPocos(id), "A1;B1;C1;D1;E1;F1;G1;H1;A2;B2");
    EXPECT_EQ(Rows("SELECT nome_arquivo FROM gabarito_mdb"), "PLACA_96.MDB");

    // Changed: the designer opens on the stored wells; along the rows this time.
    TFModGabaritoCad* f = Open(coUpdate, id);
    TFModGabaritoDesign* d = Design(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Design(), made);
    d->CBOrdem()->setFocus();
    QTest::keyClick(d->CBOrdem(), Qt::Key_Down);
    EXPECT_EQ(Well(d, 1, 2), "2");
    QTest::mouseClick(d->BConfirma(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([f] { return !f->Designer(); }, 5000)) << Shown();
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    EXPECT_EQ(Wells(id, " AND amostra = 'C'"), "1,A1,C,POS;42,D6,C,;84,G12,C,NEG;96,H12,C,NEG");
    EXPECT_EQ(FirstPocos(id), "A1;A2;A3;A4;A5;A6;A7;A8;A9;A10");
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito_item"), "96");

    // Exported and loaded into a new model: the same wells, and the same design.
    f = Open(coUpdate, id);
    QTemporaryDir out;
    dialogs.PushPath(out.path().toStdString());
    f->BExportar()->click();
    ASSERT_TRUE(Settled(f));
    EXPECT_EQ(Shown(), "Arquivo PLACA_96.MDB exportado com sucesso.");
    f->Close(0, true);
    TXMainExec::Instance().Drain();
    f = Open(coInsert);
    Type(f->ENome(), "COPIA");
    Load(f, (std::filesystem::path(out.path().toStdString()) / "PLACA_96.MDB").string());
    d = Design(f);
    ASSERT_NE(d, nullptr);
    made.SetOrder(doRows);
    EXPECT_EQ(d->Design(), made);
    d->BCancela()->click();
    ASSERT_TRUE(WaitFor([f] { return !f->Designer(); }));
    const int64_t copy = f->DE->GetValue("id").AsInt64();
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    EXPECT_EQ(Wells(copy), Wells(id));
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito_item WHERE id_gabarito = " + std::to_string(copy)), "96");
}

TEST_F(ModGabaritoDesigner, A384WellModelIsMarkedByRowNameAndKeyboard) {
    TFModGabaritoCad* f = Open(coInsert);
    TFModGabaritoDesign* d = Design(f);
    ASSERT_NE(d, nullptr);
    Type(f->ENome(), "p384"); // named while the designer is open: its file follows the name
    d->CBFormato()->setFocus();
    QTest::keyClick(d->CBFormato(), Qt::Key_Down);
    EXPECT_EQ(d->ELinhas()->value(), 16);
    EXPECT_EQ(d->EColunas()->value(), 24);
    EXPECT_EQ(Label(d, "LPocoUtil"), "384");

    // Row P's name makes the whole row controls "BR".
    Tool(d, dkControl, "br");
    QTest::keyClick(d->EControle(), Qt::Key_Return);
    EXPECT_EQ(f->Designer(), d) << "Enter in the control text only takes the text";
    const QRect p1 = d->PlateView()->CellRect(16, 1);
    QTest::mouseClick(d->PlateView(), Qt::LeftButton, {}, QPoint(p1.left() - 6, p1.center().y()));
    EXPECT_EQ(Label(d, "LPocoControle"), "24");
    // Keys: an empty control at A1 (text cleared), A2 taken out and back in, a control at B2.
    ControlText(d, "");
    Click(d, 1, 1);
    d->PlateView()->setFocus();
    EXPECT_EQ(Well(d, 1, 1), "1\nC");
    Key(d, Qt::Key_Right);
    Key(d, Qt::Key_Space);
    EXPECT_EQ(Label(d, "LPocoUtil"), "358");
    EXPECT_EQ(Well(d, 1, 2), "-");
    Key(d, Qt::Key_Space);
    Key(d, Qt::Key_Down);
    Key(d, Qt::Key_C);
    EXPECT_EQ(d->PlateView()->CurrentRow(), 2);
    EXPECT_EQ(d->PlateView()->CurrentColumn(), 2);
    EXPECT_EQ(Label(d, "LPocoUtil"), "358");
    EXPECT_EQ(Label(d, "LPocoControle"), "26");
    Enter(d);
    ASSERT_TRUE(Taken(f)) << Shown();
    const int64_t id = f->DE->GetValue("id").AsInt64();
    ASSERT_TRUE(ConfirmAndClose(f)) << Shown();
    EXPECT_EQ(Rows("SELECT nome, nlinha, ncoluna, poco_util, poco_controle FROM gabarito"),
              "P384,16,24,358,26");
    EXPECT_EQ(Rows("SELECT nome_arquivo FROM gabarito_mdb"), "P384.MDB");
    EXPECT_EQ(Wells(id, " AND seq_coleta IN (1, 16, 18, 384)"), "1,A1,C,;16,P1,C,BR;18,B2,C,;384,P24,C,BR");
}

TEST_F(ModGabaritoDesigner, ADesignTheFileChecksRefuseStoresNothingAndStaysOpen) {
    TFModGabaritoCad* f = Open(coInsert);
    Type(f->ENome(), "FURADA");
    TFModGabaritoDesign* d = Design(f);
    ASSERT_NE(d, nullptr);
    Tool(d, dkControl, "ctl");
    Drag(d, 1, 12, 2, 12);
    // A hole in the middle of the plate: the file's wells no longer fill the plate.
    Tool(d, dkUnused);
    Click(d, 5, 6);
    Enter(d);
    EXPECT_EQ(Shown(), "Placa(s) Incompleta(s):\r\nPlaca: 1   Total de Linha: 8   Total de Coluna: 12   "
                       "Poços Contados: 95   Poços Esperados: 96\r\n");
    ASSERT_NE(f->Designer(), nullptr) << "the design stays for the user to mend";
    EXPECT_EQ(f->DEItem()->RecordCount(), 0);
    EXPECT_EQ(f->DEMdb()->RecordCount(), 0);
    d->BCancela()->click();
    ASSERT_TRUE(WaitFor([f] { return !f->Designer(); }));
    dialogs.Clear();
    f->BConfirm->click();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty(); }));
    EXPECT_EQ(Shown(), "Deve-se carregar o modelo do gabarito.");
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito"), "0");
    EXPECT_EQ(Rows("SELECT count(1) FROM gabarito_item"), "0");
}

TEST_F(ModGabaritoDesigner, AModelInUseCannotBeDesigned) {
    const int64_t id = Make96();
    ASSERT_GT(id, 0);
    Exec("INSERT INTO genotipagem (id, projeto_codigo, id_gabarito, id_cultura) VALUES (50, 'P', " +
         std::to_string(id) + ", 1)");
    TFModGabaritoCad* f = Open(coUpdate, id);
    EXPECT_TRUE(f->InUse());
    EXPECT_FALSE(f->BDesenhar()->isEnabled());
    QTest::mouseClick(f->BDesenhar(), Qt::LeftButton);
    EXPECT_EQ(f->Designer(), nullptr);
    f->Close(0, true);
    TXMainExec::Instance().Drain();
    EXPECT_EQ(Wells(id, " AND amostra = 'C'"), "1,A1,C,POS;44,D6,C,;95,G12,C,NEG;96,H12,C,NEG");
}
