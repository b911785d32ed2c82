/*
 * Built-in controllers, one per control kind, and the function that registers them. Each
 * controller casts its control back to the class its kind was registered for and converts between
 * the control's state and a TXVariant, using the null rules of TextOrNull and TextOf for texts. In
 * Hook it connects the control's change signal to Changed, so the entry hears about every edit.
 * Registration order decides which controller a control gets, because the registry tests the
 * newest kind first.
 */
#include "frames/UXEditControllers.h"

#include "foundation/UCp1252.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXQtText.h"
#include "frames/UXCheckBox.h"
#include "frames/UXDateEdit.h"
#include "frames/UXNumEdit.h"
#include "frames/UXRadioGroup.h"
#include "frames/UXSourceEdit.h"
#include "frames/UXUpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeView>
#include <QValidator>

namespace {

template <class W>
W* As(const TXEditController& c) {
    // The cast is unchecked; each kind's acceptance test is what decides which controls reach a
    // controller.
    return static_cast<W*>(c.Control());
}

TXVariant TextOrNull(const QString& text) {
    // An empty text reads as null, so "" and a cleared control store the same; TextOf maps null
    // back to an empty text.
    return text.isEmpty() ? TXVariant::Null() : TXVariant::FromString(FromQString(text));
}

QString TextOf(const TXVariant& v) {
    return v.IsEmptyOrNull() ? QString() : ToQString(v.AsString());
}

// Rewrites a line edit's text keeping the user's selection or cursor.
void SetKeepingSelection(QLineEdit& e, const QString& text) {
    const bool selected = e.hasSelectedText();
    // setText moves the cursor to the end, so the selection or cursor is saved first: a selection
    // starting at 3 with length 2 is restored as 3, 2.
    const int start = selected ? e.selectionStart() : e.cursorPosition();
    const int length = selected ? static_cast<int>(e.selectedText().size()) : 0;
    e.setText(text);
    if (selected)
        e.setSelection(start, length);
    else
        e.setCursorPosition(start);
}

// Text goes to the database as Windows-1252: a character without a byte there would be stored as
// "?", so it is refused as it is typed or pasted.
class TCp1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // The input is tested as code points, so a character outside the Basic Multilingual Plane
        // is one value. A single unmapped character rejects the whole input, not just that
        // character.
        for (char32_t c : input.toStdU32String())
            if (UnicodeToCp1252(c) < 0)
                return Invalid;
        return Acceptable;
    }
};

QFileSystemModel* FolderModel(const QTreeView& v) {
    // Null when the view's model is not a QFileSystemModel; the shell tree view kind accepts only
    // views where it is one, so its controller can dereference it.
    return qobject_cast<QFileSystemModel*>(v.model());
}

template <class W, class C>
void Add(TXEditControllerRegistry& r, const char* name) {
    r.Register(
        name, [](const QWidget& w) { return dynamic_cast<const W*>(&w) != nullptr; },
        [](TXDataEntry& e, QWidget* c, const std::string& f) { return std::make_unique<C>(e, c, f); });
}

} // namespace

void RegisterBuiltInEditControllers(TXEditControllerRegistry& r) {
    // Registered from the most general to the most specific: each goes before the earlier ones.
    Add<TXRadioGroup, TXEditControllerRadioGroup>(r, "radio group");
    Add<QCheckBox, TXEditControllerCheckBox>(r, "check box");
    Add<TXCheckBox, TXEditControllerXCheckBox>(r, "character check box");
    Add<QComboBox, TXEditControllerComboBox>(r, "combo box");
    Add<QPlainTextEdit, TXEditControllerMemo>(r, "memo");
    Add<QLineEdit, TXEditControllerEdit>(r, "edit");
    // Accepts only a QLineEdit with a non-empty input mask. Registered after the plain edit, so
    // masked edits get this controller.
    r.Register(
        "mask edit",
        [](const QWidget& w) {
            auto* e = qobject_cast<const QLineEdit*>(&w);
            return e && !e->inputMask().isEmpty();
        },
        [](TXDataEntry& e, QWidget* c, const std::string& f) {
            return std::make_unique<TXEditControllerMaskEdit>(e, c, f);
        });
    // TXDateEdit is a QLineEdit with a mask, so the edit and mask edit kinds accept it too.
    // Because it is registered later, the date edit kind is tested first and wins.
    Add<TXDateEdit, TXEditControllerXDateEdit>(r, "date edit");
    Add<TNumberEdit, TXEditControllerXNumEdit>(r, "number edit");
    Add<QSpinBox, TXEditControllerSpinEdit>(r, "spin edit");
    Add<TXSourceEdit, TXEditControllerXSourceEdit>(r, "source edit");
    Add<TXUpDown, TXEditControllerUpDown>(r, "up-down");
    // Any QTreeView whose model is a folder model, whatever its class.
    r.Register(
        "shell tree view",
        [](const QWidget& w) {
            auto* v = qobject_cast<const QTreeView*>(&w);
            return v && FolderModel(*v);
        },
        [](TXDataEntry& e, QWidget* c, const std::string& f) {
            return std::make_unique<TXEditControllerShellTreeView>(e, c, f);
        });
    // Registered last, so it is tested before every other kind.
    Add<QLabel, TXEditControllerLabel>(r, "label");
}

// ---- label
void TXEditControllerLabel::Clear() {
    As<QLabel>(*this)->clear();
}
void TXEditControllerLabel::ReadValue(TXVariant& value) const {
    value = TextOrNull(As<QLabel>(*this)->text());
}
void TXEditControllerLabel::WriteValue(const TXVariant& value) {
    As<QLabel>(*this)->setText(TextOf(value));
}
// A label reports no changes.
void TXEditControllerLabel::Hook() {}

// ---- folder tree
void TXEditControllerShellTreeView::Clear() {
    As<QTreeView>(*this)->setCurrentIndex({});
}
void TXEditControllerShellTreeView::ReadValue(TXVariant& value) const {
    auto* v = As<QTreeView>(*this);
    const QModelIndex i = v->currentIndex();
    // The current item's full path, or null when nothing is current.
    value =
        i.isValid() ? TXVariant::FromString(FromQString(FolderModel(*v)->filePath(i))) : TXVariant::Null();
}
void TXEditControllerShellTreeView::WriteValue(const TXVariant& value) {
    auto* v = As<QTreeView>(*this);
    // A path the model cannot find gives an invalid index, which leaves nothing current, the same
    // as null.
    const QModelIndex i = value.IsEmptyOrNull() ? QModelIndex() : FolderModel(*v)->index(TextOf(value));
    v->setCurrentIndex(i);
}
void TXEditControllerShellTreeView::Hook() {
    auto* v = As<QTreeView>(*this);
    // Changes are heard from the selection model's current item, not from the view.
    connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Changed(); });
}

// ---- up-down: the position is stored while it changes
void TXEditControllerUpDown::Clear() {
    As<QSpinBox>(*this)->setValue(0);
}
void TXEditControllerUpDown::ReadValue(TXVariant& value) const {
    // Read as a smallint, unlike the spin edit, which reads an int.
    value = TXVariant::FromSmallint(static_cast<int16_t>(As<QSpinBox>(*this)->value()));
}
void TXEditControllerUpDown::WriteValue(const TXVariant& value) {
    As<QSpinBox>(*this)->setValue(value.IsEmptyOrNull() ? 0 : value.AsInt());
}
void TXEditControllerUpDown::Hook() {
    connect(As<QSpinBox>(*this), &QSpinBox::valueChanged, this, [this] { Changed(); });
}

// ---- source edit and memo: text when there is any
void TXEditControllerXSourceEdit::Clear() {
    As<QPlainTextEdit>(*this)->clear();
}
void TXEditControllerXSourceEdit::ReadValue(TXVariant& value) const {
    value = TextOrNull(As<QPlainTextEdit>(*this)->toPlainText());
}
void TXEditControllerXSourceEdit::WriteValue(const TXVariant& value) {
    As<QPlainTextEdit>(*this)->setPlainText(TextOf(value));
}
void TXEditControllerXSourceEdit::Hook() {
    connect(As<QPlainTextEdit>(*this), &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

void TXEditControllerMemo::Clear() {
    As<QPlainTextEdit>(*this)->clear();
}
void TXEditControllerMemo::ReadValue(TXVariant& value) const {
    value = TextOrNull(As<QPlainTextEdit>(*this)->toPlainText());
}
void TXEditControllerMemo::WriteValue(const TXVariant& value) {
    As<QPlainTextEdit>(*this)->setPlainText(TextOf(value));
}
void TXEditControllerMemo::Hook() {
    // Tab leaves the memo (and so runs the exit check) instead of typing a tab.
    As<QPlainTextEdit>(*this)->setTabChangesFocus(true);
    connect(As<QPlainTextEdit>(*this), &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

// ---- spin edit
void TXEditControllerSpinEdit::Clear() {
    As<QSpinBox>(*this)->setValue(0);
}
void TXEditControllerSpinEdit::ReadValue(TXVariant& value) const {
    value = TXVariant::FromInt(As<QSpinBox>(*this)->value());
}
void TXEditControllerSpinEdit::WriteValue(const TXVariant& value) {
    As<QSpinBox>(*this)->setValue(value.IsEmptyOrNull() ? 0 : value.AsInt());
}
void TXEditControllerSpinEdit::Hook() {
    connect(As<QSpinBox>(*this), &QSpinBox::valueChanged, this, [this] { Changed(); });
}

// ---- single-line edit
void TXEditControllerEdit::Clear() {
    As<QLineEdit>(*this)->clear();
}
void TXEditControllerEdit::ReadValue(TXVariant& value) const {
    value = TextOrNull(As<QLineEdit>(*this)->text());
}
void TXEditControllerEdit::WriteValue(const TXVariant& value) {
    As<QLineEdit>(*this)->setText(TextOf(value));
}
void TXEditControllerEdit::Hook() {
    // A validator the edit already has is kept. The Windows-1252 one is parented to the control,
    // which deletes it.
    if (!As<QLineEdit>(*this)->validator())
        As<QLineEdit>(*this)->setValidator(new TCp1252Validator(Control()));
    connect(As<QLineEdit>(*this), &QLineEdit::textChanged, this, [this] { Changed(); });
}

// ---- number edit: null shows as 0
void TXEditControllerXNumEdit::Clear() {
    As<TNumberEdit>(*this)->SetValue(0);
}
void TXEditControllerXNumEdit::ReadValue(TXVariant& value) const {
    auto* e = As<TNumberEdit>(*this);
    e->ReadText();
    // Floating-point edits give a double; all others give an int64 truncated toward zero, so 2.7
    // reads as 2.
    value = e->EntryRequired() == floatingpointvalue ? TXVariant::FromDouble(e->Value())
                                                     : TXVariant::FromInt64(static_cast<int64_t>(e->Value()));
}
void TXEditControllerXNumEdit::WriteValue(const TXVariant& value) {
    // The value goes in as a double whatever the edit's kind.
    As<TNumberEdit>(*this)->SetValue(value.IsEmptyOrNull() ? 0 : value.AsDouble());
}
void TXEditControllerXNumEdit::Hook() {
    connect(As<TNumberEdit>(*this), &QLineEdit::textChanged, this, [this] { Changed(); });
}

// ---- mask edit
void TXEditControllerMaskEdit::Clear() {
    As<QLineEdit>(*this)->clear();
}
void TXEditControllerMaskEdit::ReadValue(TXVariant& value) const {
    value = TextOrNull(As<QLineEdit>(*this)->text());
}
void TXEditControllerMaskEdit::WriteValue(const TXVariant& value) {
    // Null clears the edit; any other value replaces the text while the user's selection or cursor
    // stays in place.
    if (value.IsEmptyOrNull())
        As<QLineEdit>(*this)->clear();
    else
        SetKeepingSelection(*As<QLineEdit>(*this), TextOf(value));
}
void TXEditControllerMaskEdit::Hook() {
    connect(As<QLineEdit>(*this), &QLineEdit::textChanged, this, [this] { Changed(); });
}

// ---- date edit: a date only when complete and valid
void TXEditControllerXDateEdit::Clear() {
    As<TXDateEdit>(*this)->clear();
}
void TXEditControllerXDateEdit::ReadValue(TXVariant& value) const {
    double d = 0;
    // An incomplete or impossible date reads as null, so "31/02/2024" stores nothing.
    value = As<TXDateEdit>(*this)->ReadDate(d) ? TXVariant::FromDate(d) : TXVariant::Null();
}
void TXEditControllerXDateEdit::WriteValue(const TXVariant& value) {
    if (value.IsEmptyOrNull())
        As<TXDateEdit>(*this)->clear();
    else
        SetKeepingSelection(*As<TXDateEdit>(*this), QString::fromStdString(DateToStr(value.AsDouble())));
}
void TXEditControllerXDateEdit::Hook() {
    connect(As<TXDateEdit>(*this), &QLineEdit::textChanged, this, [this] { Changed(); });
}
bool TXEditControllerXDateEdit::ExitAllowed() const {
    // Backed by IsValidOrEmpty, so a partly filled or impossible date stops the exit check from
    // running.
    return As<TXDateEdit>(*this)->IsValidOrEmpty();
}

// ---- combo box: item index
void TXEditControllerComboBox::Clear() {
    As<QComboBox>(*this)->setCurrentIndex(-1);
}
void TXEditControllerComboBox::ReadValue(TXVariant& value) const {
    const int i = As<QComboBox>(*this)->currentIndex();
    // The item index is the value: -1 (nothing chosen) reads as null, and 0 is the first item.
    value = i < 0 ? TXVariant::Null() : TXVariant::FromInt(i);
}
void TXEditControllerComboBox::WriteValue(const TXVariant& value) {
    As<QComboBox>(*this)->setCurrentIndex(value.IsEmptyOrNull() ? -1 : value.AsInt());
}
void TXEditControllerComboBox::Hook() {
    connect(As<QComboBox>(*this), &QComboBox::currentIndexChanged, this, [this] { Changed(); });
}

// ---- character check box
void TXEditControllerXCheckBox::Clear() {
    As<TXCheckBox>(*this)->setChecked(false);
}
void TXEditControllerXCheckBox::ReadValue(TXVariant& value) const {
    auto* c = As<TXCheckBox>(*this);
    // Stored as a one-character string, CheckedChar when checked and UncheckedChar otherwise, so
    // the field holds the box's own characters rather than a bool.
    value = TXVariant::FromString(std::string(1, c->isChecked() ? c->CheckedChar : c->UncheckedChar));
}
void TXEditControllerXCheckBox::WriteValue(const TXVariant& value) {
    auto* c = As<TXCheckBox>(*this);
    const std::string s = value.IsEmptyOrNull() ? std::string() : value.AsString();
    // Only the first character is compared with CheckedChar; any other text, an empty text or null
    // leaves the box unchecked.
    c->setChecked(!s.empty() && s[0] == c->CheckedChar);
}
void TXEditControllerXCheckBox::Hook() {
    connect(As<QCheckBox>(*this), &QCheckBox::toggled, this, [this] { Changed(); });
}

// ---- check box
void TXEditControllerCheckBox::Clear() {
    As<QCheckBox>(*this)->setChecked(false);
}
void TXEditControllerCheckBox::ReadValue(TXVariant& value) const {
    // Always a bool: unchecked reads as false, never as null.
    value = TXVariant::FromBool(As<QCheckBox>(*this)->isChecked());
}
void TXEditControllerCheckBox::WriteValue(const TXVariant& value) {
    As<QCheckBox>(*this)->setChecked(!value.IsEmptyOrNull() && value.AsBool());
}
void TXEditControllerCheckBox::Hook() {
    connect(As<QCheckBox>(*this), &QCheckBox::toggled, this, [this] { Changed(); });
}

// ---- radio group
void TXEditControllerRadioGroup::Clear() {
    As<TXRadioGroup>(*this)->SetItemIndex(-1);
}
void TXEditControllerRadioGroup::ReadValue(TXVariant& value) const {
    // ItemIndex is passed on as it is, -1 included, rather than mapped to null.
    value = TXVariant::FromInt(As<TXRadioGroup>(*this)->ItemIndex());
}
void TXEditControllerRadioGroup::WriteValue(const TXVariant& value) {
    As<TXRadioGroup>(*this)->SetItemIndex(value.IsEmptyOrNull() ? -1 : value.AsInt());
}
void TXEditControllerRadioGroup::Hook() {
    connect(As<TXRadioGroup>(*this), &TXRadioGroup::Clicked, this, [this] { Changed(); });
}
