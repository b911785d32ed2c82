#pragma once
// The template model registration against the real data server: opened as its list opens it, a file
// loaded through "Carregar Modelo" and the file screen, Confirma, and the texts of its counts.

#include "UGenoScreenFixture.h"

#include "exchange/UFMDBFile.h"
#include "genotyping/UFModGabaritoCad.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

class ModGabaritoScreenTest : public GenoScreenTest {
protected:
    TFModGabaritoCad* Open(int op, int64_t id = 0) {
        auto* f = new TFModGabaritoCad(panel);
        f->Params().ValueOf("id_cultura").SetInteger(1);
        f->Params().ValueOf("nome_cultura").SetString("SOJA");
        if (id)
            f->Params().ValueOf("id").SetInteger(static_cast<int32_t>(id));
        f->SetCadOp(op);
        EXPECT_TRUE(Settled(f));
        EXPECT_TRUE(WaitFor([f] { return f->SequenceRequests().empty(); }));
        return f;
    }

    // "Carregar Modelo" through the file screen, choosing file.
    void Load(TFModGabaritoCad* f, const std::string& file) {
        f->BCarregar()->click();
        auto* screen = qobject_cast<TFMDBFile*>(f->FileScreen());
        ASSERT_NE(screen, nullptr);
        dialogs.PushPath(file);
        screen->FileButton()->click();
        ASSERT_TRUE(screen->ConfirmButton()->isEnabled()) << Shown();
        screen->ConfirmButton()->click();
        ASSERT_TRUE(WaitFor([&] { return !f->FileScreen(); }));
        ASSERT_TRUE(Settled(f));
    }

    // Confirma, and whether the screen closed.
    bool ConfirmAndClose(TFModGabaritoCad* f) {
        QPointer<TFModGabaritoCad> alive(f);
        EXPECT_TRUE(f->BConfirm->isEnabled());
        f->BConfirm->click();
        return WaitFor([&] { return !alive || alive->Closing(); }, 20000);
    }

    // The text of a label named name (a count), "?" without one.
    static QString Label(QWidget* f, const char* name) {
        auto* l = f->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("?");
    }
};
