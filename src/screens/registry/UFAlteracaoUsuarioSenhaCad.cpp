/*
 * A data-entry screen for changing a user's login code and password. It loads the usuario row
 * joined with pessoa for the name. It checks the code and the password when the user leaves those
 * controls. The password value passes through TXPasswordInput when it is read and written.
 * Inserting is refused on load. After a successful save, the saved id, code and shown password go
 * to TXUserAccountRules::FollowOwnAccount before the base class finishes the save.
 */
#include "screens/registry/UFAlteracaoUsuarioSenhaCad.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXPasswordInput.h"
#include "screens/registry/UXRegistryUser.h"
#include "screens/registry/UXUserAccountRules.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UAppUser.h"
#include "shell/UXFrameControl.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString Q(const char* utf8) {
    // Literals in this file are UTF-8, and the screen's texts are converted to Windows-1252 before
    // they become QStrings.
    return ToQString(Utf8ToCp1252(utf8));
}

} // namespace

TFAlteracaoUsuarioSenhaCad::TFAlteracaoUsuarioSenhaCad(QWidget* container) : TFXCad(container) {
    DBase = TXUserAccountRules::Schema();
    // nome comes from the join with pessoa in LoadRecords and is flagged /nosave.
    DS->Script = {"ID usuario TABLE USUARIO (ID sftInteger /key, nome sftString /nosave, CODIGO sftString, "
                  "SENHA sftString);"};
    DE->SetId("usuario");
    EId = new QLabel;
    AddControl(QStringLiteral("ID"), EId, "id");
    ENome = new QLabel;
    AddControl(QStringLiteral("Nome"), ENome, "nome");
    ECodigo = NewUpperEdit(15);
    AddControl(Q("Usuário"), ECodigo, "codigo");
    // The input's length follows the size of the SENHA column in the schema.
    mPassword = std::make_unique<TXPasswordInput>(TXUserPassword::ColumnSize(DBase));
    ESenha = mPassword->Edit();
    AddControl(QStringLiteral("Senha"), ESenha, "senha");
    CadControl->FrameCaption = QStringLiteral("Troca de senha");
    CadControl->SetClientWidth(175);
    CadControl->SetClientHeight(185);
    // Focus starts on the password field.
    CadControl->FirstControl = ESenha;

    DE->OnEditRead = [this](TXDataEntry& entry, QWidget* control, TXVariant& value) {
        if (control == ESenha)
            mPassword->Read(entry, value);
    };
    DE->OnEditWrite = [this](TXDataEntry&, QWidget* control, TXVariant& value) {
        if (control == ESenha)
            TXPasswordInput::Write(value);
    };
    DE->OnEditExit = [this](TXDataEntry& entry, QWidget* control, bool& valid) {
        if (control == ECodigo)
            valid =
                CheckValue(ECodigo, TXUserAccountRules::IsUserCode(entry.GetValue("codigo").AsString()),
                           Utf8ToCp1252(TXUserAccountRules::kInvalidCode)) &&
                XRecordCantExist(ECodigo, entry, false, Utf8ToCp1252("Usuário"), "usuario", "id", "codigo");
        else if (control == ESenha)
            valid = mPassword->Check(*this, entry);
    };
}

TFAlteracaoUsuarioSenhaCad::~TFAlteracaoUsuarioSenhaCad() = default;

void TFAlteracaoUsuarioSenhaCad::LoadRecords() {
    // Opened for insert, the screen reports an error and closes without loading anything.
    if (CadOp() == coInsert) {
        ShowError(Utf8ToCp1252("Tela somente de alteração"));
        Close(0, true);
        return;
    }
    SelectById(*DE, "select usuario.id,usuario.codigo,usuario.senha, pessoa.nome from usuario,pessoa where "
                    "usuario.id=:id and pessoa.id=usuario.id");
}

void TFAlteracaoUsuarioSenhaCad::SaveDone(bool ok, const std::string& error) {
    // Read before the base closes the screen: later saves keyed by the login code must find the row.
    const int64_t id = DS->FieldValue("usuario", "id").AsInt64();
    const std::string code = DS->FieldValue("usuario", "codigo").AsString();
    // The password is passed through TXUserPassword::Shown before it is handed on.
    const std::string password = TXUserPassword::Shown(DS->FieldValue("usuario", "senha").AsString());
    // FollowOwnAccount runs only on success; the base SaveDone runs either way.
    if (ok)
        TXUserAccountRules::FollowOwnAccount(RegistryUser(), id, code, password);
    TFXCad::SaveDone(ok, error);
}
