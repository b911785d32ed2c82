/*
 * Test double for the frame's data-entry interface: an in-memory list of records, each mapping
 * field names to values, with a current index that the frame reads and moves through the
 * overridden calls. The calls that have effects beyond the data (append, post, data loaded, tab
 * stops) are appended as text lines to Log, so tests can compare the sequence or count lines with
 * Count. RefuseAppend and RefusePost make those calls fail, and Controls decides which widgets
 * count as bound.
 */
#pragma once
// A small data entry for the frame-base tests: records of named values, bound controls, and a log of
// what the frame asked of it. It stands where the frames library's data entry will go.

#include "foundation/UXText.h"
#include "shell/UXCallTarget.h"

#include <QObject>
#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

class TTestCallTarget : public QObject, public TXCallTarget {
public:
    explicit TTestCallTarget(QObject* owner, std::string name = "DETest")
        : QObject(owner), Name(std::move(name)) {}

    QObject* CallTargetObject() override { return this; }
    std::string DataEntryName() const override { return Name; }
    std::string DataEntryId() const override { return Id; }
    bool BindsControl(const QWidget* control) const override { return Controls.count(control) > 0; }
    // A current record exists only while Index lies inside Records; the start value -1 and any
    // index at or past the end mean none, so GetValue then yields null and SetValue does nothing.
    bool HasCurrent() const override { return Index >= 0 && Index < static_cast<int>(Records.size()); }
    int RecordIndex() const override { return Index; }
    void SetRecordIndex(int index) override { Index = index; }
    bool AppendRecord() override {
        Log.push_back("append");
        // The attempt is logged even when refused; on success the new empty record becomes
        // current.
        if (RefuseAppend)
            return false;
        Records.emplace_back();
        Index = static_cast<int>(Records.size()) - 1;
        return true;
    }
    // Reads match names case-insensitively through SameText, while SetValue stores keys
    // upper-cased, so a write to "nome" is found by a read of "NOME".
    TXVariant GetValue(const std::string& field) const override {
        if (!HasCurrent())
            return TXVariant::Null();
        for (const auto& [k, v] : Records[Index])
            if (SameText(k, field))
                return v;
        return TXVariant::Null();
    }
    void SetValue(const std::string& field, const TXVariant& value) override {
        if (HasCurrent())
            Records[Index][UpperCase(field)] = value;
    }
    void CalledDataLoaded(const std::string& callId) override {
        Log.push_back("loaded " + callId + " " + std::to_string(Index));
    }
    bool PostEdit(bool validate) override {
        Log.push_back(validate ? "post validate" : "post");
        return !RefusePost;
    }
    void UpdateTabStops() override { Log.push_back("tabstops"); }

    // Value of field in record i ("" for null), for checks.
    std::string At(int i, const std::string& field) const {
        // Looks up the upper-cased name, matching how SetValue stores keys; at() throws for an
        // index out of range, while an absent field or a null or empty value gives an empty
        // string.
        auto it = Records.at(static_cast<size_t>(i)).find(UpperCase(field));
        return it == Records[i].end() || it->second.IsEmptyOrNull() ? std::string() : it->second.AsString();
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : Log)
            n += l == line;
        return n;
    }

    std::string Name;
    std::string Id = "de.test";
    std::set<const QWidget*> Controls;
    std::vector<std::map<std::string, TXVariant>> Records;
    int Index = -1;
    bool RefuseAppend = false;
    bool RefusePost = false;
    std::vector<std::string> Log;
};
