#pragma once
// What the frame base needs of a data entry: the call protocol writes the returned records into it,
// CallFromControl finds the entry that binds a control, the Tab key posts its focused control, and
// the lookup checks read and write its fields. The data entry of the frames library implements it;
// a grid hands over the target of its data entry.
//
// A data entry is found by its frame as a QObject descendant of the frame (not of a frame nested in
// it) that derives from TXCallTarget.

#include "foundation/UXVariant.h"

#include <string>

class QObject;
class QWidget;

class TXCallTarget {
public:
    virtual ~TXCallTarget() = default;

    // The object that carries the target, watched so a destroyed entry is never touched.
    virtual QObject* CallTargetObject() = 0;
    // The component's name ("problema ao inserir linha no DE " + name) and its Id property.
    virtual std::string DataEntryName() const = 0;
    virtual std::string DataEntryId() const = 0;

    // Whether control is one of the entry's bound controls.
    virtual bool BindsControl(const QWidget* control) const = 0;

    virtual bool HasCurrent() const = 0;
    virtual int RecordIndex() const = 0;
    virtual void SetRecordIndex(int index) = 0;
    // Appends an empty record at the end and makes it current; false when it was refused.
    virtual bool AppendRecord() = 0;

    // The current record's field; null when there is no current record.
    virtual TXVariant GetValue(const std::string& field) const = 0;
    // Writes the current record's field (tracked like a user's edit) and shows it.
    virtual void SetValue(const std::string& field, const TXVariant& value) = 0;

    // Fires the entry's OnCalledDataLoaded (entry, call id) after a returned record was applied.
    virtual void CalledDataLoaded(const std::string& callId) = 0;

    // Posts the focused control's pending edit, with the exit validation when validate; false when
    // the validation refused the value.
    virtual bool PostEdit(bool validate) = 0;
    virtual void UpdateTabStops() = 0;
};
