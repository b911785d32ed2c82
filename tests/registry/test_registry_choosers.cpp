// The crop/season/agreement choosers, the panels and the defaults screen against a real data server:
// which values the choosers choose, the reload chain on a crop change with late replies dropped, the
// panels' lookups, and the defaults screen storing the user's values or putting them back on failure.
#include "URegistryFixture.h"

#include "frames/UXLookUpComboBox.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "screens/registry/UFCulturaSafraConvenioPanel.h"
#include "screens/registry/UFDefaultsSelect.h"
#include "screens/registry/URegistryScreens.h"
#include "shell/UXFrameClasses.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture for the chooser, panel and defaults tests: three crops, four seasons, two agreements and
// two users, logged in as user 7 with crop 1, season 11 and agreement 21 as current values, so
// every chooser starts from a known choice.
class ChooserTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Returns before any insert when the base setup skipped the test or failed fatally, so
        // nothing runs against a session the base did not prepare.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Ana (7) has SOJA and MILHO; TRIGO is not hers. Her agreements: PROPRIO for SOJA, PARCEIRO
        // for MILHO.
        Exec("insert into cultura (id, nome) values (1, 'SOJA'), (2, 'MILHO'), (3, 'TRIGO')");
        // Codes carry a trailing space and the expectations here compare the padded text; season
        // 13 is closed and season 14 is the only MILHO one, so a change to MILHO leaves a
        // one-entry season list.
        Exec("insert into safra (id, codigo, aberta, id_cultura) values (11, '2023/24 ', 'S', 1), "
             "(12, '2024/25 ', 'S', 1), (13, '2022/23 ', 'N', 1), (14, '2024/25 ', 'S', 2)");
        Exec("insert into convenio (id, nome) values (21, 'PROPRIO'), (22, 'PARCEIRO')");
        // Agreement 22 is linked to both SOJA and MILHO here, yet Ana's SOJA list holds only
        // PROPRIO, because the per-person grants below decide what each user sees.
        Exec("insert into conveniocultura (id_convenio, id_cultura) values (21, 1), (22, 1), (22, 2)");
        Exec("insert into pessoa (id, nome, usuario) values (7, 'Ana', 'S'), (8, 'Rui', 'S')");
        Exec("insert into usuario (id, codigo, usercultura, usersafra, userconvenio) "
             "values (7, 'ANA', 1, 11, 21), (8, 'RUI', 1, 11, 22)");
        // TRIGO is granted only to Rui, so for Ana it is a crop that exists but is not hers, which
        // the cases of a crop no longer granted rely on.
        Exec("insert into usuariocultura (id_cultura, id_usuario) values (1, 7), (2, 7), (3, 8)");
        Exec("insert into convenioculturausuario (id_convenio, id_cultura, id_pessoa) values "
             "(21, 1, 7), (22, 2, 7), (22, 1, 8)");
        // LogIn takes ids only; the names are set next so the panel can show the user's own values
        // without a lookup.
        LogIn(7, "ANA", 1, 11, 21);
        RegistryUser().SetCultureName("SOJA");
        RegistryUser().SetSeasonCode("2023/24 ");
        RegistryUser().SetAgreementName("PROPRIO");
    }

    // Every list arrived and no select is on its way.
    static bool Settled(TFCulturaSafraConvenioCombo& c) {
        // The received flags alone do not show that no select is still on its way, so the
        // session's pending count is checked as well.
        return c.ECultura()->ListReceived() && c.ESafra()->ListReceived() && c.EConvenio()->ListReceived() &&
               c.Session().PendingSelects() == 0;
    }
    // -1 on any level means no initial value, and the chooser then falls back to the user's
    // current one; seasonNull adds the season drop-down's null entry, which is what makes season 0
    // show "Todas".
    TFCulturaSafraConvenioCombo* Chooser(int crop = -1, int season = -1, int agreement = -1,
                                         bool seasonNull = false) {
        auto* c = Open<TFCulturaSafraConvenioCombo>([&](TFCulturaSafraConvenioCombo& f) {
            f.InitialCropId = crop;
            f.InitialSeasonId = season;
            f.InitialAgreementId = agreement;
            f.ESafra()->SetDropDownNull(seasonNull);
        });
        // A generous limit for the three lists' replies; the pump lets events queued by the last
        // reply run before the caller reads the choice.
        EXPECT_TRUE(WaitFor([&] { return Settled(*c); }, 20000));
        Pump(20);
        return c;
    }
    // Joined with "|" in list order, so the expectations check the order as well as the content,
    // e.g. seasons newest code first.
    static std::string Names(const TXLookUpComboBox& box) {
        std::string out;
        for (const auto& item : box.Items())
            out += (out.empty() ? "" : "|") + item.Name;
        return out;
    }
    // Maps an empty or null id to "-", so a chooser with crop 1, no season and agreement 21 reads
    // "1/-/21".
    static std::string IdText(const TXVariant& v) { return v.IsEmptyOrNull() ? "-" : v.AsString(); }
};

TEST_F(ChooserTest, ChoiceFollowsTheInitialValuesAndTheUsersCurrentOnes) {
    struct TCase {
        const char* name;
        int userCrop, crop, season, agreement;
        bool seasonNull;
        const char* chosen; // crop/season/agreement, "-" for none
        const char* seasonText;
    };
    // Traced: with no initial values and user crop 1 the choice is 1/11/21; with user crop 3, not
    // Ana's, nothing is chosen at any level; with initial crop 2 the user's season 11 and
    // agreement 21 are not in MILHO's lists, so only the crop is chosen; initial agreement 22
    // under crop 1 is not in Ana's SOJA list, so the agreement is empty while season 11 stays.
    const TCase cases[] = {
        {"the user's current values", 1, -1, -1, -1, false, "1/11/21", "2023/24 "},
        {"a stored crop no longer granted", 3, -1, -1, -1, false, "-/-/-", ""},
        {"a granted initial crop: the user's season and agreement are not in its lists", 1, 2, -1, -1, false,
         "2/-/-", ""},
        {"an initial crop and one of its agreements", 1, 2, 14, 22, false, "2/14/22", "2024/25 "},
        {"initial season and agreement", 1, -1, 12, 21, false, "1/12/21", "2024/25 "},
        {"season 0 with the null entry: Todas", 1, -1, 0, -1, true, "1/-/21", "Todas"},
        {"season 0 without the null entry: nothing", 1, -1, 0, -1, false, "1/-/21", ""},
        {"an initial agreement of another crop chooses nothing", 1, -1, -1, 22, false, "1/11/-", "2023/24 "},
        {"an ungranted initial crop chooses nothing", 1, 3, -1, -1, false, "-/-/-", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the crop changes between cases; season 11 and agreement 21 stay as the user's
        // current values, so each case tests the fallback against a different crop.
        RegistryUser().SetCultureId(c.userCrop);
        auto* chooser = Chooser(c.crop, c.season, c.agreement, c.seasonNull);
        EXPECT_EQ(IdText(chooser->SelectedCropId()) + "/" + IdText(chooser->SelectedSeasonId()) + "/" +
                      IdText(chooser->SelectedAgreementId()),
                  c.chosen);
        EXPECT_EQ(chooser->ESafra()->GetText(), c.seasonText);
        // Even when the null entry shows "Todas", a null season has no code.
        if (chooser->SelectedSeasonId().IsEmptyOrNull()) {
            EXPECT_EQ(chooser->SelectedSeasonCode(), "") << "no code for the null entry";
        }
        // Each case's chooser is closed so the next case opens its own.
        chooser->Close(0, true);
    }
    // Errors collects every error box of the loop, so one check covers all cases.
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ChooserTest, CheckChoiceNamesTheFirstEmptyLevel) {
    auto* chooser = Chooser();
    // The start must be a complete choice, so each case's clearing alone decides the outcome.
    ASSERT_EQ(IdText(chooser->SelectedAgreementId()), "21");
    struct TCase {
        bool crop, season, agreement;
        const char* message; // UTF-8; "" accepted
    };
    // Levels are checked top-down: with crop and agreement set but no season, the message names
    // the season, not the agreement.
    const TCase cases[] = {{false, false, false, "Selecione a cultura"},
                           {true, false, true, "Selecione a safra"},
                           {true, true, false, "Selecione o convênio"},
                           {true, true, true, ""}};
    for (const TCase& c : cases) {
        // Cleared so Errors holds this case's message only.
        dialogs.Calls.clear();
        // Clearing a level here chooses nothing without reloading the lists.
        chooser->ECultura()->SetValue(c.crop ? TXVariant::FromInt(1) : TXVariant::Null());
        chooser->ESafra()->SetValue(c.season ? TXVariant::FromInt(11) : TXVariant::Null());
        chooser->EConvenio()->SetValue(c.agreement ? TXVariant::FromInt(21) : TXVariant::Null());
        const bool ok = chooser->CheckChoice();
        EXPECT_EQ(ok, std::string(c.message).empty()) << c.message;
        EXPECT_EQ(Errors(), ok ? std::vector<std::string>{} : std::vector<std::string>{Cp(c.message)});
        // Setting the crop back after a case that cleared it can change the lists, so the next
        // case waits for them to settle before setting values.
        ASSERT_TRUE(WaitFor([&] { return Settled(*chooser); }, 20000));
    }
}

TEST_F(ChooserTest, ACropChangeReloadsSeasonsThenAgreementsAndLateRepliesAreDropped) {
    auto* chooser = Chooser();
    // Only Ana's granted crops, ordered by name; TRIGO is absent.
    EXPECT_EQ(Names(*chooser->ECultura()), "MILHO|SOJA");
    EXPECT_EQ(Names(*chooser->ESafra()), "2024/25 |2023/24 |2022/23 ") << "newest code first";
    // PARCEIRO is linked to SOJA but not granted to Ana for it.
    EXPECT_EQ(Names(*chooser->EConvenio()), "PROPRIO");

    int cropEvents = 0, seasonLists = 0;
    // The signal is declared on TFCulturaCombo, the chooser's base, and is counted apart from the
    // season list loads.
    QObject::connect(chooser, &TFCulturaCombo::CropChanged, [&] { ++cropEvents; });
    QObject::connect(chooser->ESafra(), &TXLookUpComboBox::ListLoaded, [&] { ++seasonLists; });
    chooser->ECultura()->SetValue(TXVariant::FromInt(2));
    ASSERT_TRUE(WaitFor([&] { return Settled(*chooser); }, 20000));
    // One change of crop fires the event once, even though it reloads two lists.
    EXPECT_EQ(cropEvents, 1);
    EXPECT_EQ(Names(*chooser->ESafra()), "2024/25 ");
    EXPECT_EQ(IdText(chooser->SelectedSeasonId()), "-") << "the user's season is not MILHO's";
    // The agreement list is reloaded for MILHO after its seasons, giving Ana's one MILHO
    // agreement.
    EXPECT_EQ(Names(*chooser->EConvenio()), "PARCEIRO");

    // MILHO -> SOJA -> MILHO -> SOJA before any reply: only the last crop's lists are ever shown.
    seasonLists = 0;
    // With the chooser on MILHO, setting SOJA, MILHO, SOJA in a row queues three crop changes
    // before any reply arrives.
    for (int crop : {1, 2, 1})
        chooser->ECultura()->SetValue(TXVariant::FromInt(crop));
    ASSERT_TRUE(WaitFor([&] { return Settled(*chooser); }, 20000));
    Pump(50);
    // Counted from the reset above: a single season list loaded means the replies for MILHO and
    // the first SOJA were dropped, not shown and then replaced.
    EXPECT_EQ(seasonLists, 1) << "the replies for the earlier crops never reached the list";
    EXPECT_EQ(Names(*chooser->ESafra()), "2024/25 |2023/24 |2022/23 ");
    // Season 11 is the user's and is back in SOJA's list, so it is chosen once that list arrives.
    EXPECT_EQ(IdText(chooser->SelectedSeasonId()), "11") << "the user's season is chosen again";
    EXPECT_EQ(Names(*chooser->EConvenio()), "PROPRIO");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ---- panels ------------------------------------------------------------------------------------------

TEST_F(ChooserTest, PanelsShowTheUsersValuesWithoutAQueryAndLookUpOthers) {
    // Opened with no ids, the panel shows the user's names set in the fixture.
    auto* panel = Open<TFCulturaSafraConvenioPanel>();
    EXPECT_EQ(panel->CropNameText(), "SOJA");
    EXPECT_EQ(panel->SeasonCodeText(), "2023/24 ");
    EXPECT_EQ(panel->AgreementNameText(), "PROPRIO");
    // Idle when none of the three lookup statements is held by the session and no level has a
    // lookup pending.
    auto idle = [&] {
        return !panel->Session().FindSQL("culturanome") && !panel->Session().FindSQL("safracodigo") &&
               !panel->Session().FindSQL("convenionome") && !panel->LookupPending(0) &&
               !panel->LookupPending(1) && !panel->LookupPending(2);
    };
    EXPECT_TRUE(idle()) << "no statement for the user's own values";

    // Crop 2 is not the user's, so its name needs a statement.
    panel->ShowCrop(2);
    EXPECT_EQ(panel->CropNameText(), "") << "empty until the reply";
    ASSERT_TRUE(WaitFor(idle, 20000));
    EXPECT_EQ(panel->CropNameText(), "MILHO");

    // Another crop, then a third before the first reply: the third's name.
    panel->ShowCrop(1);
    panel->ShowCrop(3);
    panel->ShowCrop(2);
    ASSERT_TRUE(WaitFor(idle, 20000));
    EXPECT_EQ(panel->CropNameText(), "MILHO");
    // Both crops are looked up this time; the pump gives a late reply for crop 3 time to land, and
    // it must not replace MILHO.
    panel->ShowCrop(3);
    panel->ShowCrop(2);
    ASSERT_TRUE(WaitFor(idle, 20000));
    Pump(30);
    EXPECT_EQ(panel->CropNameText(), "MILHO");

    // A lookup in flight, then the user's own crop: the late reply does not overwrite it.
    panel->ShowCrop(3);
    // Makes sure a lookup is really in flight before the switch, otherwise the case would prove
    // nothing.
    ASSERT_NE(panel->Session().FindSQL("culturanome"), nullptr);
    panel->ShowCrop(1);
    EXPECT_EQ(panel->CropNameText(), "SOJA");
    ASSERT_TRUE(WaitFor(idle, 20000));
    Pump(30);
    EXPECT_EQ(panel->CropNameText(), "SOJA");

    // Season and agreement levels, and ids that name nothing.
    panel->ShowSeason(14);
    panel->ShowAgreement(22);
    ASSERT_TRUE(WaitFor(idle, 20000));
    EXPECT_EQ(panel->SeasonCodeText(), "2024/25 ");
    EXPECT_EQ(panel->AgreementNameText(), "PARCEIRO");
    // 999 names no crop and season 0 no season, so both end empty; the agreement level is left as
    // it was.
    panel->ShowCrop(999);
    panel->ShowSeason(0);
    ASSERT_TRUE(WaitFor(idle, 20000));
    Pump(30);
    EXPECT_EQ(panel->CropNameText(), "");
    EXPECT_EQ(panel->SeasonCodeText(), "");
    EXPECT_EQ(panel->AgreementNameText(), "PARCEIRO");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ---- the defaults screen -----------------------------------------------------------------------------

class DefaultsTest : public ChooserTest {
protected:
    // Creates the screen through its registered frame class, as the application would, keeps it in
    // the fixture's frames, and waits until its own waits are over and its chooser has settled.
    TFDefaultsSelect* OpenDefaults() {
        RegisterRegistryScreens();
        const TXFrameClass* cls = FindFrameClass("TFDefaultsSelect");
        EXPECT_NE(cls, nullptr);
        if (!cls)
            return nullptr;
        auto* screen = dynamic_cast<TFDefaultsSelect*>(cls->Create(Place()));
        EXPECT_NE(screen, nullptr);
        frames.emplace_back(screen);
        EXPECT_TRUE(WaitFor([&] { return screen->WaitCount() == 0 && Settled(*screen->Chooser()); }, 20000));
        Pump(20);
        return screen;
    }
    // The row as stored, e.g. "1/11/21" for the fixture's values.
    std::string Stored() {
        return Column("select usercultura || '/' || usersafra || '/' || userconvenio "
                      "from usuario where codigo='ANA'");
    }
    // The in-memory user, id and name per level, e.g. "1 SOJA/11 2023/24 /21 PROPRIO"; the season
    // code keeps its trailing space.
    static std::string UserValues() {
        const TAppUser& u = RegistryUser();
        return std::to_string(u.CultureId()) + " " + u.CultureName() + "/" + std::to_string(u.SeasonId()) +
               " " + u.SeasonCode() + "/" + std::to_string(u.AgreementId()) + " " + u.AgreementName();
    }
    // The crop is set first and its reload awaited, because the season and agreement ids are only
    // in the lists once the new crop's lists arrived.
    void Choose(TFDefaultsSelect& s, int crop, int season, int agreement) {
        s.Chooser()->ECultura()->SetValue(TXVariant::FromInt(crop));
        ASSERT_TRUE(WaitFor([&] { return Settled(*s.Chooser()); }, 20000));
        s.Chooser()->ESafra()->SetValue(TXVariant::FromInt(season));
        s.Chooser()->EConvenio()->SetValue(TXVariant::FromInt(agreement));
    }
};

TEST_F(DefaultsTest, ConfirmStoresTheChoiceAndClosesOnceCommitted) {
    int changes = 0;
    // Counts every change of the in-memory user.
    RegistryUser().OnChange = [&] { ++changes; };
    auto* screen = OpenDefaults();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->windowTitle(), "Selecione");
    EXPECT_EQ(Stored(), "1/11/21");
    Choose(*screen, 2, 14, 22);
    // The screen may be destroyed once it closes, so it is watched through a QPointer.
    QPointer<TFDefaultsSelect> alive(screen);
    screen->ConfirmButton()->click();
    // Read right after the click, before any reply.
    EXPECT_TRUE(screen->Storing());
    EXPECT_GT(screen->WaitCount(), 0) << "no second click while the updates run";
    EXPECT_EQ(UserValues(), "2 MILHO/14 2024/25 /22 PARCEIRO") << "shown at once";
    EXPECT_GE(changes, 3) << "the status bar hears of it";
    // Either the screen was destroyed or it is closing.
    ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000));
    // A screen already destroyed counts as closed with 1, the value of a confirmation.
    EXPECT_EQ(alive ? alive->CloseValue() : 1, 1);
    EXPECT_EQ(Stored(), "2/14/22");
    EXPECT_EQ(Column("select usercultura from usuario where codigo='RUI'"), "1") << "only the user's row";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The handler captures a local counter, so it is removed before the test returns.
    RegistryUser().OnChange = nullptr;
}

TEST_F(DefaultsTest, ARefusedUpdateIsShownAndPutsTheUsersValuesBack) {
    auto* screen = OpenDefaults();
    ASSERT_NE(screen, nullptr);
    // Taken before the choice so the comparison after the failure shows the values were put back.
    const std::string before = UserValues();
    Choose(*screen, 2, 14, 22);
    // The chosen season goes away meanwhile: the season update breaks its foreign key.
    Exec("delete from safra where id = 14");
    screen->ConfirmButton()->click();
    // Storing ends with the failure reply; the pump then lets the error box and the restoring run.
    ASSERT_TRUE(WaitFor([&] { return !screen->Storing(); }, 20000));
    Pump(50);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_FALSE(Errors()[0].empty()) << "the server's text";
    EXPECT_FALSE(screen->Closing()) << "the screen stays open";
    EXPECT_EQ(screen->WaitCount(), 0) << "and editable";
    // The in-memory user was changed at the click and put back once the update failed.
    EXPECT_EQ(UserValues(), before);
    EXPECT_EQ(Stored(), "1/11/21") << "the crop update of the same transaction was rolled back";

    // The session is usable again: a good choice is stored.
    dialogs.Calls.clear();
    // Season 12 and agreement 21 both exist and belong to SOJA.
    Choose(*screen, 1, 12, 21);
    QPointer<TFDefaultsSelect> alive(screen);
    screen->ConfirmButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 20000));
    EXPECT_EQ(Stored(), "1/12/21");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(DefaultsTest, CancelAndAnIncompleteChoiceLeaveTheRowAlone) {
    RegistryUser().SetCultureId(3); // no longer granted: nothing chosen
    auto* screen = OpenDefaults();
    ASSERT_NE(screen, nullptr);
    // With nothing chosen the click is refused before any update.
    screen->ConfirmButton()->click();
    Pump(30);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Selecione a cultura"});
    EXPECT_FALSE(screen->Storing());
    EXPECT_FALSE(screen->Closing());

    QPointer<TFDefaultsSelect> alive(screen);
    // Escape cancels the screen.
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !alive || alive->Closing(); }, 5000));
    // A destroyed screen counts as closed with 0, the cancel value.
    EXPECT_EQ(alive ? alive->CloseValue() : 0, 0);
    EXPECT_EQ(Stored(), "1/11/21");
    // The in-memory crop is still the ungranted one set above: cancelling changes nothing.
    EXPECT_EQ(RegistryUser().CultureId(), 3);
}

} // namespace

// The widgets need a QApplication, which RunQtTests is given as its type.
int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
