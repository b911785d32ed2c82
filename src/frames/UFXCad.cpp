/*
 * Drives a registration frame for one MainTable record in insert, update, consult or delete mode.
 * On SessionReady it loads the design, then either appends a blank record and asks the session for
 * an id sequence, or selects the record by the frame's "id" parameter. Replies come back through
 * SessionSelect and SessionSequence. A deny counter gates the confirm button: the constructor,
 * each pending sequence and consult mode deny it, while the end of loading and each placed key
 * allow it. Confirm disables the entry before the base class validates and saves. Save applies
 * updates under kSavingId, SaveDone closes with 1 on success, and sequence values not kept by a
 * save are freed when the frame is destroyed.
 */
#include "frames/UFXCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "frames/UNumberEdit.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXEditWidth.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The statement id of the save; SessionSQLError leaves its errors to SaveDone, and messages quote
// it.
const char* const kSavingId = "velgrath.saving";
// Prefix of this frame's sequence request ids; SessionSequence ignores replies without it.
const char* const kSequencePrefix = "$$$reqseqauto";
// Ids starting with this belong to lookup boxes, which report their own errors.
const char* const kLookupPrefix = "$lookupcombobox";

bool StartsWithText(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && SameText(std::string_view(s).substr(0, prefix.size()), prefix);
}

void PaintPanel(QLabel* panel, const QColor& text, const QColor& back) {
    QPalette p = panel->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, back);
    panel->setPalette(p);
}

// The field's value in record index: through the entry when it shows the field, else in the data source.
TXVariant ValueAt(TXDataEntry& entry, int index, const std::string& field) {
    // Fields the entry has a control for go through the entry; the rest are read straight from the
    // data source's records of the entry's id.
    if (entry.Controller(field))
        return entry.GetValueAt(index, field);
    return entry.DataSource()->FieldValueAt(entry.Id(), index, field);
}

void StoreAt(TXDataEntry& entry, int index, const std::string& field, const TXVariant& value) {
    if (entry.Controller(field))
        entry.SetValueAt(index, field, value);
    else
        entry.DataSource()->SetFieldValueAt(entry.Id(), index, field, value);
}

} // namespace

// ---- construction ------------------------------------------------------------------------------------

TFXCad::TFXCad(QWidget* container) : TFXFrameSession(container) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    PCadOp = new QLabel(ToQString(Utf8ToCp1252("Modo")), this);
    PCadOp->setObjectName(QStringLiteral("PCadOp"));
    PCadOp->setFixedHeight(23);
    PCadOp->setAlignment(Qt::AlignCenter);
    PCadOp->setAutoFillBackground(true);
    PCadOp->setFrameShape(QFrame::Panel);
    PCadOp->setFrameShadow(QFrame::Raised);
    QFont bold = PCadOp->font();
    bold.setBold(true);
    bold.setUnderline(true);
    PCadOp->setFont(bold);
    layout->addWidget(PCadOp);

    PDE = new QWidget(this);
    PDE->setObjectName(QStringLiteral("PDE"));
    layout->addWidget(PDE, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BConfirm = new QPushButton(QStringLiteral("Confirma"), this);
    BConfirm->setObjectName(QStringLiteral("BConfirm"));
    BConfirm->setStyleSheet(QStringLiteral("QPushButton:enabled { color: rgb(0, 128, 0); }"));
    BConfirm->setEnabled(false);
    BConfirm->setAutoDefault(false);
    BCancel = new QPushButton(QStringLiteral("Cancela"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    BCancel->setStyleSheet(QStringLiteral("QPushButton:enabled { color: rgb(128, 0, 0); }"));
    BCancel->setAutoDefault(false);
    buttons->addWidget(BConfirm);
    buttons->addWidget(BCancel);
    layout->addLayout(buttons);

    mDS = std::make_unique<TXDataSource>();
    // mDS owns the data source; DS is the pointer the rest of the code uses.
    DS = mDS.get();
    DS->setObjectName(QStringLiteral("DS"));
    DS->SQLSessionGUI = &Session();
    DS->OnApplyUpdates = [this](TXDataSource&) { DSApplyUpdates(); };
    DS->OnSaveDone = [this](TXDataSource&, bool ok, const std::string& error) {
        Guarded([&] { SaveDone(ok, error); });
    };
    DE = new TXDataEntry(this);
    DE->setObjectName(QStringLiteral("DE"));
    DE->SetDataSource(DS);

    CadControl = new TXCadControl(this);
    CadControl->setObjectName(QStringLiteral("CadControl"));

    // These callbacks capture this, so the destructor clears them before the frame goes.
    Session().OnSequence = [this](TXSQLSessionGUI&, const std::string& id, const std::string& table,
                                  const std::string& column, int64_t value,
                                  int32_t) { Guarded([&] { SessionSequence(id, table, column, value); }); };
    Session().OnSequenceError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& table,
                                       const std::string& column, const std::string& error) {
        Guarded([&] { SessionSequenceError(id, table, column, error); });
    };

    connect(BConfirm, &QPushButton::clicked, this, [this] { Guarded([&] { Confirm(); }); });
    connect(BCancel, &QPushButton::clicked, this, [this] { Guarded([&] { Close(0, false); }); });

    // The first deny, balanced by the AllowConfirm that ends loading in SessionReady or
    // EndInitialLoad.
    DenyConfirm();
}

TFXCad::~TFXCad() {
    Session().OnSequence = nullptr;
    Session().OnSequenceError = nullptr;
    DS->OnSaveDone = nullptr;
    DS->OnApplyUpdates = nullptr;
    // Runs after the callbacks are cleared, so freeing sequences cannot call back into a frame
    // that is being destroyed.
    GiveKeysBack();
}

void TFXCad::GiveKeysBack() {
    // Keys stay taken once saved, and while the commit may still take them: a value given back and
    // drawn again would collide with the committed row.
    if (CloseValue() != 0 || mSaved || mSaveInFlight || DS->Saving())
        return;
    // Values are given back newest first, and only while the session has a connection.
    for (auto it = mAssignedSequences.rbegin(); it != mAssignedSequences.rend(); ++it) {
        try {
            if (Session().Session())
                Session().FreeSequence(it->Table, it->Column, it->Value, 1);
        } catch (const std::exception&) {
            // The connection is gone; the value is lost, which only leaves a gap.
        }
    }
    mAssignedSequences.clear();
}

// ---- building a screen ---------------------------------------------------------------------------------

TXDataEntry* TFXCad::NewDataEntry(const std::string& name, const std::string& id, TXDataEntry* master) {
    // An entry made after LoadDesign is marked loaded at once; earlier ones are marked in
    // LoadDesign.
    auto* entry = new TXDataEntry(this);
    entry->setObjectName(ToQString(name));
    entry->SetDataSource(DS);
    entry->SetId(id);
    if (master)
        entry->SetMaster(master);
    if (mDesignLoaded)
        entry->Loaded();
    return entry;
}

// The form layout is made on first use and then reused for every added control.
QFormLayout* TFXCad::Form() {
    if (mForm)
        return mForm;
    // A screen that laid PDE out itself gets the form on top of its own layout.
    if (auto* form = qobject_cast<QFormLayout*>(PDE->layout())) {
        mForm = form;
    } else if (auto* box = qobject_cast<QBoxLayout*>(PDE->layout())) {
        mForm = new QFormLayout;
        box->insertLayout(0, mForm);
    } else {
        mForm = new QFormLayout(PDE);
        mForm->setContentsMargins(0, 0, 0, 0);
    }
    return mForm;
}

QWidget* TFXCad::AddControl(const QString& caption, QWidget* control, const std::string& field,
                            TXDataEntry* entry) {
    if (!control)
        return nullptr;
    // An unnamed control is named "E" plus the field, e.g. "Enome" for "nome", which is also the
    // name the edit list line uses.
    if (control->objectName().isEmpty())
        control->setObjectName(ToQString("E" + field));
    // A text edit is as wide as the text its column holds, a number edit as twelve digits, not as the
    // screen.
    if (auto* number = qobject_cast<TNumberEdit*>(control)) {
        number->setMaximumWidth(EditWidthFor(*number, QString(12, QLatin1Char('0'))));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control); edit && edit->maxLength() < 1000) {
        const int chars = std::clamp(edit->maxLength(), 4, 60);
        edit->setMaximumWidth(EditWidthFor(*edit, QString(chars, QLatin1Char('N'))));
    }
    if (caption.isEmpty())
        Form()->addRow(control);
    else
        Form()->addRow(caption, control);
    TXDataEntry* target = entry ? entry : DE;
    // Appends "name=field" to the target entry's edit list, which is DE when no entry is given.
    std::vector<std::string> lines = target->EditList();
    lines.push_back(FromQString(control->objectName()) + "=" + field);
    target->SetEditList(std::move(lines));
    return control;
}

void TFXCad::LoadDesign() {
    if (mDesignLoaded)
        return;
    // Set first, so the design loads only once even if SessionReady comes again.
    mDesignLoaded = true;
    PutButtonsLast();
    // DE takes MainTable as its id when the screen gave it none.
    if (DE->Id().empty() && !MainTable.empty())
        DE->SetId(MainTable);
    DS->Loaded();
    for (TXDataEntry* entry : DataEntries())
        entry->Loaded();
}

// The buttons are made before the screen's fields: Tab must reach the fields first, then "Confirma"
// and "Cancela".
void TFXCad::PutButtonsLast() {
    QWidget* last = nullptr;
    // Walks the focus chain from the frame until it comes back round, keeping the last descendant
    // that takes Tab focus, apart from the two buttons.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w != BConfirm && w != BCancel && (w->focusPolicy() & Qt::TabFocus))
            last = w;
    if (!last)
        return;
    setTabOrder(last, BConfirm);
    setTabOrder(BConfirm, BCancel);
}

std::vector<TXDataEntry*> TFXCad::DataEntries() const {
    std::vector<TXDataEntry*> out;
    for (TXDataEntry* entry : findChildren<TXDataEntry*>())
        if (ParentFrame(entry) == this)
            out.push_back(entry);
    return out;
}

// ---- operation and confirm button ----------------------------------------------------------------------

void TFXCad::SetCadOp(int op) {
    // An unknown value is stored but leaves the panel as it was.
    mCadOp = static_cast<TCadOp>(op);
    switch (op) {
    case coInsert:
        PCadOp->setText(ToQString(Utf8ToCp1252("Inclusão")));
        PaintPanel(PCadOp, QColor(0, 0, 0), QColor(0, 255, 0));
        break;
    case coUpdate:
        PCadOp->setText(ToQString(Utf8ToCp1252("Alteração")));
        PaintPanel(PCadOp, QColor(0, 0, 0), QColor(255, 255, 0));
        break;
    case coConsult:
        PCadOp->setText(ToQString(Utf8ToCp1252("Consulta")));
        PaintPanel(PCadOp, QColor(0, 0, 0), QColor(166, 202, 240));
        // Consult mode adds one more deny, so the button stays disabled after loading allows it
        // once.
        DenyConfirm();
        break;
    case coDelete:
        PCadOp->setText(ToQString(Utf8ToCp1252("Exclusão")));
        PaintPanel(PCadOp, QColor(255, 255, 255), QColor(255, 0, 0));
        break;
    default:
        break;
    }
}

void TFXCad::AllowConfirm() {
    // Each AllowConfirm must match an earlier DenyConfirm; an extra one throws.
    if (mConfirmDenyCount == 0)
        throw std::runtime_error("AllowConfirm out of DenyConfirm");
    if (--mConfirmDenyCount == 0)
        BConfirm->setEnabled(true);
}

void TFXCad::DenyConfirm() {
    // Only the first deny disables the button. After deny, deny, allow it stays disabled until the
    // second allow.
    if (mConfirmDenyCount == 0)
        BConfirm->setEnabled(false);
    ++mConfirmDenyCount;
}

// A hook left empty here; index is -1 when no record took the value, which is then freed.
void TFXCad::SequenceAssigned(TXDataEntry&, int, int64_t, const std::string&, const std::string&,
                              const std::string&) {}

// ---- loading -----------------------------------------------------------------------------------------

void TFXCad::SessionReady() {
    // A session that comes back after a reconnection finds the screen loaded already.
    if (mReadySeen || Closing())
        return;
    mReadySeen = true;
    try {
        LoadDesign();
        LoadRecords();
    } catch (const std::exception& e) {
        // A screen that cannot start its load would wait for ever.
        ShowError(e.what());
        // A failed start closes the frame instead of leaving it waiting for replies.
        Close(0, true);
        return;
    }
    if (Closing())
        return;
    // Checked right after the screen started its selects, so that no reply can slip in before.
    if (Session().PendingSelects() > 0) {
        mInitialLoad = true;
        return;
    }
    MarkLoaded();
    AllowEdit();
    AllowConfirm();
}

void TFXCad::LoadRecords() {
    if (MainTable.empty())
        return;
    if (mCadOp == coInsert) {
        DE->InsertRecord(-1, rsInserted);
        // The key goes to field "id" of the blank record, drawn for column "id" of MainTable.
        RequestSequence(*DE, "id", "id", MainTable);
    } else {
        SelectById(*DE, "SELECT * FROM " + MainTable + " WHERE id=:id");
    }
}

void TFXCad::SelectById(TXDataEntry& entry, const std::string& sql) {
    TXSQL& q = Session().SQL();
    q.SQLText = sql;
    const TXDataListValue* id = Params().Find("id");
    // With no "id" parameter the select binds Null.
    q.ParamInteger("id", id ? id->AsVariant() : TXVariant::Null());
    SelectInto(entry);
}

void TFXCad::SelectInto(TXDataEntry& entry) {
    Session().Select(entry.Id());
}

void TFXCad::MarkLoaded(const std::string& id) {
    for (TXDataEntry* entry : DataEntries()) {
        // Detail entries (with a master) are skipped, and an empty id marks every other entry.
        if (entry->Master() || (!id.empty() && !SameText(entry->Id(), id)))
            continue;
        // Setting loaded to false and back to true makes a reloaded entry show its new records.
        if (entry->IsLoaded())
            entry->SetLoaded(false); // a reload: shown again from its new records
        entry->SetLoaded(true);
    }
}

void TFXCad::SessionSelect(const std::string& id, TXSQL& sql) {
    TFXFrameSession::SessionSelect(id, sql);
    if (Closing())
        return;
    // After the initial load each reply only marks the entries of its own id.
    if (!mInitialLoad) {
        MarkLoaded(id);
        return;
    }
    // The initial load ends with the reply to its last pending select.
    if (Session().PendingSelects() == 0)
        EndInitialLoad(false);
}

void TFXCad::EndInitialLoad(bool failed) {
    mInitialLoad = false;
    if (failed) {
        Close(0, true);
        return;
    }
    // Modes that need an existing record close when the select found none.
    if ((mCadOp == coUpdate || mCadOp == coConsult || mCadOp == coDelete) && DE->RecordCount() == 0) {
        ShowWarning(Utf8ToCp1252("Este registro não está disponível"));
        Close(0, false);
    } else {
        MarkLoaded();
    }
    // The frame is freed through the queue, so the counters may still be balanced after a close.
    AllowEdit();
    AllowConfirm();
}

// ---- key values ------------------------------------------------------------------------------------------

void TFXCad::RequestSequence(TXDataEntry& dataEntry, const std::string& entryField, const std::string& column,
                             const std::string& table) {
    // An id of the frame's own: a save changes the session's id prefix.
    TCadReqSeq request;
    // Ids run "$$$reqseqauto1", "$$$reqseqauto2" and so on through the frame's life.
    request.Id = kSequencePrefix + std::to_string(++mNextRequest);
    request.DataEntry = &dataEntry;
    request.EntryField = entryField;
    request.Table = table;
    request.Column = column;
    Session().Sequence(request.Id, table, column, 1);
    mSequenceRequests.push_back(std::move(request));
    // Each request holds one deny until its reply is handled in SessionSequence.
    DenyConfirm();
}

void TFXCad::SessionSequence(const std::string& id, const std::string& table, const std::string& column,
                             int64_t value) {
    if (!StartsWithText(id, kSequencePrefix))
        return;
    // Takes the oldest request for this table and column, and the reply must carry that request's
    // id, so a reply with any other id is ignored and keeps its deny.
    auto it = std::find_if(mSequenceRequests.begin(), mSequenceRequests.end(), [&](const TCadReqSeq& r) {
        return SameText(r.Table, table) && SameText(r.Column, column);
    });
    if (it == mSequenceRequests.end() || !SameText(it->Id, id))
        return;
    TCadReqSeq request = std::move(*it);
    mSequenceRequests.erase(it);
    request.Value = value;
    TXDataEntry& entry = *request.DataEntry;

    int index = -1;
    // While closing no record takes the value, so it is freed below.
    if (!Closing()) {
        const int count = entry.RecordCount();
        // The value goes to the first record whose field is empty or null.
        for (int i = 0; i < count && index < 0; ++i)
            if (ValueAt(entry, i, request.EntryField).IsEmptyOrNull())
                index = i;
    }
    if (index >= 0) {
        StoreAt(entry, index, request.EntryField, TXVariant::FromInt64(value));
        // Kept so that GiveKeysBack can free it if the frame closes unsaved.
        mAssignedSequences.push_back(request);
        SequenceAssigned(entry, index, value, request.Column, request.Table, request.EntryField);
        AllowConfirm();
        return;
    }
    SequenceAssigned(entry, -1, value, request.Column, request.Table, request.EntryField);
    Session().FreeSequence(request.Table, request.Column, value, 1);
    // No record waits for this key any more: the confirm button must not stay denied for it.
    AllowConfirm();
}

void TFXCad::SessionSequenceError(const std::string&, const std::string& table, const std::string& column,
                                  const std::string& error) {
    // The frame closes on a sequence error; while closing the error is ignored.
    if (Closing())
        return;
    ShowError(Utf8ToCp1252("Erro ao obter seqüência para ") + table + "." + column + ":" + "\r\n" + error);
    Close(0, true);
}

// ---- confirming and saving ---------------------------------------------------------------------------

void TFXCad::Confirm() {
    DenyEdits();
    // The entry stays disabled through validation and saving; BackToEditing enables it again.
    DE->SetEnabled(false);
    TFXFrameSession::Confirm();
}

bool TFXCad::Validate() {
    // Delete mode skips the entry's field validation.
    return TFXFrameSession::Validate() && (mCadOp == coDelete || DE->ValidateAll());
}

void TFXCad::Save(bool valid) {
    TFXFrameSession::Save(valid);
    if (Closing())
        return;
    if (!valid) {
        BackToEditing();
        return;
    }
    DE->PostEdit(false);
    // Set before ApplyUpdates, so a frame destroyed during the save keeps its keys in
    // GiveKeysBack.
    mSaveInFlight = true;
    bool sent = false;
    try {
        sent = DS->ApplyUpdates(kSavingId);
    } catch (...) {
        mSaveInFlight = false;
        BackToEditing();
        // The state is restored before the exception goes on to the caller.
        throw;
    }
    // Not sent: the data source showed why; the user may correct or cancel.
    if (!sent) {
        mSaveInFlight = false;
        if (!Closing())
            BackToEditing();
    }
}

void TFXCad::BackToEditing() {
    if (!DE->Enabled())
        DE->SetEnabled(true);
    // AllowEdit is only called while a wait is counted.
    if (WaitCount() > 0)
        AllowEdit();
}

void TFXCad::DSApplyUpdates() {
    // In delete mode the records are deleted as the updates are applied, so the save deletes the
    // row.
    if (mCadOp == coDelete)
        DE->DeleteAll();
}

void TFXCad::SaveDone(bool ok, const std::string& error) {
    mSaveInFlight = false;
    if (ok) {
        // mSaved stops GiveKeysBack from freeing keys the committed row now holds.
        mSaved = true;
        if (!Closing())
            Close(1, true);
        return;
    }
    if (Closing())
        return;
    // A record changed or deleted by another session meanwhile: nothing was saved, and what the user
    // typed stays on the screen.
    if (error == kLostUpdateText)
        ShowError(error);
    else if (error != "ROLLBACK")
        ShowError(Utf8ToCp1252("Erro durante execução de comando id: ") + kSavingId + "\r\n" + error);
    // A failed delete closes the frame; other modes return to editing.
    if (mCadOp == coDelete)
        Close(0, true);
    else
        BackToEditing();
}

void TFXCad::SessionSQLError(const std::string& id, const std::string& error) {
    TFXFrameSession::SessionSQLError(id, error);
    // The commit's own answer ends the save (SaveDone).
    if (Closing() || SameText(id, kSavingId))
        return;
    // A running wait and a lookup box show their own errors; statements after a failed one of the
    // save answer "ROLLBACK", which the commit's answer reports.
    if (Waiting(id) || StartsWithText(id, kLookupPrefix) || error == "ROLLBACK") {
        // A tolerated error on the last pending select still ends the initial load as a success.
        if (mInitialLoad && Session().PendingSelects() == 0)
            EndInitialLoad(false);
        return;
    }
    ShowError(Utf8ToCp1252("Erro durante execução de comando id: ") + id + "\r\n" + error);
    if (mInitialLoad) {
        // The record cannot be shown: the registration ends instead of waiting for ever.
        EndInitialLoad(true);
        return;
    }
    // Any other error of a statement closes the frame in delete mode; other modes stay open.
    if (mCadOp == coDelete)
        Close(0, true);
}
