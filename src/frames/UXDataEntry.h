#pragma once
// Binds the controls of a screen to the fields of one record set of a data source: fills them from the
// current record, posts every change of the focused control into it at once, checks a control when the
// user leaves it after a change, moves between records, inserts and deletes them and checks them all
// before a save. Entries form master/detail trees: a detail shows the records of the master's current
// record only.

#include "foundation/UXVariant.h"
#include "shell/UXCallTarget.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TXDataList;
class TXDataSource;
class TXEditController;
class TXGridDE;
class TXSQL;

class TXDataEntry : public QObject, public TXCallTarget {
    Q_OBJECT
public:
    // parent is the frame: EditList names its controls.
    explicit TXDataEntry(QObject* parent = nullptr);
    ~TXDataEntry() override;

    std::string Name() const { return objectName().toStdString(); }

    // ---- properties
    TXDataSource* DataSource() const;
    void SetDataSource(TXDataSource* ds);
    const std::string& Id() const { return mId; }
    void SetId(std::string id) { mId = std::move(id); }
    TXDataEntry* Master() const { return mMaster; }
    // Registers this entry as a detail of master; ignored when master is this entry or one of its details.
    void SetMaster(TXDataEntry* master);
    const std::vector<TXDataEntry*>& Details() const { return mDetails; }
    const std::vector<std::string>& EditList() const { return mEditList; }
    // Lines "control=field", "control" or "/field"; rebuilds the controllers once loaded.
    void SetEditList(std::vector<std::string> lines);
    const std::string& EditListErrors() const { return mEditListErrors; }
    bool Focused() const { return mFocused != nullptr; }
    bool Enabled() const { return mEnabled; }
    bool IsLoaded() const { return mLoaded; }
    bool Validating() const { return mValidating; }

    // ---- events
    std::function<void(TXDataEntry& pde, const std::string& pid)> OnCalledDataLoaded;
    std::function<void(TXDataEntry& pde, QWidget* e, bool& canfocus)> OnEditEnter;
    std::function<void(TXDataEntry& pde, QWidget* e, bool& valid)> OnEditExit;
    std::function<void(TXDataEntry& pde, QWidget* e, TXVariant& value)> OnEditRead;
    std::function<void(TXDataEntry& pde, QWidget* e, TXVariant& value)> OnEditWrite;
    // After the change of control e was posted (the place for a screen's own change handling).
    std::function<void(TXDataEntry& pde, QWidget* e)> OnEditChanged;
    std::function<void(TXDataEntry& pde)> OnEditsLoaded;
    std::function<void(TXDataEntry& pde, int newpos, bool& Allow)> OnRecordChanging;
    std::function<void(TXDataEntry& pde, int oldpos)> OnRecordChanged;
    std::function<void(TXDataEntry& pde)> OnRecordInserted;
    std::function<void(TXDataEntry& pde)> OnRecordDeleting;
    std::function<void(TXDataEntry& pde)> OnRecordsLoaded;
    std::function<void(TXDataEntry& pde, bool& valid)> OnValid;

    // The screen design is complete: builds the controllers (controls cleared, entry not loaded).
    void Loaded();

    // ---- values by field name of EditList
    TXVariant GetValue(const std::string& field) const override; // null without a current record
    void SetValue(const std::string& field, const TXVariant& value) override;
    TXVariant GetValueAt(int index, const std::string& field) const;
    void SetValueAt(int index, const std::string& field, const TXVariant& value);
    TXEditController* Controller(const std::string& field) const; // nullptr when not in EditList
    TXEditController* ControllerOf(const QWidget* control) const;
    const std::vector<std::unique_ptr<TXEditController>>& Controllers() const { return mControllers; }

    // ---- records
    int RecordCount() const;
    int RecordIndex() const override;
    void SetRecordIndex(int index) override { ChangeRecord(index); }
    // SetRecordIndex that tells whether the move happened (false: OnRecordChanging refused it).
    bool ChangeRecord(int index);
    bool First() { return ChangeRecord(0); }
    bool Next() { return ChangeRecord(RecordIndex() + 1); }
    bool HasCurrent() const override;
    uint8_t RecordState(int index = -1) const;
    bool Exists(const TXDataList& keyValues) const;
    // Inserts an empty record (index -1 or beyond the end: appended) and makes it current; false when the
    // pending edit failed its check or the move to the new record was refused (no record is left then).
    bool InsertRecord(int index, uint8_t state);
    void DeleteRecord();
    void DeleteAll();

    // ---- display and editing
    void SetLoaded(bool flag);
    void SetEnabled(bool flag);
    void LoadEdits();
    void ClearEdits();
    bool PostEdit(bool validate) override;
    void UpdateTabStops() override;
    bool ValidateAll();
    void RefreshDetails();
    void SetFiltered(bool flag);
    TXDataEntry* Root();
    TXSQL* Statement() const;
    TXDataList& Filter() const;

    // grid must be a TXGridDE ("RegisterGridDE must receive a TXGridDE parameter").
    void RegisterGridDE(QObject* grid);
    void UnregisterGridDE(QObject* grid);

    // ---- what the frame's call protocol and Tab key use
    QObject* CallTargetObject() override { return this; }
    std::string DataEntryName() const override { return Name(); }
    std::string DataEntryId() const override { return mId; }
    bool BindsControl(const QWidget* control) const override { return ControllerOf(control) != nullptr; }
    bool AppendRecord() override;
    void CalledDataLoaded(const std::string& callId) override;

    // ---- for the controllers
    void ControlChanged(TXEditController& controller);
    void BringControlIntoView(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TXDataSource& DS() const; // "DataSource not defined in DataEntry NAME"
    TXEditController& Registered(const std::string& field) const;
    void BuildControllers();
    void DropControllers();
    void EditEnter(TXEditController& c);
    void EditExit(TXEditController& c);
    void ClearFocusedTree();
    void Refocus(TXEditController& c);
    // Whether the enter rule refuses the control under a mouse event (the event is then dropped).
    bool MouseRefused(QWidget* watched);
    void FocusAfter(QWidget* control);
    void Store(TXEditController& c, const TXVariant& value); // posts without writing back
    void WriteControl(TXEditController& c, TXVariant value);
    void MoveDirect(int index); // a move that is not the user's: never refused
    void DeleteLinkedTo(TXDataEntry& master);
    void DeleteCurrentWithDetails();
    void RefreshGrids();
    void GridsToRow();

    QPointer<TXDataSource> mDataSource;
    std::string mId;
    QPointer<TXDataEntry> mMaster;
    std::vector<TXDataEntry*> mDetails;
    std::vector<std::string> mEditList;
    std::string mEditListErrors;
    std::vector<std::unique_ptr<TXEditController>> mControllers;
    TXEditController* mFocused = nullptr;
    TXEditController* mLastFocused = nullptr;
    TXVariant mEnterValue;
    std::vector<QPointer<QObject>> mGrids;
    bool mDesignLoaded = false;
    bool mEnabled = false;
    bool mLoaded = false;
    bool mValidating = false;
    int mWriting = 0; // writes of the entry's own into controls: not user changes
};
