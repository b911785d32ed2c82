// Every registry screen opened in the main window over a real data server with realistic rows, checked
// for what a user reads as broken: texts decoded twice ("CÃ³digo"), "(nulo)" in a grid, labels and
// buttons narrower than their text, a lookup's "..." button covered by a neighbour, Tab reaching
// "Confirma"/"Cancela" before the fields, buttons without an Alt+letter or two with the same one.
#include "URegistryFixture.h"

#include "foundation/UXQtText.h"
#include "frames/UFXSel.h"
#include "frames/UXCallEdit.h"
#include "frames/UXCustomGrid.h"
#include "screens/registry/UFCulturaPanel.h"
#include "screens/registry/URegistryScreens.h"
#include "screens/registry/URightsScreens.h"
#include "support/UTestMain.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

// The fixture fills each registry table with realistic rows, including nulls (pessoa 2's usuario,
// item 2's resultado). A grid that prints "(nulo)" or mis-decodes accented text therefore shows up
// in the checks.
class LooksTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec("insert into cultura (id, nome) values (1, 'SOJA'), (2, 'MILHO')");
        Exec("insert into safra (id, codigo, aberta, id_cultura) values (1, '2026/27A', 'S', 1)");
        Exec("insert into convenio (id, nome) values (1, 'PROGRAMA PROPRIO')");
        Exec("insert into conveniocultura (id_convenio, id_cultura) values (1, 1), (1, 2)");
        Exec("insert into pais (id, nome) values (1, 'BRASIL')");
        Exec("insert into uf (id, codigo, nome) values (1, 'PR', 'PARANA')");
        Exec("insert into municipio (id, nome, id_pais, id_uf) values (1, 'LONDRINA', 1, 1)");
        Exec("insert into codlocal (id, codigo, nome, regiao, altitude, id_municipio) values (1, 'LDA01', "
             "'ESTACAO LONDRINA', 'SUL', 585, 1)");
        // usuario null: the list shows an empty cell
        Exec("insert into pessoa (id, nome, usuario, usuario_genot) values (1, 'ANA PEREIRA', 'N', 'N'), "
             "(2, 'CARLA MENDES DE OLIVEIRA', null, null)");
        Exec("insert into grupolista (id, nome) values (1, 'RESULTADOS SNP')");
        Exec("insert into lista (id, id_grupolista, nome) values (1, 1, 'CONVERSAO SNP BIALELICO')");
        Exec("insert into item (id, resultado_lab, nome, resultado) values (1, 'X:X', 'HOMOZIGOTO ALELO 1', "
             "'AA'), (2, '?', 'SEM RESULTADO', null)");
        Exec("insert into listaitem (id_lista, id_item) values (1, 1), (1, 2)");
        Exec("insert into gene (id, codigo_lab, id_cultura, nome, id_lista) values (1, 'RR1', 1, "
             "'TOLERANCIA GLIFOSATO', 1)");
        Exec("insert into finalidade (id, nome) values (1, 'PUREZA GENETICA')");
    }

    // Opens a screen in the main window as the menu or a list does and waits until it has loaded; a
    // list runs its search.
    TFXFrame* OpenLoaded(const char* cls, int op, const char* params) {
        Main();
        TFXFrame* frame =
            op < 0 ? Main().OpenFrame(cls, nullptr, nullptr, nullptr, omTab) : OpenCadFrame(cls, op, omTab);
        if (!frame)
            return nullptr;
        for (const auto& [name, value] : ParseResultMap(params ? params : ""))
            frame->Params().ValueOf(name).SetString(value);
        QPointer<TFXFrame> alive(frame);
        // Waits up to 20 s for the frame's pending work to drain.
        WaitFor([&] { return !alive || alive->WaitCount() == 0; }, 20000);
        // A list is only filled after a search. The test waits for the search button to enable,
        // clicks it, then waits until the grid's query has fetched all its records.
        if (auto* sel = dynamic_cast<TFXSel*>(frame)) {
            WaitFor([&] { return sel->BSearch->isEnabled(); }, 20000);
            sel->BSearch->click();
            WaitFor([&] { return sel->SG->SQL() && sel->SG->SQL()->Records().Complete; }, 20000);
        }
        // Gives layouts and late repaints a few cycles before the widgets are measured.
        Pump(30);
        return alive;
    }

    // Every text the screen shows: labels, buttons, group and tab titles, grid titles and cells.
    static std::vector<QString> Texts(QWidget* frame) {
        std::vector<QString> out;
        for (auto* l : frame->findChildren<QLabel*>())
            out.push_back(l->text());
        for (auto* b : frame->findChildren<QAbstractButton*>())
            out.push_back(b->text());
        for (auto* g : frame->findChildren<QGroupBox*>())
            out.push_back(g->title());
        for (auto* t : frame->findChildren<QTabWidget*>())
            for (int i = 0; i < t->count(); ++i)
                out.push_back(t->tabText(i));
        for (auto* grid : frame->findChildren<TXCustomGrid*>()) {
            for (const TXGridCol& c : grid->Columns())
                out.push_back(ToQString(c.Title));
            for (int y = 0; y < grid->RowCount(); ++y)
                for (int x = 0; x < static_cast<int>(grid->Columns().size()); ++x)
                    out.push_back(ToQString(grid->CellText(x, y)));
        }
        return out;
    }
};

TEST_F(LooksTest, EveryScreenLooksFinished) {
    RegisterRegistryScreens();
    RegisterRightsScreens();
    // The screens are laid out at the main window's start-up size, because widths checked at
    // another size would not match what a user sees.
    Main().resize(1135, 720); // the main window's size at start
    struct TScreen {
        const char* cls;
        // A negative op marks a list. Lists are opened through the main window, not as a
        // registration.
        int op; // -1 a list
        const char* params;
    };
    const std::vector<TScreen> screens = {
        {"TFCulturaSel", -1, nullptr},
        {"TFCulturaCad", coUpdate, "id=1"},
        {"TFConvenioSel", -1, nullptr},
        {"TFConvenioCad", coUpdate, "id=1"},
        {"TFPessoaSel", -1, nullptr},
        {"TFPessoaCad", coInsert, nullptr},
        {"TFMunicipioSel", -1, nullptr},
        {"TFMunicipioCad", coUpdate, "id=1"},
        {"TFLocalPlantioSel", -1, nullptr},
        {"TFLocalPlantioCad", coUpdate, "id=1"},
        {"TFListaSel", -1, nullptr},
        {"TFListaCad", coUpdate, "id=1"},
        {"TFItemSel", -1, nullptr},
        {"TFItemCad", coUpdate, "id=1"},
        {"TFGeneCad", coUpdate, "id=1;id_cultura=1"},
        {"TFSafraCad", coUpdate, "id=1;id_cultura=1"},
        {"TFFinalidadeSel", -1, nullptr},
        {"TFUFCad", coUpdate, "id=1"},
        {"TFDireitoSel", -1, nullptr},
        {"TFGrUsuarioSel", -1, nullptr},
    };
    // A character decoded twice: the lead byte of a UTF-8 pair read as Windows-1252.
    const QRegularExpression twice(QStringLiteral("[\\x{00C2}\\x{00C3}][\\x{0080}-\\x{00BF}]"));
    for (const TScreen& s : screens) {
        SCOPED_TRACE(s.cls);
        TFXFrame* frame = OpenLoaded(s.cls, s.op, s.params);
        ASSERT_NE(frame, nullptr);
        // Opening and loading must not raise any error dialog.
        EXPECT_EQ(Errors(), std::vector<std::string>{});

        for (const QString& t : Texts(frame)) {
            EXPECT_FALSE(t.contains(twice)) << t.toStdString();
            EXPECT_NE(t, QStringLiteral("(nulo)"));
        }
        // Texts show whole.
        for (auto* w : frame->findChildren<QWidget*>()) {
            // Only visible labels and buttons are measured. Tool buttons are left out: the
            // lookups' "..." buttons are checked separately below.
            if (!w->isVisible() || qobject_cast<QToolButton*>(w) ||
                !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
                continue;
            auto* l = qobject_cast<QLabel*>(w);
            // Word-wrapped labels may legitimately be narrower than their one-line hint, and empty
            // labels have nothing to cut.
            if (l && (l->wordWrap() || l->text().isEmpty()))
                continue;
            // A widget narrower than its minimum size hint clips its text. The message names the
            // class, object and text.
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " \""
                << (l ? l->text() : qobject_cast<QAbstractButton*>(w)->text()).toStdString() << "\"";
        }
        // Nothing covers a lookup's "..." button.
        for (auto* call : frame->findChildren<TXCallEdit*>()) {
            QToolButton* b = call->Button();
            if (!b || !b->isVisible())
                continue;
            // Only siblings of the "..." button under the same parent are compared. The lookup
            // edit itself is excluded, since it holds the button.
            for (auto* other : b->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != b && other != call && other->isVisible()) {
                    EXPECT_FALSE(other->geometry().intersects(b->geometry()))
                        << call->objectName().toStdString() << " covered by "
                        << other->objectName().toStdString();
                }
        }
        // Buttons: an Alt+letter each, none twice.
        std::map<QChar, QString> letters;
        // Buttons with no Latin letter, such as "...", need no Alt shortcut.
        for (auto* b : frame->findChildren<QPushButton*>()) {
            const QString text = b->text();
            if (!b->isVisible() || !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                continue;
            // The first '&' marks the mnemonic; a button without one fails here.
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            EXPECT_GE(at, 0) << text.toStdString();
            if (at < 0)
                continue;
            // The letter is lower-cased, so "&Confirma" and "&Cancela" would both map to 'c' and
            // fail as a repeat.
            const QChar letter = text[at + 1].toLower();
            EXPECT_FALSE(letters.count(letter))
                << text.toStdString() << " repeats the letter of " << letters[letter].toStdString();
            letters[letter] = text;
        }
        // Tab: the fields, then "Confirma" and "Cancela" last.
        if (auto* cad = dynamic_cast<TFXCad*>(frame)) {
            std::vector<QWidget*> chain;
            // Follows the focus chain from the frame until it wraps back to the frame. Only
            // descendants that accept Tab focus are kept, which is the order Tab visits them.
            for (QWidget* w = cad->nextInFocusChain(); w != cad; w = w->nextInFocusChain())
                if (cad->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
                    chain.push_back(w);
            // At least one field plus the two buttons, so the two checks below can index from the
            // end.
            ASSERT_GE(chain.size(), 3u);
            EXPECT_EQ(chain[chain.size() - 2], cad->BConfirm);
            EXPECT_EQ(chain.back(), cad->BCancel);
        }
        // Lists: the search fields, then the list, then the button column.
        if (auto* sel = dynamic_cast<TFXSel*>(frame)) {
            std::vector<QWidget*> chain;
            for (QWidget* w = sel->nextInFocusChain(); w != sel; w = w->nextInFocusChain())
                if (sel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
                    chain.push_back(w);
            // The list grid takes focus through its surface widget, so that is the entry searched
            // for.
            const auto grid = std::find(chain.begin(), chain.end(), sel->SG->Surface());
            ASSERT_NE(grid, chain.end());
            // The button column is the push buttons placed directly on the list frame; buttons
            // inside the search pages have other parents.
            const auto isButton = [&](QWidget* w) {
                return qobject_cast<QPushButton*>(w) && w->parentWidget() == sel;
            };
            // No button may come before the grid, and "Pesquisa" must come right after it,
            // followed only by buttons.
            EXPECT_TRUE(std::none_of(chain.begin(), grid, isButton));
            ASSERT_NE(grid + 1, chain.end());
            EXPECT_EQ(grid[1], sel->BSearch);
            EXPECT_TRUE(std::all_of(grid + 1, chain.end(), isButton));
        }
        // The frame is closed and the main loop drained so the next screen opens in an emptied
        // main window.
        frame->Close(0, true);
        TXMainExec::Instance().Drain();
        Pump(10);
    }
}

// The crop panel of a registration is one line tall, not the three of its scroll box's scroll bars.
TEST_F(LooksTest, CropPanelsAreAsTallAsTheirLine) {
    RegisterRegistryScreens();
    Main().resize(1135, 720);
    // One line's height is taken from a default line edit. The panel's scroll box may exceed it
    // only by the fixed bevel and margin allowance below.
    const int lineHeight = QLineEdit().sizeHint().height();
    const int margins = 8; // the panel's bevels and its grid's margins
    struct TScreen {
        const char* cls;
        int op;
        const char* params;
    };
    for (const TScreen& s : {TScreen{"TFGeneCad", coUpdate, "id=1;id_cultura=1"},
                             TScreen{"TFSafraCad", coUpdate, "id=1;id_cultura=1"},
                             TScreen{"TFControleCad", coInsert, "id_cultura=1"}}) {
        SCOPED_TRACE(s.cls);
        TFXFrame* frame = OpenLoaded(s.cls, s.op, s.params);
        ASSERT_NE(frame, nullptr);
        auto* cad = dynamic_cast<TFRegistryCad*>(frame);
        ASSERT_NE(cad, nullptr);
        TFCulturaPanel* panel = cad->CropPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        // A scroll box sized for its scroll bars would be about three lines tall and fail this
        // bound.
        EXPECT_LE(panel->ScrollBox()->height(), lineHeight + margins);
        // The panel must not be squeezed below its own minimum either, or the line would be
        // clipped.
        EXPECT_GE(panel->height(), panel->minimumSizeHint().height()) << "its line shows whole";
        frame->Close(0, true);
        TXMainExec::Instance().Drain();
        Pump(10);
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
