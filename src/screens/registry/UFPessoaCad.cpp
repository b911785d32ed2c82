/*
 * Person registration: a key label, a required upper-case name edit and a user flag that is shown
 * but can never take focus. A new record is inserted with the flag set to "N", and its id is
 * requested from the pessoa sequence. The other operations load through the base.
 */
#include "screens/registry/UFPessoaCad.h"

#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXCheckBox.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQLRecord.h"

#include <QLabel>
#include <QLineEdit>

TFPessoaCad::TFPessoaCad(QWidget* container) : TFXCad(container) {
    MainTable = "pessoa";
    DS->Script = {"ID pessoa TABLE PESSOA (ID sftInteger /key, NOME sftString, USUARIO sftString /nosave);"};
    AddControl(ToQString(Utf8ToCp1252("Código")), new QLabel, "id");
    ENome = NewUpperEdit(60);
    AddControl(QStringLiteral("Nome"), ENome, "nome");
    auto* usuario = new TXCheckBox;
    usuario->setText(ToQString(Utf8ToCp1252("Usuário")));
    AddControl(QString(), usuario, "usuario");
    CadControl->FrameCaption = QStringLiteral("Pessoa");
    CadControl->SetClientWidth(271);
    CadControl->SetClientHeight(195);
    CadControl->FirstControl = ENome;
    DE->OnEditEnter = [usuario](TXDataEntry&, QWidget* control, bool& canfocus) {
        // The flag can never be entered here, so only other screens change it.
        if (control == usuario)
            canfocus = false;
    };
    DE->OnEditExit = [this](TXDataEntry& entry, QWidget* control, bool& valid) {
        // Required check on the name, run when the user leaves the edit.
        if (control == ENome)
            valid = RequireValue(ENome, entry.GetValue("nome"), "Nome");
    };
}

void TFPessoaCad::LoadRecords() {
    if (CadOp() == coInsert) {
        // A new person is no user yet (the flag is set on the user registration).
        DE->InsertRecord(-1, rsInserted);
        // The flag is set on the data source before the key is requested. The method then returns,
        // so the base load never runs on insert.
        DS->SetFieldValue("pessoa", "usuario", TXVariant::FromString("N"));
        RequestSequence(*DE, "id", "id", "pessoa");
        return;
    }
    TFXCad::LoadRecords();
}
