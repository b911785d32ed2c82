// The main menu and its actions by rights, and the favourite buttons.
#include "UMainWindowTest.h"

#include "foundation/UXData.h"
#include "shell/UALMain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// Captions with accents are built through this so the literal's bytes are read as UTF-8 before
// they are compared with menu text, as in "Segurança".
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Captions of the drawn entries under a menu, visible ones only when asked.
QStringList Entries(const QList<QAction*>& actions, bool visibleOnly) {
    // Plain separators have empty text and are skipped, but a separator that carries a caption is
    // kept. Each '&' is removed so accelerator markers do not affect comparisons, e.g. "&Cultura"
    // becomes "Cultura".
    QStringList out;
    for (QAction* a : actions)
        if (!a->isSeparator() || !a->text().isEmpty())
            if (!visibleOnly || a->isVisible())
                out << a->text().remove(QLatin1Char('&'));
    return out;
}

// Returns the first action whose stripped caption matches and that owns a submenu, or nullptr when
// there is none. Leaf entries with the same caption are passed over.
QMenu* Submenu(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* a : actions)
        if (a->text().remove(QLatin1Char('&')) == caption && a->menu())
            return a->menu();
    return nullptr;
}

// A main window with a user logged in under the rights set by setup.
struct LoggedMain {
    // Rights are cleared first so that grants from an earlier test cannot leak in, and setup runs
    // before the login is shown. The login is accepted only if ShowUntilLogin produced one;
    // callers assert that login is not null.
    explicit LoggedMain(const std::function<void(TXUserRights&)>& setup) {
        UserRights().ClearRights();
        setup(UserRights());
        login = ShowUntilLogin(main, hook);
        if (login)
            login->Accept();
    }
    // The rights live outside this object, so they are cleared again on destruction to leave the
    // next test with none.
    ~LoggedMain() { UserRights().ClearRights(); }
    // Members are built in declaration order, so hook exists before main and is destroyed after
    // it.
    LoginHook hook;
    TestMain main;
    TestLogin* login = nullptr;
};

TEST(MainMenu, BarHoldsTheMenusInOrderWithTheirEntries) {
    TestMain main;
    const QList<QAction*> bar = main.menuBar()->actions();
    // With visibleOnly false, every column is listed whatever the rights are.
    EXPECT_EQ(Entries(bar, false), (QStringList{"Genotipagem", "Cadastros", U("Segurança"), "Outros"}));
    QMenu* gen = Submenu(bar, "Genotipagem");
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(Entries(gen->actions(), false), (QStringList{"Lista", "Gene a Analisar", "Modelo de Gabarito",
                                                           "Genotipagem", "Local de Plantio"}));
    EXPECT_EQ(Entries(Submenu(gen->actions(), "Lista")->actions(), false),
              (QStringList{"Grupo Lista", "Lista", "Valor"}));
    EXPECT_EQ(Entries(Submenu(gen->actions(), "Genotipagem")->actions(), false),
              (QStringList{"Genotipagem / Proj.", "Finalidade", "Tipo de Teste", "Amostra",
                           "Localizar Genotipag.", "Amostra - Controle"}));
    EXPECT_EQ(Entries(Submenu(gen->actions(), "Local de Plantio")->actions(), false),
              (QStringList{"Local de Plantio", U("Município"), U("País"), "UF"}));
    EXPECT_EQ(Entries(Submenu(bar, "Cadastros")->actions(), false),
              (QStringList{"Cultura / Safra", "Cultura", "Safra", U("Convênio"), U("Pessoa/Usuário")}));
    EXPECT_EQ(Entries(Submenu(bar, U("Segurança"))->actions(), false),
              (QStringList{"Direito", U("Grupo de Usuário"), "Troca de Senha", "Lote Laboratorio",
                           "Servidores API", "Log API - Comm"}));
    EXPECT_EQ(Entries(Submenu(bar, "Outros")->actions(), false),
              (QStringList{"Logout", U("Atualização"), "-- Maquina C --", "JSON - Tavrin - Maq C"}));

    // ALMain lookups by name ignore case, so "lpessoa" finds the same action as "LPESSOA".
    EXPECT_EQ(main.ALMain().Count(), 28);
    ASSERT_NE(main.ALMain().Find("lpessoa"), nullptr) << "names compare ignoring case";
    EXPECT_EQ(main.ALMain().Find("LPESSOA")->Caption, QStringLiteral("Pessoas"));
    EXPECT_EQ(main.ALMain().Find("LGRUSUARIO")->Caption, U("Grupo de Usuários"));
    EXPECT_EQ(main.ALMain().Find("LCULTURA")->ClassName, "TFCulturaSel");
    // Index 2 of "Outros" is the "-- Maquina C --" break. It has no action, so it carries a
    // caption but no action.
    TXMenuItem* outros = main.MM().Child("Outros");
    EXPECT_TRUE(outros->Item(2).Break);
    EXPECT_EQ(outros->Item(2).Action, nullptr);
    // Before a login, only "Outros" and its action-less break are drawn; every entry backed by an
    // action is hidden.
    EXPECT_EQ(Entries(bar, true), QStringList{"Outros"}) << "only the column caption before a login";
    EXPECT_EQ(Entries(Submenu(bar, "Outros")->actions(), true), QStringList{"-- Maquina C --"});
}

// name becomes the generated test name. visibleActions lists the expected visible action names in
// ALMain order, and visibleMenus lists the expected visible bar captions.
struct RightsCase {
    const char* name;
    std::function<void(TXUserRights&)> rights;
    std::vector<std::string> visibleActions;
    QStringList visibleMenus;
};

const std::vector<RightsCase>& RightsCases() {
    // The function-local static builds the table once, on first use, and shares it between the
    // tests and the name generator. Only the code MEN shows an entry; other codes such as INC, ALT
    // and CON leave it hidden. Screen names and codes match regardless of case ("luf", "men"). A
    // nested entry also shows the columns above it.
    static const std::vector<RightsCase> cases = {
        {"NoRights", [](TXUserRights&) {}, {}, {"Outros"}},
        {"MenOnOneScreen",
         [](TXUserRights& r) { r.AddScreenRights("LCULTURA", "INC;MEN"); },
         {"LCULTURA"},
         {"Cadastros", "Outros"}},
        {"OtherCodesHide",
         [](TXUserRights& r) { r.AddScreenRights("LCULTURA", "INC;ALT;CON"); },
         {},
         {"Outros"}},
        {"DeepEntryShowsItsParents",
         [](TXUserRights& r) { r.AddScreenRights("luf", "men"); },
         {"LUF"},
         {"Genotipagem", "Outros"}},
        {"UnbuiltScreenStaysHidden",
         [](TXUserRights& r) {
             // These three stay hidden even with MEN. LLOTELAB has no handler, and LAPPUPDATE
             // needs ShellHooks().ShowAppUpdate, which is unset here. The expected action list is
             // therefore empty.
             r.AddScreenRights("LSAFRA", "MEN");
             r.AddScreenRights("LLOTELAB", "MEN");
             r.AddScreenRights("LAPPUPDATE", "MEN");
         },
         {},
         {"Outros"}},
        {"GlobalMen",
         [](TXUserRights& r) { r.AddGlobalRights("MEN"); },
         {"LUF", "LCULTURA", "LDIREITO", "LLOGOUT"},
         {"Genotipagem", "Cadastros", U("Segurança"), "Outros"}},
        {"GrantAll",
         [](TXUserRights& r) { r.GrantAll(); },
         {"LUF", "LCULTURA", "LDIREITO", "LLOGOUT"},
         {"Genotipagem", "Cadastros", U("Segurança"), "Outros"}},
    };
    return cases;
}

// The parameter is an index into RightsCases() so that the name generator can read each case's
// name.
class MenuRights : public testing::TestWithParam<size_t> {};

TEST_P(MenuRights, ActionsAndEntriesFollowMenAndRegisteredScreens) {
    const RightsCase& c = RightsCases()[GetParam()];
    // The expected lists assume that exactly these three selection classes are registered for the
    // duration of this test.
    FrameClassScope classes;
    classes.Add("TFCulturaSel", fkSel).Add("TFUFSel", fkSel).Add("TFDireitoSel", fkSel);
    LoggedMain m(c.rights);
    ASSERT_NE(m.login, nullptr);
    // Names are collected in list order, so the comparison checks order as well as membership.
    std::vector<std::string> visible;
    for (int i = 0; i < m.main.ALMain().Count(); ++i)
        if (m.main.ALMain().Action(i).Visible)
            visible.push_back(m.main.ALMain().Action(i).Name);
    EXPECT_EQ(visible, c.visibleActions);
    const QList<QAction*> bar = m.main.menuBar()->actions();
    EXPECT_EQ(Entries(bar, true), c.visibleMenus);

    // Every drawn copy of an entry follows its action: menu bar and favourites popup alike.
    for (int i = 0; i < m.main.ALMain().Count(); ++i) {
        const TXAction& a = m.main.ALMain().Action(i);
        // The lambda is held in a std::function so that it can call itself and walk the whole MM
        // tree at any depth.
        std::function<void(TXMenuItem&)> check = [&](TXMenuItem& item) {
            for (int k = 0; k < item.Count(); ++k) {
                TXMenuItem& child = item.Item(k);
                if (child.Action == &a) {
                    // Each item bound to an action has two drawn views, its menu bar entry and its
                    // favourites popup copy. ASSERT only returns from this lambda, so after a
                    // failure the remaining children of this item are not checked.
                    ASSERT_EQ(child.Views().size(), 2u) << a.Name;
                    for (const auto& view : child.Views())
                        EXPECT_EQ(view->isVisible(), a.Visible) << a.Name;
                }
                check(child);
            }
        };
        check(m.main.MM());
    }
}

// The range is half-open and covers the seven table entries. It must change whenever RightsCases()
// grows or shrinks.
INSTANTIATE_TEST_SUITE_P(Cases, MenuRights, testing::Range<size_t>(0, 7),
                         [](const testing::TestParamInfo<size_t>& i) {
                             return std::string(RightsCases()[i.param].name);
                         });

TEST(MainMenu, ChoosingAnEntryOpensItsScreenAndLogoutReturnsToTheLogin) {
    FrameClassScope classes;
    classes.Add("TFCulturaSel", fkSel);
    LoggedMain m([](TXUserRights& r) { r.AddGlobalRights("MEN"); });
    ASSERT_NE(m.login, nullptr);
    QMenu* cad = Submenu(m.main.menuBar()->actions(), "Cadastros");
    // The comparison is exact, so "Cultura / Safra" is not triggered, only "Cultura".
    for (QAction* a : cad->actions())
        if (a->text().remove(QLatin1Char('&')) == "Cultura")
            a->trigger();
    ASSERT_EQ(m.main.FrameCount(), 1);
    EXPECT_EQ(m.main.PCMain()->currentWidget(), m.main.Frame(0)->Container())
        << "a selection screen opens in a tab";

    QMenu* outros = Submenu(m.main.menuBar()->actions(), "Outros");
    for (QAction* a : outros->actions())
        if (a->text().remove(QLatin1Char('&')) == "Logout")
            a->trigger();
    // Logout closes every open frame and logs the user out. The hook then records a second login
    // shown.
    EXPECT_EQ(m.main.FrameCount(), 0);
    EXPECT_FALSE(m.main.User()->Logged());
    EXPECT_TRUE(WaitFor([&] { return m.hook.Logins.size() == 2; }));
    // After logout, every entry in the column is hidden again, as it was before the first login.
    EXPECT_EQ(Entries(Submenu(m.main.menuBar()->actions(), "Cadastros")->actions(), true), QStringList{})
        << "nothing to choose while logged out";
}

TEST(MainMenu, EveryRightForTheFirstLoginUntilTheRightsAreLoadedAgain) {
    TXUserRights rights;
    rights.AddScreenRights("LCULTURA", "CON");
    // GrantAll answers true for any screen and code and, as checked below, drops the per-screen
    // list added just before it.
    rights.GrantAll();
    for (const char* code : {"MEN", "ADM", "INC", "GCU"})
        EXPECT_TRUE(rights.HasRight("QUALQUER", code)) << code;
    EXPECT_EQ(rights.ScreenCodes("LCULTURA"), nullptr) << "granting all starts from empty lists";
    // ClearRights also resets the grant-all state, so no right remains.
    rights.ClearRights();
    EXPECT_FALSE(rights.AllGranted());
    EXPECT_FALSE(rights.HasRight("QUALQUER", "MEN"));
}

TEST(MainMenu, UpdateActionNeedsTheUpdateWindow) {
    int shown = 0;
    // ShellHooks() is shared across tests. The inner block destroys the window before the hook is
    // reset below, so the handler is cleared for later tests.
    ShellHooks().ShowAppUpdate = [&shown](TFXMain&) { ++shown; };
    {
        LoggedMain m([](TXUserRights& r) { r.GrantAll(); });
        ASSERT_NE(m.login, nullptr);
        TXAction* update = m.main.ALMain().Find("LAPPUPDATE");
        EXPECT_TRUE(update->Visible);
        update->Execute();
        EXPECT_EQ(shown, 1);
        // Even GrantAll leaves LLOTELAB hidden.
        EXPECT_FALSE(m.main.ALMain().Find("LLOTELAB")->Visible) << "no handler: never shown";
    }
    ShellHooks().ShowAppUpdate = nullptr;
}

// ---- favourites: the model ------------------------------------------------------------------------

struct EditCase {
    const char* name;
    // Buttons are numbered from 1, and before[n - 1] describes button n.
    std::string before; // one letter per button, '.' empty
    char op;            // 'V' Vazio, 'I' Inserir, 'E' Excluir
    // target is the 1-based button number the operation applies to.
    int target;
    std::string after;
};

// Insert at 2 on ABCDE empties button 2 and moves B, C and D to buttons 3 to 5, dropping E, which
// gives A.BCD. Delete at 2 moves C, D and E up and empties the last button, giving ACDE.. Gaps
// move like bound buttons. Target 6 lies past five buttons and changes nothing.
const EditCase kEditCases[] = {
    {"EmptyOne", "ABCDE", 'V', 2, "A.CDE"},
    {"InsertShiftsDownAndDropsTheLast", "ABCDE", 'I', 2, "A.BCD"},
    {"InsertOnTheFirst", "ABCDE", 'I', 1, ".ABCD"},
    {"InsertOnTheLastEmptiesIt", "ABCDE", 'I', 5, "ABCD."},
    {"DeleteShiftsUp", "ABCDE", 'E', 2, "ACDE."},
    {"DeleteOnTheLastEmptiesIt", "ABCDE", 'E', 5, "ABCD."},
    {"DeleteOverGaps", "A.C.E", 'E', 1, ".C.E."},
    {"OutOfRangeDoesNothing", "ABCDE", 'I', 6, "ABCDE"},
};

class FavoriteEdits : public testing::TestWithParam<EditCase> {};

TEST_P(FavoriteEdits, MoveTheButtons) {
    const EditCase& c = GetParam();
    TXActionList actions;
    // Each action is named and captioned with one letter, so Name[0] reads the letter back below.
    for (char l : std::string("ABCDE"))
        actions.Add(std::string(1, l), QString(QChar(l)));
    TXFavorites f(5);
    for (int n = 1; n <= 5; ++n)
        if (c.before[n - 1] != '.')
            f.Bind(n, actions.Find(std::string(1, c.before[n - 1])));
    if (c.op == 'V')
        f.Empty(c.target);
    else if (c.op == 'I')
        f.Insert(c.target);
    else
        f.Delete(c.target);
    std::string after;
    for (int n = 1; n <= 5; ++n)
        after += f.At(n) ? f.At(n)->Name[0] : '.';
    EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, FavoriteEdits, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// Builds raw bytes from ints. Zero bytes stay inside the std::string rather than ending it.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(FavoritesStorage, PacksEveryButtonAndLoadsBackWhatStillExists) {
    TXActionList actions;
    TXAction& cultura = actions.Add("LCULTURA", "Cultura");
    TXAction& uf = actions.Add("LUF", "UF");
    TXAction& hidden = actions.Add("LSAFRA", "Safra");
    hidden.Visible = false;
    TXFavorites f(3);
    f.Bind(1, &cultura);
    f.Bind(3, &uf);
    const std::string packed = f.Pack();
    // Every button is written in order, bound or not, so the empty second button still has an
    // entry between the other two.
    EXPECT_EQ(packed, Bytes({1, 0, 0, 0, 1, 8, 0, 0, 0}) + "LCULTURA" + Bytes({2, 0, 0, 0, 0}) +
                          Bytes({3, 0, 0, 0, 1, 3, 0, 0, 0}) + "LUF");

    // Only visible actions resolve, so Load skips entries whose action is hidden as well as names
    // that are not found.
    auto find = [&](std::string_view name) -> TXAction* {
        TXAction* a = actions.Find(name);
        return a && a->Visible ? a : nullptr;
    };
    TXFavorites back(3);
    EXPECT_TRUE(back.Load(packed, find));
    EXPECT_EQ(back.At(1), &cultura);
    EXPECT_EQ(back.At(2), nullptr);
    EXPECT_EQ(back.At(3), &uf);
    // Packing what was loaded reproduces the same bytes.
    EXPECT_EQ(back.Pack(), packed);

    // Entries of removed actions, hidden actions and buttons beyond the last are skipped; the rest load.
    TXData d;
    // The stream is built by hand with the same per-entry field sequence, so that unusual numbers
    // and names can be fed in. "luf" resolves to LUF because Find ignores case. 9 and -1 fall
    // outside buttons 1 to 3. LREMOVIDA does not exist, and LSAFRA is hidden. Load still reports
    // success.
    Init(d);
    for (auto [n, name] : std::vector<std::pair<int, std::string>>{
             {1, "LREMOVIDA"}, {2, "luf"}, {9, "LCULTURA"}, {3, "LSAFRA"}, {-1, "LCULTURA"}}) {
        PutI(d, n);
        PutB(d, 1);
        PutS(d, name);
    }
    Finish(d);
    TXFavorites odd(3);
    EXPECT_TRUE(odd.Load(d.Data, find));
    EXPECT_EQ(odd.At(1), nullptr);
    EXPECT_EQ(odd.At(2), &uf);
    EXPECT_EQ(odd.At(3), nullptr);

    TXFavorites damaged(3);
    // Dropping two bytes cuts the last name short. Load reports false, but entries read before the
    // cut remain bound.
    EXPECT_FALSE(damaged.Load(packed.substr(0, packed.size() - 2), find)) << "a cut last entry";
    EXPECT_EQ(damaged.At(1), &cultura) << "the entries before the damage still load";
    // Empty input counts as a successful load.
    EXPECT_TRUE(damaged.Load("", find));
}

// ---- favourites: the panel ------------------------------------------------------------------------

QAction* PopupEntry(QMenu* popup, const QString& caption) {
    for (QAction* a : popup->actions())
        if (a->text().remove(QLatin1Char('&')) == caption)
            return a;
    return nullptr;
}

TEST(FavoritesPanel, ButtonsLoadFromTheUserAndThePopupEditsThem) {
    FrameClassScope classes;
    classes.Add("TFCulturaSel", fkSel).Add("TFUFSel", fkSel);
    // Error dialogs are recorded in dialogs instead of being shown, so their texts can be checked.
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    LoginHook hook;
    TestMain main;
    TestLogin* login = ShowUntilLogin(main, hook);
    ASSERT_NE(login, nullptr);
    // Rights are granted after the window is shown but before the login is accepted.
    UserRights().AddScreenRights("LCULTURA", "MEN");
    UserRights().AddScreenRights("LUF", "MEN");
    UserRights().AddScreenRights("LLOGOUT", "MEN");
    {
        // Pack stores only names, so these local actions can go out of scope once the favourites
        // are handed to the user. Button 5 names LSAFRA, which is not visible.
        TXFavorites stored(TFMain::kFavoriteCount);
        TXAction culturaNamed;
        culturaNamed.Name = "LCULTURA";
        TXAction safraNamed; // not registered: hidden
        safraNamed.Name = "LSAFRA";
        stored.Bind(2, &culturaNamed);
        stored.Bind(5, &safraNamed);
        main.User()->SetFavorites(stored.Pack());
    }
    // Buttons are numbered 1 to 52, and 53 has no button.
    ASSERT_NE(main.FavoriteButton(52), nullptr);
    EXPECT_EQ(main.FavoriteButton(53), nullptr);
    EXPECT_EQ(main.FavoriteButton(1)->objectName(), QStringLiteral("F01"));
    EXPECT_EQ(main.FavoriteButton(1)->size(), QSize(102, 22));
    login->Accept();
    // Without a connection, accepting the login reports exactly this one error. The error is then
    // cleared so that later counts start from zero.
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{"TXDataClient error: Connection not active"})
        << "not connected: the favourites session cannot open";
    dialogs.Clear();
    EXPECT_EQ(main.FavoriteButton(2)->text(), QStringLiteral("Cultura"));
    EXPECT_EQ(main.FavoriteButton(5)->text(), QString()) << "an action the user may not see is skipped";

    // Clicking a bound button executes its action, which opens the Cultura selection screen as a
    // frame.
    main.FavoriteButton(2)->click();
    ASSERT_EQ(main.FrameCount(), 1) << "the button runs its action";
    EXPECT_EQ(main.Frame(0)->FrameCaption(), QStringLiteral("TFCulturaSel"));

    QMenu* popup = main.PMFavoritos();
    // The popup starts with the three edit commands, followed by a copy of the main menu.
    EXPECT_EQ(Entries(popup->actions(), false).mid(0, 3), (QStringList{"Vazio", "Inserir", "Excluir"}));
    // The copied menu: choosing "UF" under Genotipagem > Local de Plantio binds it to the target.
    main.SetPopupTarget(4);
    // The last entry under "Local de Plantio" is "UF", as the bar test shows.
    Submenu(Submenu(popup->actions(), "Genotipagem")->actions(), "Local de Plantio")
        ->actions()
        .last()
        ->trigger();
    EXPECT_EQ(main.FavoriteButton(4)->text(), QStringLiteral("UF"));
    // Each favourites edit tries to store the result and fails with this message, because no
    // session is open.
    const std::string notReady = Cp("Favoritos não pode ser gravado, sessão não está pronta");
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{notReady}) << "no session to store them";

    // Before this step, 2 is Cultura, 4 is UF and 5 is empty. Inserting at 3 empties button 3 and
    // moves UF from 4 to 5.
    main.SetPopupTarget(3);
    PopupEntry(popup, "Inserir")->trigger();
    EXPECT_EQ(main.FavoriteButton(2)->text(), QStringLiteral("Cultura"));
    EXPECT_EQ(main.FavoriteButton(3)->text(), QString());
    EXPECT_EQ(main.FavoriteButton(5)->text(), QStringLiteral("UF"));
    // Deleting button 1, which is empty, moves every later button up one, so Cultura goes to 1 and
    // UF to 4.
    main.SetPopupTarget(1);
    PopupEntry(popup, "Excluir")->trigger();
    EXPECT_EQ(main.FavoriteButton(1)->text(), QStringLiteral("Cultura"));
    EXPECT_EQ(main.FavoriteButton(4)->text(), QStringLiteral("UF"));
    main.SetPopupTarget(1);
    PopupEntry(popup, "Vazio")->trigger();
    EXPECT_EQ(main.FavoriteButton(1)->text(), QString());
    // Four edits so far (UF bind, Inserir, Excluir, Vazio) each produced one storage error.
    EXPECT_EQ(dialogs.Texts(mtError).size(), 4u);
    // The edits live only in the window's favourites; the user's stored copy keeps what was set
    // before the login.
    EXPECT_NE(main.Favorites().Pack(), main.User()->Favorites()) << "nothing stored without the session";
    // This test has no LoggedMain, so it clears the shared rights itself.
    UserRights().ClearRights();
}

} // namespace
