#pragma once
// A template model drawn on its plate instead of typed into a model file: rows x columns wells, each a
// treatment ("T"), a control ("C", with the text printed in it) or unused, and the collection order that
// follows the chosen direction over the wells in use. It writes the same model file "Modelo MDB" makes,
// filled in, so that "Carregar Modelo" checks a drawn model exactly as one filled in outside. Texts are
// Windows-1252.

#include "genotyping/UXModGabarito.h"

#include <string>
#include <vector>

// The same numbers as the plate view's kinds, so the wells are drawn without translation.
enum TXDesignKind { dkUnused = 0, dkTreatment = 1, dkControl = 2 };
// How the lab walks the plate: A1, B1, C1 ... (down the columns) or A1, A2, A3 ... (along the rows).
enum TXDesignOrder { doColumns, doRows };

struct TXDesignWell {
    TXDesignKind Kind = dkTreatment;
    std::string InfoControle; // controls only
    int SeqColeta = 0;        // 0 for an unused well
    bool operator==(const TXDesignWell&) const = default;
};

class TXModGabaritoDesign {
public:
    static constexpr int kMaxRows = 32;
    static constexpr int kMaxColumns = 48;

    // Every well a treatment, collected down the columns.
    explicit TXModGabaritoDesign(int rows = 8, int columns = 12);

    // The design of a stored model: its size is the span of its wells, wells not listed are unused and
    // the stored collection order is kept until the design changes.
    static TXModGabaritoDesign FromWells(const std::vector<TXGabaritoWell>& wells);

    int Rows() const { return mRows; }
    int Columns() const { return mColumns; }
    // Wells already marked keep their marks; new ones are treatments.
    void SetFormat(int rows, int columns);
    TXDesignOrder Order() const { return mOrder; }
    void SetOrder(TXDesignOrder order);

    bool Contains(int row, int column) const;
    // row and column from 1.
    const TXDesignWell& Well(int row, int column) const;
    // Marks the wells of the rectangle between two corners (a single well, a row, a column...).
    void Mark(int row1, int column1, int row2, int column2, TXDesignKind kind,
              const std::string& infoControle = {});
    void Mark(int row, int column, TXDesignKind kind, const std::string& infoControle = {}) {
        Mark(row, column, row, column, kind, infoControle);
    }
    void MarkRow(int row, TXDesignKind kind, const std::string& infoControle = {});
    void MarkColumn(int column, TXDesignKind kind, const std::string& infoControle = {});
    // A treatment becomes unused; anything else a treatment.
    void ToggleTreatment(int row, int column);

    int Treatments() const { return Count(dkTreatment); }
    int Controls() const { return Count(dkControl); }
    int Unused() const { return Count(dkUnused); }

    // "A".."Z", "AA", "AB", ...; a well is its row's name and its column: "A1", "P24".
    static std::string RowName(int row);
    static std::string WellName(int row, int column);

    // The wells in use as the model file holds them: plate 1, by collection order.
    std::vector<TXGabaritoWell> Wells() const;
    // Creates fileName (which must not exist) as "Modelo MDB" does and fills Mod_Gabarito with Wells().
    // On failure the layer's message was shown and no file is left.
    bool WriteFile(const std::string& fileName) const;

    bool operator==(const TXModGabaritoDesign&) const = default;

private:
    TXDesignWell& At(int row, int column);
    int Count(TXDesignKind kind) const;
    // The collection order of the wells in use, in the chosen direction, from 1.
    void Renumber();

    int mRows = 0;
    int mColumns = 0;
    TXDesignOrder mOrder = doColumns;
    std::vector<TXDesignWell> mWells; // row by row
};
