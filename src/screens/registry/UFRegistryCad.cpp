#include "screens/registry/UFRegistryCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "screens/registry/UXRegistryPairs.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLStruct.h"

#include <QLabel>
#include <QLineEdit>

QLineEdit* NewUpperEdit(int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
    return edit;
}

TFRegistryCad::TFRegistryCad(QWidget* container, const TXRegistryPair& pair)
    : TFXCad(container), mPair(pair) {
    MainTable = pair.Table;
    DS->Script = {pair.Script};
    for (const TXRegistryEdit& e : pair.Edits) {
        QWidget* control = nullptr;
        if (e.MaxLength == 0) {
            auto* label = new QLabel;
            label->setMinimumWidth(60);
            control = label;
        } else {
            control = NewUpperEdit(e.MaxLength);
        }
        AddControl(ToQString(Utf8ToCp1252(e.Label)), control, e.Field);
        mControls[e.Field] = control;
    }
    CadControl->FrameCaption = ToQString(Utf8ToCp1252(pair.CadCaption));
    CadControl->SetClientWidth(pair.Width);
    CadControl->SetClientHeight(pair.Height);
    if (pair.First)
        CadControl->FirstControl = Control(pair.First);
    DE->OnEditExit = [this](TXDataEntry&, QWidget* control, bool& valid) {
        for (const auto& [field, c] : mControls)
            if (c == control) {
                valid = CheckField(field, control);
                return;
            }
    };
}

QWidget* TFRegistryCad::Control(const std::string& field) const {
    const auto it = mControls.find(field);
    return it == mControls.end() ? nullptr : it->second;
}

QLineEdit* TFRegistryCad::Edit(const std::string& field) const {
    return qobject_cast<QLineEdit*>(Control(field));
}

bool TFRegistryCad::CheckField(const std::string& field, QWidget* control) {
    for (const TXRegistryEdit& e : mPair.Edits)
        if (field == e.Field && e.Required)
            return RequireValue(control, DE->GetValue(field), Utf8ToCp1252(e.Required));
    return true;
}

int TFRegistryCad::CheckQuery(QWidget* control, const std::string& id, std::string* firstValue) {
    // A click on "Confirma" while this check waits runs the checks again inside the wait.
    if (Waiting(id) || Session().FindSQL(id)) {
        Session().SQL().ClearSQL();
        Session().SQL().ClearParams();
        CheckValue(control, false, "Aguarde, consulta em andamento");
        return -1;
    }
    Session().Select(id);
    TXSQL* rows = nullptr;
    if (!WaitFor(id, -1, &rows) || !rows)
        return -1;
    const int count = rows->RecordCount();
    if (firstValue && count > 0) {
        rows->First();
        *firstValue = rows->FieldValue(rows->Struct().Field(0).Name).AsString();
    }
    Session().FreeSQL(id);
    return count;
}
