#pragma once
// The reports of a genotyping project ("Relatórios"): groups, captions, titles, columns and queries,
// and the planting-lot filter each report takes. Every text is Windows-1252.

#include <string>
#include <vector>

// How a column's value is written.
enum TXRelColumnKind {
    rcText,          // as stored, null empty
    rcInteger,       // decimal, null empty
    rcNumber,        // the system's floating-point formatting, null empty
    rcPlateStatus,   // genotip_placa.status as its text
    rcPackageStatus, // genotip_pcte_chipper.status as its text (null: empty)
    rcSeedStatus,    // genotip_placa_poco.status_chipper as its text
    rcError,         // the text of the query that gave the row (duplicate checks)
    rcPackSelected,  // "SIM" when the well belongs to a package, else empty
    rcPackNumber,    // a number of the well's package, empty when it has none
    rcPackText,      // a text of the well's package, empty when it has none
    rcToCollect,     // a package's seeds
    rcCollected,     // its collected seeds (from status 3 on, else 0)
    rcNotCollected   // its seeds not collected (from status 3 on, else 0)
};

struct TXRelColumn {
    std::string Header;
    std::string Field; // the query's column (lower case); empty for computed kinds
    TXRelColumnKind Kind = rcText;
};

// Where a chosen planting lot narrows a report.
enum TXRelLotFilter {
    rlNone,      // never
    rlPlanting,  // the planting's lot
    rlCollection // the collected well's lot
};

struct TXRelQuery {
    std::string Id;      // statement id
    std::string SQL;     // with "{lote}" where the lot condition goes
    std::string Wait;    // the wait panel's line while it runs
    std::string Error;   // rcError's text for its rows
    bool Counts = false; // rows that feed the package columns, not lines
};

struct TXRelReport {
    int Group = 0;  // 1..5
    int Number = 0; // within the group
    std::string Caption;
    std::string Title;    // before the project code; empty: no title line
    std::string TitleEnd; // after it: ")." or ").;"
    std::vector<TXRelColumn> Columns;
    std::vector<TXRelQuery> Queries;
    TXRelLotFilter Lot = rlNone;
    bool ChipperOnly = false;
};

class TXGenotipagemRelTable {
public:
    // "1- Genotipagem - Geral" .. "5 - Chipper".
    static const std::vector<std::string>& Groups();
    static constexpr int kChipperGroup = 5;
    static const char* const kNotChipper; // "O Tipo de Coleta do Projeto não é CHIPPER."

    static const std::vector<TXRelReport>& All();
    // The reports listed for a group (4/4 only for a Chipper project).
    static std::vector<const TXRelReport*> Reports(int group, bool chipper);
    static const TXRelReport* Find(int group, int number);

    // The title line as the writer's values ("...(PRJ).", "" for a title ending in ";"); empty when the
    // report has none.
    static std::vector<std::string> TitleValues(const TXRelReport& report, const std::string& code);
    // The header line's values, the last one empty (every field is followed by ";").
    static std::vector<std::string> HeaderValues(const TXRelReport& report);
    // A query's text with the lot condition when a lot is chosen and the report takes one.
    static std::string SQL(const TXRelReport& report, const TXRelQuery& query, bool lotChosen);

    static std::string PlateStatusText(long long status);
    static std::string PackageStatusText(long long status); // null read as -1
    static std::string SeedStatusText(long long status);
};
