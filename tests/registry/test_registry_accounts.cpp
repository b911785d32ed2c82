// User accounts end to end against the program's schema: an account made on the user registration logs
// in through the real login with its group's rights; the administrator gate on code, password and
// boxes, for inclusions and changes and after a failed save.

#include "foundation/UXCipher.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXGridDE.h"
#include "registry/URegistryFixture.h"
#include "screens/registry/UFAlteracaoUsuarioSenhaCad.h"
#include "screens/registry/UFUsuarioCad.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UFLogin.h"
#include "shell/UXLoginSettings.h"
#include "shell/UXUserRights.h"
#include "shell/login/UShellServer.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Adds to the registry fixture the rows every account test needs: persons 5 and 6 flagged as
// program users, crops 1 and 2, agreement 3 linked to both crops, and group 1 "LAB" with two
// rights rows. It also makes the operator an administrator by default.
class AccountsTest : public RegistryTest {
protected:
    // The base SetUp opens the connection and empties the reference tables. When it skipped or
    // failed fatally there is no usable session, so the inserts below must not run.
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The base fixture does not empty the group tables, so they are cleared here. The rights
        // rows go before the groups they point to, the same children-first order as the base
        // fixture.
        for (const char* sql : {"delete from grusuariodireito", "delete from grusuario",
                                "insert into pessoa (id, nome, usuario) values (5, 'JOAO DA SILVA', 'S')",
                                "insert into pessoa (id, nome, usuario) values (6, 'MARIA', 'S')",
                                "insert into cultura (id, nome) values (1, 'SOJA')",
                                "insert into cultura (id, nome) values (2, 'MILHO')",
                                "insert into convenio (id, nome) values (3, 'PROPRIO')",
                                "insert into conveniocultura (id_convenio, id_cultura) values (3, 1)",
                                "insert into conveniocultura (id_convenio, id_cultura) values (3, 2)",
                                "insert into grusuario (id, nome) values (1, 'LAB')"})
            Exec(sql);
        // Group 1 gets "CON" under "*" and "MEN;INC" under "LCULTURA", with the rights bound as a
        // blob. After login, the first test expects LSAFRA to have CON and LCULTURA to have INC
        // but not EXC.
        for (auto [opcao, direitos] : {std::pair{"*", "CON"}, {"LCULTURA", "MEN;INC"}})
            ASSERT_EQ(
                sess->Exec("insert into grusuariodireito (id_grusuario, opcao, direitos) values (1, :o, :d)",
                           [&](TXSQL& q) {
                               q.ParamString("o", opcao);
                               q.ParamBlob("d", TXVariant::FromString(direitos));
                           }),
                "");
        // Each test starts as an administrator. Code, password and the three boxes are enterable
        // unless a test calls Operator(false).
        Operator(true);
    }
    // The base TearDown clears rights only when the main window was opened. Clearing here also
    // drops the rights that Operator set in tests that never opened it.
    void TearDown() override {
        RegistryTest::TearDown();
        UserRights().ClearRights();
    }

    // The logged-in operator, with or without "ADM" on the user registration.
    static void Operator(bool administrator) {
        // Clearing first means Operator(false) after Operator(true) really removes "ADM" on
        // CAD_USUARIO. Both kinds of operator keep the LPESSOA rights.
        UserRights().ClearRights();
        UserRights().AddScreenRights("LPESSOA", "ADM;GCU");
        if (administrator)
            UserRights().AddScreenRights("CAD_USUARIO", "ADM");
    }

    // The person id and the "cadusua" flag are written in the setup lambda, so they are in place
    // before the frame's session opens. It then waits until the first load ended or the screen
    // began closing. The QPointer yields null if the frame was destroyed meanwhile.
    TFUsuarioCad* OpenAccount(TCadOp op, int person, bool programUser = true) {
        auto* cad = Open<TFUsuarioCad>([&](TFUsuarioCad& f) {
            f.SetCadOp(op);
            f.Params().ValueOf("id").SetString(std::to_string(person));
            f.Params().ValueOf("cadusua").SetBoolean(programUser);
        });
        QPointer<TFUsuarioCad> alive(cad);
        WaitFor(
            [&] { return !alive || alive->Closing() || (alive->WaitCount() == 0 && !alive->InitialLoad()); },
            20000);
        return alive;
    }
    // This overload takes the edit directly and waits for real focus before typing. selectAll
    // makes the typed text replace whatever the field held.
    static void Type(QLineEdit* edit, const char* text) {
        edit->setFocus(Qt::OtherFocusReason);
        WaitFor([&] { return edit->hasFocus(); }, 5000);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Builds the call data a selection screen hands back, with one appended record per pair
    // holding "id" and "nome". For example, Chosen({{1, "SOJA"}, {2, "MILHO"}}) gives two records.
    static TXCallData Chosen(std::vector<std::pair<int, const char*>> rows) {
        TXCallData data;
        for (auto [id, nome] : rows) {
            data.Append();
            data.Write("id", TXVariant::FromInt(id));
            data.Write("nome", TXVariant::FromString(nome));
        }
        return data;
    }

    // Logs in through the program's login window over a connection of its own.
    bool LoginWindow(const std::string& code, const std::string& password, TAppUser& user) {
        // The login window reads its settings from a file. A temporary folder holds that file, and
        // the folder is removed when this function returns.
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        TXLoginSettings s;
        s.IP = "127.0.0.1";
        s.Port = std::to_string(Server()->Port());
        s.UseIPSeek = false;
        s.Configurations = {{"SARVOLENTIS", ""}};
        EXPECT_TRUE(s.Save(TXLoginSettings::FilePath(folder, "SARVOLENTIS")));
        TXDBDataBaseStructure program;
        SetupAppStructure(program);
        // The login gets a connection of its own, so the fixture's logged-in connection and
        // session stay untouched.
        TShellConn loginConn;
        // "closed" counts OnClosed calls. "fatal" backs the IsFatal/SetFatal pair the login is
        // given.
        int closed = 0;
        bool fatal = false;
        TXLoginLinks links;
        links.DataClient = &loginConn.dc;
        links.AppUser = &user;
        links.Structure = &program;
        links.IsFatal = [&] { return fatal; };
        links.SetFatal = [&] { fatal = true; };
        links.OnClosed = [&](TFXLogin&) { ++closed; };
        TFLogin login(links);
        login.SettingsFolder = folder;
        login.BindEvents();
        login.show();
        // Until the login button is enabled the window cannot log in. If it stays disabled for 20
        // s, this counts as failure without typing.
        if (!WaitFor([&] { return login.LoginButton()->isEnabled(); }, 20000))
            return false;
        // Typed as a user does, Return in "Senha" logs in.
        login.UserEdit()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(login.UserEdit(), QString::fromStdString(code));
        QTest::keyClick(login.UserEdit(), Qt::Key_Return);
        QTest::keyClicks(login.PasswordEdit(), QString::fromStdString(password));
        QTest::keyClick(login.PasswordEdit(), Qt::Key_Return);
        // The wait ends either when the window closed or when it is usable again after showing an
        // error. Only the first of these, one close with a logged-in user, counts as success.
        WaitFor([&] { return closed == 1 || (login.LoginButton()->isEnabled() && !Errors().empty()); },
                20000);
        return closed == 1 && user.Logged();
    }
};

TEST_F(AccountsTest, ANewAccountLogsInWithItsGroupsRights) {
    // Person 5 is opened for inclusion as a program user, so the field-user edit is hidden.
    TFUsuarioCad* cad = OpenAccount(coInsert, 5);
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(FromQString(cad->ENome->text()), "JOAO DA SILVA");
    EXPECT_TRUE(cad->EUsuarioGenot->isHidden());
    // An administrator on an inclusion gets all four parts of the gate open.
    EXPECT_EQ(cad->Gate(), (TXUserAccountGate{true, true, true, true}));
    Type(cad->ECodigo, "joao_1");
    Type(cad->ESenha, "segredo"); // taken in upper case, as the login takes it
    EXPECT_EQ(cad->ESenha->text(), "SEGREDO");
    // Adding group 1 twice must still store a single row; the query further down expects exactly
    // "1".
    cad->AddChosen("grusuario", Chosen({{1, "LAB"}}));
    cad->AddChosen("grusuario", Chosen({{1, "LAB"}})); // already there
    cad->AddChosen("cultura", Chosen({{1, "SOJA"}, {2, "MILHO"}}));
    // Agreement 3 is added twice under each crop, yet the grid keeps one row. The grid shows only
    // the current crop's agreements, and the saved rows are expected to carry both crops, "1,2".
    for (int crop : {0, 1}) {
        cad->DECultura->SetRecordIndex(crop);
        cad->AddChosen("convenio", Chosen({{3, "PROPRIO"}}));
        cad->AddChosen("convenio", Chosen({{3, "PROPRIO"}}));
        EXPECT_EQ(cad->GridConvenio->RowCount(), 1) << "the agreements of the current crop only";
    }
    // True only when the screen closed. Otherwise the first error dialog explains why.
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().front());

    EXPECT_EQ(Column("select codigo from usuario where id=5"), "JOAO_1");
    // The stored password fits in 34 characters and decrypts with kUserPasswordKey to the
    // upper-cased text.
    const std::string stored = Column("select senha from usuario where id=5");
    EXPECT_LE(stored.size(), 34u);
    EXPECT_EQ(DecryptText(stored, kUserPasswordKey), "SEGREDO");
    EXPECT_EQ(Column("select id_grusuario from usuariogrusuario where id_usuario=5"), "1");
    EXPECT_EQ(Column("select id_cultura from usuariocultura where id_usuario=5 order by id_cultura"), "1,2");
    EXPECT_EQ(Column("select id_cultura from convenioculturausuario where id_pessoa=5 and id_convenio=3 "
                     "order by id_cultura"),
              "1,2");

    // The rights are cleared so that the checks below can pass only through what the login loads
    // from group 1.
    UserRights().ClearRights();
    TAppUser user;
    ASSERT_TRUE(LoginWindow("joao_1", "segredo", user)) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(user.Id(), 5);
    // INC comes from "MEN;INC" on LCULTURA and CON on LSAFRA from the "*" row. EXC was never
    // granted, and neither was the operator's ADM.
    EXPECT_TRUE(UserRights().HasRight("LCULTURA", "INC"));
    EXPECT_TRUE(UserRights().HasRight("LSAFRA", "CON"));
    EXPECT_FALSE(UserRights().HasRight("LCULTURA", "EXC"));
    EXPECT_FALSE(UserRights().HasRight("CAD_USUARIO", "ADM"));
}

TEST_F(AccountsTest, CodesAreIdentifiersAndBelongToOnePerson) {
    // Person 6 already owns "MARIA", so the third case must be refused with her name in the
    // message.
    Exec("insert into usuario (id, codigo, senha) values (6, 'MARIA', '')");
    struct Case {
        const char* code;
        std::string error; // Windows-1252; empty: accepted
    } cases[] = {{"1AB", Cp("usuário inválido")},
                 {"A-B", Cp("usuário inválido")},
                 {"MARIA", Cp("Código já cadastrado para ") + "MARIA"},
                 {"_A1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing the dialogs makes Errors() hold only this case's messages.
        dialogs.Calls.clear();
        TFUsuarioCad* cad = OpenAccount(coInsert, 5);
        ASSERT_NE(cad, nullptr);
        Type(cad->ESenha, "X");
        Type(cad->ECodigo, c.code);
        const bool closed = ConfirmCad(cad);
        EXPECT_EQ(closed, c.error.empty());
        EXPECT_EQ(Errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // A refused screen stays open, so it is closed by force and the next case opens a fresh
        // one.
        if (!closed)
            cad->Close(0, true);
        Pump(20);
    }
    // Only the "_A1" case closed the screen, and that is the code stored for person 5.
    EXPECT_EQ(Column("select codigo from usuario where id=5"), "_A1");
}

TEST_F(AccountsTest, APasswordThatCannotBeStoredIsRefusedOnItsField) {
    TFUsuarioCad* cad = OpenAccount(coInsert, 5);
    ASSERT_NE(cad, nullptr);
    Type(cad->ECodigo, "JOAO");
    Type(cad->ESenha, "ABCDEFGHIJKLMNOPQRST"); // checked when Confirma is pressed
    EXPECT_FALSE(ConfirmCad(cad));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Senha muito longa"});
    // The refusal happened before anything reached the table.
    EXPECT_EQ(Column("select count(*) from usuario"), "0");
}

// For each case, code, password and the three group boxes must all be enabled or all disabled.
// This is checked once after loading and again after a save that fails.
TEST_F(AccountsTest, AdministratorGate) {
    Exec("insert into usuario (id, codigo, senha) values (6, 'MARIA', '')");
    struct Case {
        const char* name;
        bool administrator;
        TCadOp op;
        int person;
        bool enterable; // code, password and the three boxes
    } cases[] = {{"administrator, inclusion", true, coInsert, 5, true},
                 {"administrator, change", true, coUpdate, 6, true},
                 {"operator, inclusion", false, coInsert, 5, false},
                 {"operator, change", false, coUpdate, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rights are set before the screen opens; the state checks run on the screen opened
        // afterwards.
        Operator(c.administrator);
        TFUsuarioCad* cad = OpenAccount(c.op, c.person);
        ASSERT_NE(cad, nullptr);
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(cad->ECodigo->isEnabled(), c.enterable);
            EXPECT_EQ(cad->ESenha->isEnabled(), c.enterable);
            for (QGroupBox* box : {cad->GGrupos, cad->GCultura, cad->GConvenio})
                EXPECT_EQ(box->isEnabled(), c.enterable) << FromQString(box->title());
            // A disabled edit must refuse focus even when it is asked for it directly.
            if (!c.enterable) {
                cad->ECodigo->setFocus(Qt::OtherFocusReason);
                Pump(20);
                EXPECT_FALSE(cad->ECodigo->hasFocus());
            }
        };
        check("loaded");
        // A crop that does not exist fails the save at the server; the screen is editable again.
        cad->AddChosen("cultura", Chosen({{99, "NENHUMA"}}));
        // A non-administrator cannot type a code, so an inclusion fails for lack of one. The other
        // cases fail at the server on crop 99.
        if (c.op == coInsert && !c.enterable) {
            EXPECT_FALSE(ConfirmCad(cad)) << "a new account needs a code";
        } else {
            // The administrator's inclusion needs a code and password to get past the field checks
            // and reach the server.
            if (c.op == coInsert) {
                Type(cad->ECodigo, "JOAO");
                Type(cad->ESenha, "X");
            }
            EXPECT_FALSE(ConfirmCad(cad));
            EXPECT_FALSE(Errors().empty());
        }
        // A failed save must leave the gate exactly as it was when loaded.
        check("after the failed save");
        cad->Close(0, true);
        Pump(20);
        // Dialogs are cleared at the end of each case, so the next case's Errors() starts empty.
        dialogs.Calls.clear();
    }
}

TEST_F(AccountsTest, AFieldUserGetsCodeAndPasswordWithoutGroups) {
    // Person 5 becomes a field user only, and the screen is opened with "cadusua" false.
    Exec("update pessoa set usuario='N', usuario_genot='S' where id=5");
    TFUsuarioCad* cad = OpenAccount(coInsert, 5, false);
    ASSERT_NE(cad, nullptr);
    // For a field user the groups and the program-user edit are hidden and the field-user edit is
    // shown. The code stays enterable.
    EXPECT_TRUE(cad->GGrupos->isHidden());
    EXPECT_TRUE(cad->EUsuario->isHidden());
    EXPECT_FALSE(cad->EUsuarioGenot->isHidden());
    EXPECT_TRUE(cad->ECodigo->isEnabled());
    Type(cad->ECodigo, "CAMPO");
    Type(cad->ESenha, "X");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(Column("select codigo from usuario where id=5"), "CAMPO");
}

TEST_F(AccountsTest, ConfirmaDuringTheCodeCheckValidatesOnceTheCheckIsAnswered) {
    TFUsuarioCad* cad = OpenAccount(coInsert, 5);
    ASSERT_NE(cad, nullptr);
    QPointer<TFUsuarioCad> alive(cad);
    Type(cad->ESenha, "X");
    Type(cad->ECodigo, "JOAO");
    // Leaving the code starts its check; "Confirma" is clicked while the check waits for the server.
    bool clickedDuringCheck = false;
    // The zero-delay timer is queued on the screen. It fires when the event loop next runs, which
    // is after the Tab below has started the code check. It records whether the screen was held
    // and then clicks Confirma.
    QTimer::singleShot(0, cad, [&] {
        clickedDuringCheck = cad->Held();
        cad->BConfirm->click();
    });
    // Tab leaves the code edit, which starts its check against the server.
    QTest::keyClick(cad->ECodigo, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000)) << "saved and closed, not jammed";
    // This proves the click really landed while the check was pending.
    EXPECT_TRUE(clickedDuringCheck);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(Column("select codigo from usuario where id=5"), "JOAO");
}

TEST_F(AccountsTest, SavingAnAccountKeepsTheUsersOwnSettings) {
    ASSERT_EQ(
        sess->Exec("insert into usuario (id, codigo, senha, favoritos, usercultura) values (6, 'MARIA', :s, "
                   ":f, null)",
                   [](TXSQL& q) {
                       // The stored form of password "X", limited to 34 characters.
                       q.ParamString("s", *TXUserPassword::ToStore("X", "", 34));
                       q.ParamBlob("f", TXVariant::FromString("LCULTURA"));
                   }),
        "");
    TFUsuarioCad* cad = OpenAccount(coUpdate, 6);
    ASSERT_NE(cad, nullptr);
    // Meanwhile the user saves favourites and a default crop from her own session.
    ASSERT_EQ(sess->Exec("update usuario set favoritos=:f, usercultura=2 where codigo='MARIA'",
                         [](TXSQL& q) { q.ParamBlob("f", TXVariant::FromString("LSAFRA")); }),
              "");
    Type(cad->ECodigo, "MARIA2");
    // Errors().back() shows the latest message if the save failed.
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(Column("select codigo from usuario where id=6"), "MARIA2");
    // The save changed only the code. The favourites and default crop written meanwhile by the
    // user's own session survive.
    EXPECT_EQ(Column("select favoritos from usuario where id=6"), "LSAFRA");
    EXPECT_EQ(Column("select usercultura from usuario where id=6"), "2");
}

// User 5 "JOAO" has the stored password "SEGREDO" and is the logged-in user, with crop, season and
// agreement set to -1. User 6 "MARIA" exists to collide with.
class PasswordChangeTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(
            sess->Exec("insert into usuario (id, codigo, senha) values (5, 'JOAO', :s)",
                       [](TXSQL& q) { q.ParamString("s", *TXUserPassword::ToStore("SEGREDO", "", 34)); }),
            "");
        Exec("insert into usuario (id, codigo, senha) values (6, 'MARIA', '')");
        LogIn(5, "JOAO", -1, -1, -1);
        // The application user also carries the plain password, alongside the stored one.
        RegistryUser().SetPassword("SEGREDO");
    }
    // As the main menu opens it: for update, with the logged-in user's id.
    TFAlteracaoUsuarioSenhaCad* OpenChange(bool update = true) {
        auto* cad = Open<TFAlteracaoUsuarioSenhaCad>([&](TFAlteracaoUsuarioSenhaCad& f) {
            // Update mode is how the menu opens this screen. Inclusion is used only to show that
            // it is refused.
            if (update)
                f.SetUpdateMode();
            else
                f.SetCadOp(coInsert);
            // The id is the logged-in user's, 5.
            f.Params().ValueOf("id").SetInteger(RegistryUser().Id());
        });
        QPointer<TFAlteracaoUsuarioSenhaCad> alive(cad);
        WaitFor(
            [&] { return !alive || alive->Closing() || (alive->WaitCount() == 0 && !alive->InitialLoad()); },
            20000);
        return alive;
    }
};

TEST_F(PasswordChangeTest, ChangingOwnCodeKeepsTheSessionOnTheRow) {
    TFAlteracaoUsuarioSenhaCad* cad = OpenChange();
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(FromQString(cad->ENome->text()), "JOAO DA SILVA");
    EXPECT_EQ(cad->ESenha->text(), "SEGREDO");
    Type(cad->ESenha, "nova");
    // Typed text is upper-cased, here "nova" to "NOVA".
    EXPECT_EQ(cad->ESenha->text(), "NOVA");
    Type(cad->ECodigo, "JOAO2");
    ASSERT_TRUE(ConfirmCad(cad)) << (Errors().empty() ? "" : Errors().front());
    // After the save, the application user follows the new code and password.
    EXPECT_EQ(RegistryUser().LoginCode(), "JOAO2");
    EXPECT_EQ(RegistryUser().Password(), "NOVA");
    // Favourites and defaults are saved by the login code.
    ASSERT_EQ(sess->Exec("update usuario set favoritos=:favoritos where codigo=:codigo",
                         [](TXSQL& q) {
                             // The update is keyed by the new login code. Reaching row 5 shows the
                             // session still matches the row.
                             q.ParamBlob("favoritos", TXVariant::FromString("LCULTURA"));
                             q.ParamString("codigo", RegistryUser().LoginCode());
                         }),
              "");
    EXPECT_EQ(Column("select favoritos from usuario where id=5"), "LCULTURA");

    TAppUser user;
    // The new code and password are typed in lower case, and the login takes them in upper case.
    ASSERT_TRUE(LoginWindow("joao2", "nova", user)) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(user.Id(), 5);
}

TEST_F(PasswordChangeTest, RefusalsKeepTheRowAsItWas) {
    struct Case {
        const char* name;
        const char* code;
        const char* password;
        std::string error; // Windows-1252
    } cases[] = {{"another user's code", "MARIA", "X", Cp("Usuário já existe")},
                 {"not an identifier", "9JOAO", "X", Cp("usuário inválido")},
                 {"no password", "JOAO", "", "Informe o valor para o campo Senha"},
                 {"a password that never fits", "JOAO", "ABCDEFGHIJKLMNOPQRST", "Senha muito longa"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Calls.clear();
        TFAlteracaoUsuarioSenhaCad* cad = OpenChange();
        ASSERT_NE(cad, nullptr);
        Type(cad->ESenha, c.password);
        // Type with an empty text only selects the field, and Backspace then deletes the
        // selection, leaving the password empty.
        if (!*c.password)
            QTest::keyClick(cad->ESenha, Qt::Key_Backspace);
        Type(cad->ECodigo, c.code);
        EXPECT_FALSE(ConfirmCad(cad));
        ASSERT_FALSE(Errors().empty());
        // The last error is the one this case is about.
        EXPECT_EQ(Errors().back(), c.error);
        cad->Close(0, true);
        Pump(20);
    }
    // No refused case changed the row or the logged-in user's code.
    EXPECT_EQ(Column("select codigo from usuario where id=5"), "JOAO");
    EXPECT_EQ(RegistryUser().LoginCode(), "JOAO");

    dialogs.Calls.clear();
    // Opened for inclusion, the screen refuses with a message and either closed or is gone.
    TFAlteracaoUsuarioSenhaCad* inclusion = OpenChange(false);
    EXPECT_TRUE(!inclusion || inclusion->Closing());
    EXPECT_EQ(Errors(), std::vector<std::string>{Cp("Tela somente de alteração")});
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
