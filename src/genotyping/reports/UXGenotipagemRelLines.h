#pragma once
// The lines of a report: one row of a report's query as the values the CSV writer joins, after the
// column rules of the report table (texts as stored, numbers, status texts, the package columns).

#include "genotyping/reports/UXGenotipagemRelTable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TXSQL;

class TXGenotipagemRelLines {
public:
    // Binds the columns of report to the fields of rows (the rows of query); call before Line.
    void Bind(const TXRelReport& report, const TXRelQuery& query, const TXSQL& rows);
    // Row row as values, the last one empty (every field is followed by ";"). out's strings are reused.
    void Line(const TXSQL& rows, int row, std::vector<std::string>& out) const;

    // The seeds not collected per package, from the rows of a counts query (id_pcte_chipper,
    // status_chipper, count_smt_nsel).
    void AddCounts(const TXSQL& rows);
    void ClearCounts() { mNotCollected.clear(); }
    int64_t NotCollected(int64_t package) const;

private:
    struct TBound {
        TXRelColumnKind Kind = rcText;
        int Field = -1;
    };
    std::string mError;
    std::vector<TBound> mColumns;
    int mPackage = -1; // the well's package id (merge_order_sequence)
    int mPackId = -1;  // a package row's own id and status (the package report)
    int mPackStatus = -1;
    int mToCollect = -1;
    std::map<int64_t, int64_t> mNotCollected;
};
