// The person list and the rights catalogue against the program's schema: the kinds listed (also
// within a search page's condition), a person included and changed through the list and its
// registration, opening a person's account for inclusion or change, the buttons the operator's rights
// show; system rights read-only, the type filling the code, duplicate codes.

#include "foundation/UXQtText.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UXDataEntry.h"
#include "frames/UXGridDE.h"
#include "frames/UXSQLGrid.h"
#include "registry/URegistryFixture.h"
#include "screens/registry/UFDireitoCad.h"
#include "screens/registry/UFDireitoSel.h"
#include "screens/registry/UFGrUsuarioSel.h"
#include "screens/registry/UFPessoaCad.h"
#include "screens/registry/UFPessoaSel.h"
#include "screens/registry/UFUsuarioCad.h"
#include "screens/registry/URightsScreens.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameControl.h"
#include "shell/UXUserRights.h"
#include "support/UTestMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

namespace {

// Screens open others through the main window.
class TTestMain : public TFXMain {
public:
    TTestMain() {
        DestroyWaitMs = 0;
        Pages = new QTabWidget(this);
        setCentralWidget(Pages);
    }
    QTabWidget* GetPageControl() const override { return Pages; }
    void Terminate() override {}
    void Logout() override {}
    QTabWidget* Pages;
};

class PeopleTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterRightsScreens();
        // The five persons cover each flag pair (usuario, usuario_genot): ANA S/N, BETO N/N, CAIO
        // null/null, DORA N/S, EVA S/S. The list's expectations below follow from these: users are
        // ANA and EVA, field users are DORA and EVA, and plain persons are those not flagged S as
        // users (BETO, CAIO and DORA, so the null counts as a person).
        Exec("insert into pessoa (id, nome, usuario, usuario_genot) values (1, 'ANA', 'S', 'N'), "
             "(2, 'BETO', 'N', 'N'), (3, 'CAIO', null, null), (4, 'DORA', 'N', 'S'), (5, 'EVA', 'S', 'S')");
        // Only ANA has an account (usuario id 1). Her row therefore opens a change, and BETO's
        // opens an inclusion in the user-button test.
        Exec("insert into usuario (id, codigo) values (1, 'ANA')");
        // UserRights() is reached from every test, so it is cleared here and again in TearDown.
        // Rights granted by one test then never reach the next.
        UserRights().ClearRights();
        // The user-button test relies on these codes. With all rights cleared, a newly opened
        // person list hides BUsuario and BUsuarioGenot.
        UserRights().AddScreenRights("LPESSOA", "ADM;GCU;INC;ALT;CON;EXC;PRO");
        UserRights().AddScreenRights("LDIREITO", "INC;ALT;CON;EXC;PRO");
        main = std::make_unique<TTestMain>();
    }
    void TearDown() override {
        RegistryTest::TearDown();
        // Frames still open are closed while the window exists, then the window itself is
        // destroyed.
        if (main)
            main->CloseAllFrames();
        main.reset();
        UserRights().ClearRights();
    }
    template <class T>
    void Search(T* sel) {
        // An ASSERT inside this helper returns only from the helper, not from the test. A timeout
        // is reported, but the caller goes on to check whatever the grid holds.
        ASSERT_TRUE(WaitFor([&] { return sel->BSearch->isEnabled(); }, 20000));
        sel->BSearch->click();
        // A click counts as finished once SearchDenyCount is back to zero. The short pump
        // afterwards lets the grid take the rows.
        ASSERT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000));
        Pump(10);
    }
    template <class T>
    static std::string Listed(T* sel, int column = 1) {
        // Joins one column's text over every row with commas and no leading separator. Rows ANA
        // and EVA give "ANA,EVA"; an empty grid gives "".
        std::string out;
        for (int y = 0; y < sel->SG->RowCount(); ++y)
            out += (y ? "," : "") + sel->SG->CellText(column, y);
        return out;
    }
    std::unique_ptr<TTestMain> main;
};

TEST_F(PeopleTest, KindsListedWithinTheSearchPage) {
    auto* sel = Open<TFPessoaSel>();
    ASSERT_NE(sel, nullptr);
    EXPECT_TRUE(sel->BUsuario->isVisible());
    EXPECT_TRUE(sel->BUsuarioGenot->isVisible());
    // The ampersand accelerator markers are stripped so that only the visible caption is compared.
    EXPECT_EQ(sel->BUsuarioGenot->text().remove(QLatin1Char('&')), QString::fromUtf8("Usuário\nPlantio/Coleta"));
    // Each case ticks the three kind boxes and expects the union of the matching persons. Users
    // plus field users gives DORA and EVA. Ticking nothing lists everybody, the same as ticking
    // all three.
    struct Case {
        bool users, persons, field;
        const char* listed;
    } cases[] = {{true, true, true, "ANA,BETO,CAIO,DORA,EVA"},
                 {true, false, false, "ANA,EVA"},
                 {false, true, false, "BETO,CAIO,DORA"},
                 {false, false, true, "DORA,EVA"},
                 {false, false, false, "ANA,BETO,CAIO,DORA,EVA"}};
    // Searching by the id range 1 to 5 makes every seeded person pass the page's own condition, so
    // only the kind boxes narrow the result.
    sel->SPC->SetActivePage(sel->SPC->TSID);
    sel->SPC->ESearchId1->setText("1");
    sel->SPC->ESearchId2->setText("5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        sel->CUsuario->setChecked(c.users);
        sel->CPessoa->setChecked(c.persons);
        sel->CUsuarioGenot->setChecked(c.field);
        Search(sel);
        // The last error reported, if any, is attached to a failure to help diagnose a failed
        // search.
        EXPECT_EQ(Listed(sel), c.listed) << (Errors().empty() ? "" : Errors().back());
    }
    sel->CUsuario->setChecked(true);
    sel->CPessoa->setChecked(true);
    Search(sel);
    // The field box was left unticked by the last case, yet users plus persons still cover all
    // five. Column 2 shows "Sim" only where usuario is 'S', and CAIO's null shows as empty. Column
    // 3 does the same for usuario_genot.
    EXPECT_EQ(Listed(sel, 2), "Sim,,,,Sim");
    EXPECT_EQ(Listed(sel, 3), ",,,Sim,Sim");
    // The page's condition holds for every kind ticked.
    sel->CUsuario->setChecked(true);
    sel->CPessoa->setChecked(false);
    sel->CUsuarioGenot->setChecked(true);
    // The range 5 to 5 admits only EVA. Because the id condition is combined with the kinds, DORA
    // is left out even though she is a field user.
    sel->SPC->ESearchId1->setText("5");
    sel->SPC->ESearchId2->setText("5");
    Search(sel);
    EXPECT_EQ(Listed(sel), "EVA") << "not DORA, a field user outside the page's range";
}

TEST_F(PeopleTest, TheUserButtonsOpenAnInclusionOrAChangeKeyedByThePerson) {
    auto* sel = Open<TFPessoaSel>();
    ASSERT_NE(sel, nullptr);
    // With no row selected the button only reports "Selecione uma pessoa" and opens nothing.
    sel->OpenUser(true);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Selecione uma pessoa"});
    sel->SPC->SetActivePage(sel->SPC->TSID);
    sel->SPC->ESearchId1->setText("1");
    sel->SPC->ESearchId2->setText("2");
    Search(sel);
    // Row 0 is ANA (id 1, who has an account), so a change is expected. Row 1 is BETO (id 2, no
    // account), so an inclusion is expected. Only row 0 uses the first button, and ProgramUser
    // follows that choice.
    for (auto [row, op] : {std::pair{0, coUpdate}, {1, coInsert}}) {
        sel->SG->SetItemIndex(row);
        sel->OpenUser(row == 0);
        TFUsuarioCad* cad = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                // Children being closed are skipped, so the registration closed in the previous
                // round cannot be taken for the new one.
                for (TFXFrame* child : sel->Children())
                    if ((cad = qobject_cast<TFUsuarioCad*>(child)) && !cad->Closing())
                        return cad->WaitCount() == 0 && !cad->InitialLoad();
                return false;
            },
            20000))
            << (Errors().empty() ? "" : Errors().back());
        EXPECT_EQ(cad->CadOp(), op);
        EXPECT_EQ(cad->DE->GetValue("id").AsInt(), row + 1);
        EXPECT_EQ(cad->ProgramUser(), row == 0);
        if (op == coUpdate) {
            EXPECT_EQ(FromQString(cad->ECodigo->text()), "ANA");
        }
        // The registration is closed and events pumped before the next row's button is pressed.
        cad->Close(0, true);
        Pump(20);
    }

    UserRights().ClearRights();
    auto* plain = Open<TFPessoaSel>();
    EXPECT_FALSE(plain->BUsuario->isVisible());
    EXPECT_FALSE(plain->BUsuarioGenot->isVisible());
}

TEST_F(PeopleTest, APersonIsIncludedAndChangedThroughTheListAndItsRegistration) {
    auto* sel = Open<TFPessoaSel>();
    ASSERT_NE(sel, nullptr);
    // The registration the list opened, its first load done.
    auto opened = [&] {
        TFPessoaCad* cad = nullptr;
        WaitFor(
            [&] {
                for (TFXFrame* child : sel->Children())
                    if ((cad = qobject_cast<TFPessoaCad*>(child)) && !cad->Closing())
                        return cad->WaitCount() == 0 && !cad->InitialLoad();
                return false;
            },
            20000);
        return cad;
    };
    // The edit gets focus and the events are processed first. The text is then selected so the
    // typed keys replace it, and it is entered as real key presses. The typed lower-case text is
    // stored upper-case (zeca becomes ZECA).
    auto type = [](QLineEdit* edit, const char* text) {
        edit->setFocus();
        QApplication::processEvents();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    };

    ASSERT_TRUE(WaitFor([&] { return sel->BInsert->isEnabled(); }, 20000));
    sel->BInsert->click();
    TFPessoaCad* cad = opened();
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->CadControl->FrameCaption, QStringLiteral("Pessoa"));
    ASSERT_TRUE(WaitFor([&] { return cad->BConfirm->isEnabled(); }, 20000));
    // The key is read once confirming is possible. The later search and the SQL checks use it.
    const std::string id = cad->DE->GetValue("id").AsString();
    ASSERT_FALSE(id.empty()) << "the key from the sequence";
    // The first confirm with an empty name is refused. The recorded dialogs are then cleared, so
    // the final empty Errors() check concerns only the later steps.
    EXPECT_FALSE(ConfirmCad(cad)) << "a name is required";
    EXPECT_EQ(Errors(), std::vector<std::string>{"Informe o valor para o campo Nome"});
    dialogs.Calls.clear();
    type(cad->ENome, "zeca");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(Column("select nome from pessoa where id=" + id), "ZECA");

    // Searching by the new id as both bounds must give exactly the one row that the change button
    // opens.
    sel->SPC->SetActivePage(sel->SPC->TSID);
    sel->SPC->ESearchId1->setText(QString::fromStdString(id));
    sel->SPC->ESearchId2->setText(QString::fromStdString(id));
    Search(sel);
    ASSERT_EQ(sel->SG->RowCount(), 1);
    sel->SG->SetItemIndex(0);
    sel->BUpdate->click();
    cad = opened();
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->CadOp(), coUpdate);
    EXPECT_EQ(FromQString(cad->ENome->text()), "ZECA");
    type(cad->ENome, "jose");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(Column("select nome from pessoa where id=" + id), "JOSE");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(PeopleTest, GroupsChosenOnTheGroupListJoinTheAccountOnce) {
    // Both group tables are emptied so that LAB (1) and CAMPO (2) are the only groups the list can
    // show.
    Exec("delete from grusuariodireito");
    Exec("delete from grusuario");
    Exec("insert into grusuario (id, nome) values (1, 'LAB'), (2, 'CAMPO')");
    // Account 1 gets a password stored through TXUserPassword::ToStore before it is opened.
    // sess->Exec returns an empty string on success.
    ASSERT_EQ(sess->Exec("update usuario set senha=:s where id=1",
                         [](TXSQL& q) { q.ParamString("s", *TXUserPassword::ToStore("X", "", 34)); }),
              "");
    UserRights().AddScreenRights("LGRUSUARIO", "PRO");
    UserRights().AddScreenRights("CAD_USUARIO", "ADM");
    // The lambda sets up the registration before it opens: a change of account 1 with the cadusua
    // flag set.
    auto* cad = Open<TFUsuarioCad>([](TFUsuarioCad& f) {
        f.SetCadOp(coUpdate);
        f.Params().ValueOf("id").SetString("1");
        f.Params().ValueOf("cadusua").SetBoolean(true);
    });
    ASSERT_TRUE(WaitFor([&] { return cad->WaitCount() == 0 && !cad->InitialLoad(); }, 20000));
    // The same two groups are chosen in two rounds. The account's grid must still hold two rows
    // after the second round, and the save must write ids 1 and 2 once each.
    for (int round = 0; round < 2; ++round) {
        cad->BGrupos->click();
        TFGrUsuarioSel* sel = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (TFXFrame* child : cad->Children())
                    if ((sel = qobject_cast<TFGrUsuarioSel*>(child)))
                        return sel->Session().Ready();
                return false;
            },
            20000));
        sel->SPC->SetActivePage(sel->SPC->TSID);
        sel->SPC->ESearchId1->setText("1");
        sel->SPC->ESearchId2->setText("2");
        Search(sel);
        ASSERT_EQ(sel->SG->RowCount(), 2);
        sel->SG->SetMarked(0, true);
        sel->SG->SetMarked(1, true);
        // Passing the marked rows back closes the list, which is why the wait is for the account
        // to have no child frames left.
        sel->SelectRows();
        ASSERT_TRUE(WaitFor([&] { return cad->Children().empty(); }, 20000));
        EXPECT_EQ(cad->GridGrupos->RowCount(), 2) << "round " << round;
    }
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(Column("select id_grusuario from usuariogrusuario where id_usuario=1 order by id_grusuario"),
              "1,2");
}

TEST_F(PeopleTest, SystemRightsAreReadOnlyAndTheTypeFillsTheCode) {
    // This is the only right that is not a system right. Its code INC is what the loop below uses
    // to tell it apart from the rest.
    Exec("insert into direito (codigo, nome, tipo, direitosistema) values ('INC', 'Incluir', 'I', 'N')");
    auto* sel = Open<TFDireitoSel>();
    // Opening the list runs a search by itself, so no button is pressed before counting rows.
    ASSERT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0 && sel->SG->RowCount() == 7; }, 20000))
        << "searched by itself: six system rights and one more";
    for (int y = 0; y < sel->SG->RowCount(); ++y) {
        sel->SG->SetItemIndex(y);
        const bool system = sel->SG->CellText(0, y) != "INC";
        EXPECT_EQ(sel->BUpdate->isEnabled(), !system) << sel->SG->CellText(0, y);
        EXPECT_EQ(sel->BDelete->isEnabled(), !system);
        EXPECT_TRUE(sel->BConsult->isEnabled());
        // Column 2 shows the type's caption rather than its letter: Lógico for the system rows and
        // Inclusão for INC.
        EXPECT_EQ(sel->SG->CellText(2, y), system ? Cp("Lógico") : Cp("Inclusão"));
    }

    auto* cad = OpenCad<TFDireitoCad>(coInsert);
    ASSERT_NE(cad, nullptr);
    // The type is chosen while the combo has focus, as it would be when the user picks it.
    cad->ETipo->setFocus(Qt::OtherFocusReason);
    WaitFor([&] { return cad->ETipo->hasFocus(); }, 5000);
    // Index 2 is type I, whose code is INC, so picking it writes INC into the code field.
    cad->ETipo->setCurrentIndex(2); // "Inclusão"
    EXPECT_EQ(FromQString(cad->ECodigo->text()), "INC");
    // Index 6 is type L, which has no code of its own, so the code typed so far stays.
    cad->ETipo->setCurrentIndex(6); // "Lógico" leaves the code
    EXPECT_EQ(FromQString(cad->ECodigo->text()), "INC");
    cad->DE->SetValue("nome", TXVariant::FromString("OUTRO"));
    // The code INC is already used by the right inserted above, so the save is refused.
    EXPECT_FALSE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("Código já existe")});
    cad->ECodigo->setFocus(Qt::OtherFocusReason);
    WaitFor([&] { return cad->ECodigo->hasFocus(); }, 5000);
    // With the code changed to LAB the save goes through. The row is stored with type L and not as
    // a system right, which gives "LN".
    cad->ECodigo->setText("LAB");
    dialogs.Calls.clear();
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(Column("select tipo || direitosistema from direito where codigo='LAB'"), "LN");

    auto* change = OpenCad<TFDireitoCad>(coUpdate, {{"codigo", "LAB"}});
    ASSERT_NE(change, nullptr);
    // The change opens on index 6, the L type stored above.
    EXPECT_EQ(change->ETipo->currentIndex(), 6);
    change->ETipo->setFocus(Qt::OtherFocusReason);
    Pump(20);
    EXPECT_FALSE(change->ETipo->hasFocus()) << "type and code are fixed after the inclusion";
    change->DE->SetValue("nome", TXVariant::FromString("LABORATORIO"));
    ASSERT_TRUE(ConfirmCad(change)) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(Column("select codigo || ' ' || nome from direito where tipo='L' and direitosistema='N'"),
              "LAB LABORATORIO");
}

TEST_F(PeopleTest, AControlThatMayNotBeEnteredIsNotChangedByTheMouseEither) {
    // The person's "Usuário" box only shows the flag the user registration sets.
    auto* person = OpenCad<TFPessoaCad>(coUpdate, {{"id", "2"}});
    ASSERT_NE(person, nullptr);
    QCheckBox* flag = nullptr;
    // The box is found by its caption with the ampersands removed.
    for (QCheckBox* box : person->findChildren<QCheckBox*>())
        if (FromQString(box->text().remove(QLatin1Char('&'))) == Cp("Usuário"))
            flag = box;
    ASSERT_NE(flag, nullptr);
    ASSERT_FALSE(flag->isChecked());
    // The click lands 6 pixels in from the left and halfway down, on the check indicator rather
    // than the label.
    QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(6, flag->height() / 2)); // on the box itself
    Pump(20);
    EXPECT_FALSE(flag->isChecked()) << "a click ticked a box the save ignores";
    // The data entry keeps BETO's stored 'N'.
    EXPECT_EQ(person->DE->GetValue("usuario").AsString(), "N");
    person->Close(0, true);

    // A right's type is fixed after its inclusion: neither a click nor the wheel picks another.
    Exec("insert into direito (codigo, nome, tipo, direitosistema) values ('CMP', 'CAMPO', 'L', 'N')");
    auto* change = OpenCad<TFDireitoCad>(coUpdate, {{"codigo", "CMP"}});
    ASSERT_NE(change, nullptr);
    const int type = change->ETipo->currentIndex();
    // A plain click on the type combo must not open its list.
    QTest::mouseClick(change->ETipo, Qt::LeftButton);
    Pump(20);
    EXPECT_FALSE(change->ETipo->view()->isVisible()) << "the list opened";
    // The popup is hidden in any case, so a list left open cannot take the wheel event.
    change->ETipo->hidePopup();
    const QPoint centre = change->ETipo->rect().center();
    // A delta of -120 is one wheel notch downward. It is sent straight to the combo, and neither
    // the index nor the stored type L may change.
    QWheelEvent wheel(centre, change->ETipo->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(change->ETipo, &wheel);
    EXPECT_EQ(change->ETipo->currentIndex(), type);
    EXPECT_EQ(change->DE->GetValue("tipo").AsString(), "L");
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
