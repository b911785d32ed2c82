#pragma once
// A registration screen built from its registry pair: caption, size, the main record set, the key
// label, upper-case, number and lookup edits, the required and must-exist checks, the crop panel of
// crop-bound records, and the usual load (a new record keyed from the table's sequence, or the record
// of the parameter "id").

#include "frames/UFXCad.h"

#include <map>
#include <string>

class QLineEdit;
class TFCulturaPanel;
struct TXRegistryPair;

class TFRegistryCad : public TFXCad {
    Q_OBJECT
public:
    TFRegistryCad(QWidget* container, const TXRegistryPair& pair);

    const TXRegistryPair& Pair() const { return mPair; }
    // The control of a field of the pair (nullptr for another field).
    QWidget* Control(const std::string& field) const;
    QLineEdit* Edit(const std::string& field) const;
    // The crop panel of a crop-bound record; nullptr otherwise.
    TFCulturaPanel* CropPanel() const { return mPanel; }
    // The parameter "id_cultura"; -1 without one.
    int CropParam();

protected:
    void LoadRecords() override;
    // A new record at index, before its key is asked for (the crop is set already).
    virtual void NewRecord(int index) { (void)index; }
    // The exit check of a control; the default runs the pair's checks. Screens add theirs.
    virtual bool CheckField(const std::string& field, QWidget* control);
    // Runs the select prepared in Session().SQL() under id, waits for it without limit and releases it:
    // the number of rows (the first row's first column in firstValue), or -1 when the field is invalid
    // because the wait failed (its message shown) or a check under the same id still waits (then
    // "Aguarde, consulta em andamento" is queued on control and nothing is sent).
    int CheckQuery(QWidget* control, const std::string& id, std::string* firstValue = nullptr);
    // Records of detail appended before the master's key arrived have a null field: it takes value.
    static void FillNullLink(TXDataEntry& detail, const std::string& field, int64_t value);

private:
    const TXRegistryPair& mPair;
    std::map<std::string, QWidget*> mControls;
    TFCulturaPanel* mPanel = nullptr;
};

// An edit that turns typed letters into upper case, holding at most maxLength characters.
QLineEdit* NewUpperEdit(int maxLength, QWidget* parent = nullptr);
