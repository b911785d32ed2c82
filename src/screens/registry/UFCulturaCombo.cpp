#include "screens/registry/UFCulturaCombo.h"

#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXLookUpComboBox.h"
#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"
#include "sql/UXSQL.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

bool MentionsUserId(const TXSQL& sql) {
    std::string text = sql.SQLText;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text.find(":ID_USUARIO") != std::string::npos;
}

std::vector<TFCulturaCombo*>& OpenChoosers() {
    static std::vector<TFCulturaCombo*> open;
    return open;
}

} // namespace

void ChooseValue(TXLookUpComboBox& box, int id) {
    box.SetValue(TXVariant::FromInt(id));
}

TFCulturaCombo::TFCulturaCombo(QWidget* container) : TFXFrameSession(container) {
    mGrid = new QGridLayout(this);
    mGrid->setContentsMargins(2, 2, 2, 2);
    mGrid->setColumnStretch(1, 1);
    mECultura =
        AddCombo("Cultura", "ECultura", "cultura",
                 "select cultura.id, cultura.nome from cultura, usuariocultura "
                 "where cultura.id = usuariocultura.id_cultura and usuariocultura.id_usuario=:id_usuario "
                 "order by cultura.nome");
    mECultura->OnSaveParameters = [](TXLookUpComboBox&, TXSQL& sql) {
        if (MentionsUserId(sql))
            sql.ParamInteger("id_usuario", RegistryUser().Id());
    };
    mHint = new QLabel(ToQString(Utf8ToCp1252("Nenhuma cultura liberada para o usuário: libere-a em "
                                              "Cadastros › Pessoa/Usuário, botão \"Usuário\", quadro "
                                              "\"Cultura\".")),
                       this);
    mHint->setObjectName(QStringLiteral("LHint"));
    mHint->setWordWrap(true);
    mHint->hide();
    mGrid->addWidget(mHint, mGrid->rowCount(), 0, 1, 2);
    connect(mECultura, &TXLookUpComboBox::ListLoaded, this, [this] { CropListLoaded(); });
    connect(mECultura, &TXLookUpComboBox::Changed, this, [this] {
        CropSwitched();
        emit CropChanged();
    });
    // A chooser has nothing to wait for: its lists fill in when they arrive.
    AllowEdit();
    OpenChoosers().push_back(this);
}

TFCulturaCombo::~TFCulturaCombo() {
    std::erase(OpenChoosers(), this);
}

void TFCulturaCombo::UserCropsChanged() {
    for (TFCulturaCombo* chooser : OpenChoosers()) {
        chooser->mKeep = chooser->SelectedCropId();
        chooser->mECultura->Reload();
    }
}

void TFCulturaCombo::CropListLoaded() {
    // A reload keeps the choice (the box chooses it again) while the crop is still granted.
    const TXVariant keep = std::exchange(mKeep, TXVariant::Null());
    const auto& items = mECultura->Items();
    const bool kept = !keep.IsEmptyOrNull() && std::any_of(items.begin(), items.end(), [&](const auto& item) {
        return !item.Value.IsEmptyOrNull() && item.Value.AsInt() == keep.AsInt();
    });
    if (!kept)
        ChooseValue(*mECultura, InitialCropId > 0 ? InitialCropId : RegistryUser().CultureId());
    mHint->setVisible(NoCropGranted());
}

bool TFCulturaCombo::NoCropGranted() const {
    return std::none_of(mECultura->Items().begin(), mECultura->Items().end(),
                        [](const TXLookUpComboBoxItem& item) { return !item.Value.IsEmptyOrNull(); });
}

TXLookUpComboBox* TFCulturaCombo::AddCombo(const char* caption, const char* name, const char* selectId,
                                           const char* sql) {
    const int row = mGrid->rowCount();
    auto* label = new QLabel(ToQString(Utf8ToCp1252(caption)), this);
    auto* box = new TXLookUpComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->CallId = selectId;
    label->setBuddy(box);
    mGrid->addWidget(label, row, 0);
    mGrid->addWidget(box, row, 1);
    box->SetSQL({sql});
    box->SetSQLSessionGUI(&Session());
    return box;
}

TXVariant TFCulturaCombo::SelectedCropId() const {
    return mECultura->GetValue();
}

std::string TFCulturaCombo::SelectedCropName() const {
    return mECultura->GetValue().IsEmptyOrNull() ? std::string() : mECultura->GetText();
}

std::string TFCulturaCombo::MissingChoice() const {
    return SelectedCropId().IsEmptyOrNull() ? "Selecione a cultura" : "";
}

QWidget* TFCulturaCombo::MissingControl() const {
    return mECultura;
}

bool TFCulturaCombo::CheckChoice() {
    const std::string message = MissingChoice();
    if (message.empty())
        return true;
    CheckAndFocus(MissingControl(), false, Utf8ToCp1252(message));
    return false;
}
