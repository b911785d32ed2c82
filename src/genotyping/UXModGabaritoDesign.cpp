/*
 * Editable grid for one plate's template: rows by columns wells, each unused, treatment or
 * control, each used well carrying a collection sequence number. The editing methods SetFormat,
 * SetOrder and Mark (and its row, column and toggle wrappers) each end in Renumber, which numbers
 * the used wells 1..n along rows or columns as mOrder says. FromWells builds a grid from loaded
 * wells and keeps their stored numbers. Wells() turns the grid back into plate-1 records sorted by
 * sequence. WriteFile creates a new model file, inserts those records and deletes the file if
 * anything fails.
 */
#include "genotyping/UXModGabaritoDesign.h"

#include "exchange/UDB_Struct.h"
#include "exchange/UTBStruct_MDB.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

TXModGabaritoDesign::TXModGabaritoDesign(int rows, int columns) {
    SetFormat(rows, columns);
}

// The grid size is the largest row and column found, capped at kMaxRows and kMaxColumns; wells
// beyond the cap are skipped.
TXModGabaritoDesign TXModGabaritoDesign::FromWells(const std::vector<TXGabaritoWell>& wells) {
    int rows = 0, columns = 0;
    for (const TXGabaritoWell& w : wells) {
        rows = std::max(rows, w.Linha);
        columns = std::max(columns, w.Coluna);
    }
    // No wells, or none with a positive row and column, gives the default design.
    if (rows <= 0 || columns <= 0)
        return TXModGabaritoDesign();
    TXModGabaritoDesign d(std::min(rows, kMaxRows), std::min(columns, kMaxColumns));
    // Every well starts unused, so only the listed wells become used.
    for (TXDesignWell& w : d.mWells)
        w = {dkUnused, {}, 0};
    for (const TXGabaritoWell& w : wells) {
        if (!d.Contains(w.Linha, w.Coluna))
            continue;
        // A control is "C" after trimming, in any case; any other value is a treatment.
        const bool control = SameText(Trim(w.Amostra), "C");
        d.At(w.Linha, w.Coluna) = {control ? dkControl : dkTreatment,
                                   control ? w.InfoControle : std::string(), w.SeqColeta};
    }
    // The direction the stored order follows; an order of its own stays until the design changes.
    TXModGabaritoDesign byRows = d;
    byRows.SetOrder(doRows);
    // If renumbering by rows reproduces the stored numbers exactly, the order is rows; otherwise
    // mOrder keeps its default.
    if (byRows.mWells == d.mWells)
        d.mOrder = doRows;
    return d;
}

void TXModGabaritoDesign::SetFormat(int rows, int columns) {
    rows = std::clamp(rows, 1, kMaxRows);
    columns = std::clamp(columns, 1, kMaxColumns);
    // Wells in the area the old and new sizes share are kept, the rest start default: going from
    // 8x12 to 4x6 keeps A1..D6. The index uses the new width, while Well still reads with the old
    // one.
    std::vector<TXDesignWell> next(static_cast<size_t>(rows * columns));
    for (int r = 1; r <= std::min(rows, mRows); ++r)
        for (int c = 1; c <= std::min(columns, mColumns); ++c)
            next[static_cast<size_t>((r - 1) * columns + c - 1)] = Well(r, c);
    mRows = rows;
    mColumns = columns;
    mWells = std::move(next);
    Renumber();
}

void TXModGabaritoDesign::SetOrder(TXDesignOrder order) {
    mOrder = order;
    Renumber();
}

bool TXModGabaritoDesign::Contains(int row, int column) const {
    return row >= 1 && row <= mRows && column >= 1 && column <= mColumns;
}

const TXDesignWell& TXModGabaritoDesign::Well(int row, int column) const {
    if (!Contains(row, column))
        throw std::out_of_range("well " + std::to_string(row) + "," + std::to_string(column));
    // Wells are stored row by row, so row 2, column 3 of a 12-column grid is index 14.
    return mWells[static_cast<size_t>((row - 1) * mColumns + column - 1)];
}

TXDesignWell& TXModGabaritoDesign::At(int row, int column) {
    // Reuses the const overload's bounds check; an out-of-range well throws std::out_of_range.
    return const_cast<TXDesignWell&>(std::as_const(*this).Well(row, column));
}

void TXModGabaritoDesign::Mark(int row1, int column1, int row2, int column2, TXDesignKind kind,
                               const std::string& infoControle) {
    // The corners may come in any order and the rectangle is clipped to the grid: (5,3) to (2,10)
    // on 8x12 marks rows 2..5, columns 3..10. A rectangle wholly outside the grid marks nothing.
    const int top = std::max(std::min(row1, row2), 1), bottom = std::min(std::max(row1, row2), mRows);
    const int left = std::max(std::min(column1, column2), 1),
              right = std::min(std::max(column1, column2), mColumns);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            TXDesignWell& w = At(r, c);
            w.Kind = kind;
            // Control info is stored upper-cased, and is cleared for every other kind.
            w.InfoControle = kind == dkControl ? AnsiUpperCase(infoControle) : std::string();
        }
    Renumber();
}

void TXModGabaritoDesign::MarkRow(int row, TXDesignKind kind, const std::string& infoControle) {
    Mark(row, 1, row, mColumns, kind, infoControle);
}

void TXModGabaritoDesign::MarkColumn(int column, TXDesignKind kind, const std::string& infoControle) {
    Mark(1, column, mRows, column, kind, infoControle);
}

void TXModGabaritoDesign::ToggleTreatment(int row, int column) {
    // A treatment becomes unused and any other well, a control included, becomes a treatment,
    // which drops its control info.
    Mark(row, column, Well(row, column).Kind == dkTreatment ? dkUnused : dkTreatment);
}

int TXModGabaritoDesign::Count(TXDesignKind kind) const {
    return static_cast<int>(std::count_if(mWells.begin(), mWells.end(),
                                          [kind](const TXDesignWell& w) { return w.Kind == kind; }));
}

// In a 2x3 grid with B1 unused, rows give A1=1 A2=2 A3=3 B2=4 B3=5; columns give A1=1 A2=2 B2=3
// A3=4 B3=5. Unused wells get 0.
void TXModGabaritoDesign::Renumber() {
    int seq = 0;
    const bool byRows = mOrder == doRows;
    const int outer = byRows ? mRows : mColumns, inner = byRows ? mColumns : mRows;
    for (int o = 1; o <= outer; ++o)
        for (int i = 1; i <= inner; ++i) {
            TXDesignWell& w = byRows ? At(o, i) : At(i, o);
            w.SeqColeta = w.Kind == dkUnused ? 0 : ++seq;
        }
}

// Bijective base 26: 1 is A, 26 is Z, 27 is AA, 28 is AB; 0 or less gives empty text.
std::string TXModGabaritoDesign::RowName(int row) {
    std::string name;
    for (int n = row; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

std::string TXModGabaritoDesign::WellName(int row, int column) {
    return RowName(row) + std::to_string(column);
}

std::vector<TXGabaritoWell> TXModGabaritoDesign::Wells() const {
    std::vector<TXGabaritoWell> out;
    for (int r = 1; r <= mRows; ++r)
        for (int c = 1; c <= mColumns; ++c) {
            const TXDesignWell& w = Well(r, c);
            if (w.Kind == dkUnused)
                continue;
            out.push_back({1, w.SeqColeta, r, c, WellName(r, c), w.Kind == dkControl ? "C" : "T",
                           w.Kind == dkControl ? w.InfoControle : std::string()});
        }
    // The sort is stable, so wells with equal numbers keep their row-by-row order.
    std::stable_sort(out.begin(), out.end(), [](const TXGabaritoWell& a, const TXGabaritoWell& b) {
        return a.SeqColeta < b.SeqColeta;
    });
    return out;
}

bool TXModGabaritoDesign::WriteFile(const std::string& fileName) const {
    TXMDBConnection conn;
    TDB_Struct db;
    db.SetConnection(&conn);
    db.SetFileName(fileName);
    // If the file cannot be created, nothing is removed here.
    if (!CreateMDBFile(db, mdkModGabarito)) // shows its own message
        return false;
    bool ok = false;
    try {
        ok = db.Connect(true);
        auto insert =
            ok ? MDBPrepareSQL(&conn, "INSERT INTO Mod_Gabarito (PLACA, SEQUENCIA_COLETA, LINHA, COLUNA, "
                                      "POCO, AMOSTRA, INFO_CONTROLE) VALUES (:placa, :seq, :linha, "
                                      ":coluna, :poco, :amostra, :info)")
               : nullptr;
        // A failed Connect leaves insert null, so the save fails without a message of its own.
        ok = insert != nullptr;
        if (ok) {
            conn.BeginTrans();
            // One prepared statement is rebound for each well, inside a single transaction.
            for (const TXGabaritoWell& w : Wells()) {
                insert->SetInteger("placa", w.Placa);
                insert->SetInteger("seq", w.SeqColeta);
                insert->SetInteger("linha", w.Linha);
                insert->SetInteger("coluna", w.Coluna);
                insert->SetText("poco", w.Poco);
                insert->SetText("amostra", w.Amostra);
                // An empty control info is stored as NULL rather than as empty text.
                if (w.InfoControle.empty())
                    insert->SetNull("info");
                else
                    insert->SetText("info", w.InfoControle);
                insert->ExecSQL();
            }
            conn.CommitTrans();
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
        ok = false;
    }
    // Closed before the removal below, so the connection no longer holds the file it created.
    conn.Close();
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(fileName, ec);
    }
    return ok;
}
