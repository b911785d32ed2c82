#pragma once
// Base of every registration screen: one record (with its details) opened for inclusion, change,
// consultation or deletion. The screen is loaded when its session is ready, edited through the data
// entry DE over the data source DS, and saved by "Confirma" in one transaction; "Cancela" closes
// without saving and gives the key values it drew from the server's sequences back.
//
// A concrete screen, in its constructor: sets DS->Script, adds its controls to PDE (AddControl puts
// them in PDE's form and DE's field list), creates its detail entries (NewDataEntry) and either sets
// MainTable (the usual load: a new record with the key "id" drawn from the table's sequence, or the
// record of the parameter "id") or overrides LoadRecords. Field checks go in DE->OnEditExit.

#include "frames/UFXFrameSession.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFormLayout;
class QLabel;
class QPushButton;
class TXCadControl;
class TXDataEntry;
class TXDataSource;

enum TCadOp { coNone = 0, coInsert = 1, coUpdate = 2, coConsult = 3, coDelete = 4 };

// One key value asked of a server sequence for a field of a data entry.
struct TCadReqSeq {
    std::string Id; // the request's id ("$$$reqseqauto" + a number)
    TXDataEntry* DataEntry = nullptr;
    std::string EntryField;
    std::string Table;
    std::string Column;
    int64_t Value = 0; // once received
};

class TFXCad : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFXCad(QWidget* container);
    ~TFXCad() override;

    // ---- components
    QLabel* PCadOp = nullptr; // the operation, on top
    QWidget* PDE = nullptr;   // the screen's data controls
    QPushButton* BConfirm = nullptr;
    QPushButton* BCancel = nullptr;
    TXDataSource* DS = nullptr;         // on Session()
    TXDataEntry* DE = nullptr;          // the main entry (its Id is MainTable's unless set)
    TXCadControl* CadControl = nullptr; // the frame control: caption, first control, size

    // ---- state
    TCadOp CadOp() const { return mCadOp; }
    int ConfirmDenyCount() const { return mConfirmDenyCount; }
    bool InitialLoad() const { return mInitialLoad; }
    const std::vector<TCadReqSeq>& SequenceRequests() const { return mSequenceRequests; }
    const std::vector<TCadReqSeq>& AssignedSequences() const { return mAssignedSequences; }
    // A save was sent and its commit is not answered yet.
    bool SaveInFlight() const { return mSaveInFlight; }

    // The table of the usual load (see LoadRecords); empty when the screen loads itself.
    std::string MainTable;

    // ---- frame operations
    bool Validate() override;
    void Save(bool valid) override;
    void Confirm() override;
    void SetCadOp(int op) override;
    void SetUpdateMode() override { SetCadOp(coUpdate); }

    // ---- registration operations
    // Ends one DenyConfirm; "AllowConfirm out of DenyConfirm" without one. BConfirm is enabled at 0.
    virtual void AllowConfirm();
    virtual void DenyConfirm();
    // A key value was stored in record index of dataEntry (-1: no record took it and it went back).
    virtual void SequenceAssigned(TXDataEntry& dataEntry, int index, int64_t value, const std::string& column,
                                  const std::string& table, const std::string& entryField);

    // Asks one new value of the sequence table.column for entryField of dataEntry; BConfirm stays
    // disabled until it arrives.
    void RequestSequence(TXDataEntry& dataEntry, const std::string& entryField, const std::string& column,
                         const std::string& table);
    // Every top-level data entry whose record set id is id (every one when id is empty) is loaded:
    // enabled and showing its records.
    void MarkLoaded(const std::string& id = {});

    // ---- building a screen
    // Another data entry of this frame on DS (a detail when master is given).
    TXDataEntry* NewDataEntry(const std::string& name, const std::string& id, TXDataEntry* master = nullptr);
    // Puts control in PDE's form with caption as its label (none when empty) and binds it to field of
    // entry (DE when none): the control is named "E" + field unless it has a name.
    QWidget* AddControl(const QString& caption, QWidget* control, const std::string& field,
                        TXDataEntry* entry = nullptr);
    // PDE's form layout, made on first use (above the rows of a box layout the screen gave PDE). Rows
    // that span it (a grid, a group) go in with Form()->addRow(widget).
    QFormLayout* Form();
    // Starts sql as a select whose result becomes entry's record set, with the integer parameter "id"
    // from the parameter "id" of the frame.
    void SelectById(TXDataEntry& entry, const std::string& sql);
    // Starts the session's current statement as the select of entry's record set.
    void SelectInto(TXDataEntry& entry);

protected:
    // The session is ready: an inclusion appends its record and requests its keys, the other
    // operations start the selects of their records. With MainTable set: DE gets a new record and its
    // "id" from the sequence MainTable.id, or the select "SELECT * FROM " + MainTable + " WHERE id=:id".
    virtual void LoadRecords();
    // Inside the save transaction, before the statements are generated: a deletion deletes every record
    // of DE and of its details. Screens add their own writes and call this.
    virtual void DSApplyUpdates();
    // The commit was answered: saved, or the server's text ("ROLLBACK" when a statement failed before).
    virtual void SaveDone(bool ok, const std::string& error);

    void SessionReady() final;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;
    virtual void SessionSequence(const std::string& id, const std::string& table, const std::string& column,
                                 int64_t value);
    virtual void SessionSequenceError(const std::string& id, const std::string& table,
                                      const std::string& column, const std::string& error);

private:
    void LoadDesign();
    void PutButtonsLast();
    void EndInitialLoad(bool failed);
    void BackToEditing();
    void GiveKeysBack();
    std::vector<TXDataEntry*> DataEntries() const;

    TCadOp mCadOp = coNone;
    int mConfirmDenyCount = 0;
    bool mInitialLoad = false;
    bool mReadySeen = false;
    bool mDesignLoaded = false;
    bool mSaveInFlight = false;
    bool mSaved = false;
    int mNextRequest = 0;
    std::vector<TCadReqSeq> mSequenceRequests;
    std::vector<TCadReqSeq> mAssignedSequences;
    QFormLayout* mForm = nullptr;
    // A member, not a Qt child: it leaves the session's notify list on destruction, so it must die
    // before the session of the base class does.
    std::unique_ptr<TXDataSource> mDS;
};
