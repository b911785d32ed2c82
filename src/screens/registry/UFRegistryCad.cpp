/*
 * Builds a registration screen from a TXRegistryPair: its table, data-source script, one control
 * per listed edit, optional name labels, and for crop-bound pairs the crop panel and an id_cultura
 * entry. Every control is stored by field, so the exit handler can map a control back to its field
 * and call CheckField, which runs the pair's required and must-exist checks. LoadRecords either
 * inserts a new record keyed from the sequence or selects the record of parameter "id". CheckQuery
 * gives subclasses a check query that blocks until it is answered.
 */
#include "screens/registry/UFRegistryCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "foundation/UXUpperCaseEdit.h"
#include "frames/UXCallEdit.h"
#include "frames/UXComboBox.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXNumEdit.h"
#include "screens/registry/UFCulturaPanel.h"
#include "screens/registry/UXRegistryPairs.h"
#include "shell/UFMain.h"
#include "shell/UXFrameControl.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLStruct.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// The schema that types the lookup checks' keys when there is no main window to hold it (tools, tests).
TXDBDataBaseStructure& StandaloneSchema() {
    // Built once on first use and never deleted, so the reference stays valid for the whole
    // program.
    static TXDBDataBaseStructure* schema = [] {
        auto* s = new TXDBDataBaseStructure;
        SetupAppStructure(*s);
        return s;
    }();
    return *schema;
}

} // namespace

QLineEdit* NewUpperEdit(int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    UpperCaseEdit(edit);
    return edit;
}

TFRegistryCad::TFRegistryCad(QWidget* container, const TXRegistryPair& pair)
    : TFXCad(container), mPair(pair) {
    MainTable = pair.Table;
    // When a main window holds the schema, DBase is left unchanged.
    if (!AppDatabaseStructure())
        DBase = &StandaloneSchema();
    DS->Script = {pair.Script};
    if (pair.CropBound) {
        auto* place = new QWidget;
        Form()->addRow(place);
        mPanel = new TFCulturaPanel(place);
    }
    for (const TXRegistryEdit& e : pair.Edits) {
        QWidget* control = nullptr;
        // The control kind is chosen in this order: a lookup class wins; then MaxLength 0 gives a
        // label; the two special MaxLength values give a choice list or a whole-number edit; any
        // other value gives an upper-case edit of that length.
        if (e.CallClass) {
            auto* call = new TXCallEdit;
            call->setMaxLength(9);
            call->CallClass = e.CallClass;
            call->CallId = e.CallId;
            call->CallResult = e.CallResult;
            call->CallAutoInsert = true;
            control = call;
        } else if (e.MaxLength == 0) {
            auto* label = new QLabel;
            label->setMinimumWidth(60);
            control = label;
        } else if (e.MaxLength == TXRegistryEdit::kChoiceList) {
            control = new TXComboBox;
        } else if (e.MaxLength == TXRegistryEdit::kNumberEdit) {
            auto* number = new TXNumEdit;
            number->SetEntryRequired(longintvalue); // whole numbers, shown "0;-0"
            control = number;
        } else {
            control = NewUpperEdit(e.MaxLength);
        }
        AddControl(ToQString(Utf8ToCp1252(e.Label)), control, e.Field);
        // Stored so that Control, Edit and the exit handler can find it; a repeated field replaces
        // the earlier control.
        mControls[e.Field] = control;
        if (e.NameField) {
            auto* name = new QLabel;
            // The label is named "L" followed by the name field, so a name field "x" gives "Lx".
            name->setObjectName(ToQString(std::string("L") + e.NameField));
            AddControl(QString(), name, e.NameField);
            mControls[e.NameField] = name;
        }
    }
    if (pair.CropBound) {
        std::vector<std::string> lines = DE->EditList();
        // The crop entry goes after every pair edit in the entry's list.
        lines.push_back("/id_cultura");
        DE->SetEditList(std::move(lines));
    }
    CadControl->FrameCaption = ToQString(Utf8ToCp1252(pair.CadCaption));
    CadControl->SetClientWidth(pair.Width);
    CadControl->SetClientHeight(pair.Height);
    if (pair.First)
        CadControl->FirstControl = Control(pair.First);
    DE->OnEditExit = [this](TXDataEntry&, QWidget* control, bool& valid) {
        // The map is searched linearly. A control that is not in it, such as one added by a
        // subclass, leaves valid unchanged.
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

int TFRegistryCad::CropParam() {
    const TXDataListValue* crop = Params().Find("id_cultura");
    const std::string text = crop ? Trim(crop->AsString()) : std::string();
    // " 12 " gives 12; a missing parameter or a text such as "abc" gives -1.
    return IsInteger(text) ? std::stoi(text) : -1;
}

void TFRegistryCad::LoadRecords() {
    if (CadOp() == coInsert) {
        DE->InsertRecord(-1, rsInserted);
        // InsertRecord appends, so the new record is the last one.
        const int last = DE->RecordCount() - 1;
        // The crop is set before NewRecord so subclasses can see it, and the key is requested
        // after both.
        if (mPair.CropBound)
            DE->SetValueAt(last, "id_cultura", TXVariant::FromInt(CropParam()));
        NewRecord(last);
        RequestSequence(*DE, "id", "id", mPair.Table);
    } else {
        // The pair's own load SQL if it has one; otherwise every column of the table, selected by
        // id.
        SelectById(*DE, mPair.Load ? std::string(mPair.Load)
                                   : "SELECT * FROM " + std::string(mPair.Table) + " WHERE id=:id");
    }
    // The panel shows the parameter's crop for every operation.
    if (mPanel)
        mPanel->ShowCrop(CropParam());
}

bool TFRegistryCad::CheckField(const std::string& field, QWidget* control) {
    // Only the first edit whose field matches is checked; a field with no edit passes.
    for (const TXRegistryEdit& e : mPair.Edits) {
        if (field != e.Field)
            continue;
        // A must-exist check decides the result on its own once the required check has passed.
        if (e.Required && !RequireValue(control, DE->GetValue(field), Utf8ToCp1252(e.Required)))
            return false;
        if (e.MustTable)
            return XRecordMustExist(control, *DE, e.MustKey, e.MustResult, e.MustTable,
                                    Utf8ToCp1252(e.MustCaption));
        return true;
    }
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
    // A limit of -1 waits with no limit. A failed wait, or one with no result, marks the field
    // invalid.
    if (!WaitFor(id, -1, &rows) || !rows)
        return -1;
    const int count = rows->RecordCount();
    if (firstValue && count > 0) {
        // Takes the first column of the result's structure; for "select id ..." that is the first
        // row's id.
        rows->First();
        *firstValue = rows->FieldValue(rows->Struct().Field(0).Name).AsString();
    }
    Session().FreeSQL(id);
    return count;
}

void TFRegistryCad::FillNullLink(TXDataEntry& detail, const std::string& field, int64_t value) {
    // Fills only the null rows; rows that already have a value keep it.
    for (int i = 0; i < detail.RecordCount(); ++i)
        if (detail.GetValueAt(i, field).IsEmptyOrNull())
            detail.SetValueAt(i, field, TXVariant::FromInt64(value));
}
