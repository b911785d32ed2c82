#pragma once
// Helpers of the chipper tests: a wait panel that records its progress line, and result sets built in
// memory.

#include "chipper/UXWaitLines.h"
#include "foundation/UXVariant.h"
#include "sql/UXSQLRecordList.h"

#include <memory>
#include <string>
#include <vector>

class RecordingWait : public TXWaitLines {
public:
    std::string Lines[3] = {"Aguarde", "Etapa", "Progresso anterior"};
    std::vector<std::string> Progress; // every text set on the progress line
    int Refreshes = 0;

    std::string GetText(int line) const override { return Lines[line]; }
    void SetText(int line, const std::string& text) override {
        Lines[line] = text;
        if (line == ProgressLine)
            Progress.push_back(text);
    }
    void Refresh() override { ++Refreshes; }
};

inline std::unique_ptr<TXSQLRecordList> Rows(const std::vector<std::string>& fields,
                                             const std::vector<std::vector<TXVariant>>& rows) {
    auto list = std::make_unique<TXSQLRecordList>();
    for (const auto& f : fields)
        list->Struct.AddField(f, sftString);
    for (const auto& row : rows) {
        const int i = list->InsertRecord(-1, rsLoaded);
        for (size_t k = 0; k < row.size(); ++k)
            list->Record(i).SetValue(k, fields.size(), row[k]);
    }
    return list;
}
