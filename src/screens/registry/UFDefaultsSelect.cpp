#include "screens/registry/UFDefaultsSelect.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXServerRollback.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UXLookUpComboBox.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLWire.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int32_t IdOr(const TXVariant& v, int32_t none) {
    return v.IsEmptyOrNull() ? none : static_cast<int32_t>(v.AsInt64());
}

} // namespace

TFDefaultsSelect::TFDefaultsSelect(QWidget* container) : TFXFrameSession(container) {
    setWindowTitle(QStringLiteral("Selecione"));
    auto* layout = new QVBoxLayout(this);
    auto* place = new QWidget(this);
    place->setMaximumWidth(480);
    layout->addWidget(place);
    layout->addStretch(1);
    mChooser = new TFCulturaSafraConvenioCombo(place);
    auto* buttons = new QHBoxLayout;
    mConfirm = new QPushButton(QStringLiteral("Confirma"), this);
    mCancel = new QPushButton(QStringLiteral("Cancela"), this);
    mConfirm->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(mConfirm);
    buttons->addWidget(mCancel);
    layout->addLayout(buttons);
    resize(191, 152);
    connect(mConfirm, &QPushButton::clicked, this, [this] { Guarded([this] { ConfirmClick(); }); });
    connect(mCancel, &QPushButton::clicked, this, [this] { Guarded([this] { CancelClick(); }); });
    setFocusProxy(mChooser->ECultura());
}

void TFDefaultsSelect::keyPressEvent(QKeyEvent* event) {
    // Enter confirms (the default button), Esc cancels.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Guarded([this] { CancelClick(); });
        return;
    }
    TFXFrameSession::keyPressEvent(event);
}

void TFDefaultsSelect::SessionReady() {
    if (mReady)
        return;
    mReady = true;
    AllowEdit();
}

void TFDefaultsSelect::CancelClick() {
    if (Storing())
        return;
    Close(0, false);
}

TFDefaultsSelect::TValues TFDefaultsSelect::Current() {
    const TAppUser& u = RegistryUser();
    return {u.CultureId(), u.SeasonId(), u.AgreementId(), u.CultureName(), u.SeasonCode(), u.AgreementName()};
}

void TFDefaultsSelect::Apply(const TValues& v) {
    TAppUser& u = RegistryUser();
    u.SetCultureId(v.CropId);
    u.SetCultureName(v.CropName);
    u.SetSeasonId(v.SeasonId);
    u.SetSeasonCode(v.SeasonCode);
    u.SetAgreementId(v.AgreementId);
    u.SetAgreementName(v.AgreementName);
}

void TFDefaultsSelect::ConfirmClick() {
    if (!mReady || Storing() || !mChooser->CheckChoice())
        return;
    mBefore = Current();
    DenyEdits();
    try {
        Session().StartTransaction();
        // The status bar follows the user's values at once; a refused save puts them back.
        Apply({IdOr(mChooser->SelectedCropId(), -1), IdOr(mChooser->SelectedSeasonId(), -1),
               IdOr(mChooser->SelectedAgreementId(), -1), mChooser->SelectedCropName(),
               mChooser->SelectedSeasonCode(), mChooser->SelectedAgreementName()});
        Send("up1");
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void TFDefaultsSelect::Send(const std::string& step) {
    mStep = step;
    const TAppUser& u = RegistryUser();
    if (step == "commit") {
        Session().Commit("commit");
        return;
    }
    const char* column = step == "up1" ? "usercultura" : step == "up2" ? "usersafra" : "userconvenio";
    const int32_t value = step == "up1" ? u.CultureId() : step == "up2" ? u.SeasonId() : u.AgreementId();
    TXSQL& sql = Session().SQL();
    sql.SQLText = std::string("update usuario set ") + column + "=:" + column + " where codigo=:codigo";
    sql.ParamInteger(column, value);
    sql.ParamString("codigo", u.LoginCode());
    Session().Command(step);
}

void TFDefaultsSelect::SessionCommand(const std::string& id) {
    if (mStep.empty() || !SameText(id, mStep))
        return;
    try {
        if (mStep == "up1")
            Send("up2");
        else if (mStep == "up2")
            Send("up3");
        else if (mStep == "up3")
            Send("commit");
        else {
            mStep.clear();
            AllowEdit();
            Close(1, false);
        }
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void TFDefaultsSelect::SessionSQLError(const std::string& id, const std::string& error) {
    if (mStep.empty() || !SameText(id, mStep))
        return;
    Fail(error);
}

void TFDefaultsSelect::Fail(const std::string& error) {
    const bool sent = !mStep.empty();
    mStep.clear();
    Apply(mBefore);
    try {
        TXSQLSessionGUI& s = Session();
        if (s.Session() && s.InTransaction())
            s.Rollback();
        // The server keeps a failed transaction open until it is told.
        if (sent && s.Session()) {
            RollbackOnServer(s, "defaults.rollback" + std::to_string(++mRollbacks));
        }
    } catch (const std::exception&) {
        // The connection is gone: the server ends the session's transaction itself.
    }
    AllowEdit();
    ShowError(error);
}
