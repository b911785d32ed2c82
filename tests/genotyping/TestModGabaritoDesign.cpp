// A template model drawn on its plate, without a window: the collection order in both directions around
// controls and unused wells, a format change, a stored model taken back, and the model file it writes
// read by the same load that checks files filled in outside.
#include "exchange/UExchangeFixture.h"
#include "genotyping/UXModGabarito.h"
#include "genotyping/UXModGabaritoDesign.h"

#include <string>

namespace {

// "poco:seq:kind[info]" of every well in use, by collection order.
std::string Order(const TXModGabaritoDesign& d) {
    std::string out;
    for (const TXGabaritoWell& w : d.Wells())
        out += (out.empty() ? "" : " ") + w.Poco + ":" + std::to_string(w.SeqColeta) + ":" + w.Amostra +
               w.InfoControle;
    return out;
}

class ModGabaritoDesignTest : public ExchangeTest {};

} // namespace

TEST_F(ModGabaritoDesignTest, TheCollectionOrderFollowsTheDirectionAndSkipsUnusedWells) {
    TXModGabaritoDesign d(2, 3);
    EXPECT_EQ(d.Treatments(), 6);
    d.Mark(1, 2, dkControl, "pos");
    d.Mark(2, 1, dkUnused);
    struct Case {
        TXDesignOrder order;
        const char* expected;
    };
    const Case cases[] = {
        {doColumns, "A1:1:T A2:2:CPOS B2:3:T A3:4:T B3:5:T"},
        {doRows, "A1:1:T A2:2:CPOS A3:3:T B2:4:T B3:5:T"},
    };
    for (const Case& c : cases) {
        d.SetOrder(c.order);
        EXPECT_EQ(Order(d), c.expected) << c.order;
        EXPECT_EQ(d.Well(2, 1).SeqColeta, 0);
    }
    EXPECT_EQ(d.Treatments(), 4);
    EXPECT_EQ(d.Controls(), 1);
    EXPECT_EQ(d.Unused(), 1);

    // A rectangle given by any two corners; a whole row and column; Space's toggle.
    d.Mark(2, 3, 1, 2, dkControl, "");
    EXPECT_EQ(d.Controls(), 4);
    d.MarkRow(1, dkTreatment);
    d.MarkColumn(3, dkUnused);
    d.ToggleTreatment(2, 1);
    d.ToggleTreatment(1, 1);
    EXPECT_EQ(Order(d), "A2:1:T B1:2:T B2:3:C");

    // A larger plate keeps the marks and adds treatments; a smaller one drops what falls outside.
    d.SetFormat(3, 4);
    EXPECT_EQ(Order(d), "A2:1:T A4:2:T B1:3:T B2:4:C B4:5:T C1:6:T C2:7:T C3:8:T C4:9:T");
    d.SetFormat(1, 2);
    EXPECT_EQ(Order(d), "A2:1:T");
}

TEST_F(ModGabaritoDesignTest, AStoredModelComesBackAsItsDesignWithItsOwnOrderUntilItChanges) {
    TXModGabaritoDesign d(16, 24);
    d.MarkRow(16, dkControl, "br");
    d.Mark(1, 1, dkUnused);
    EXPECT_EQ(d.Wells().back().Poco, "P24");
    for (TXDesignOrder order : {doColumns, doRows}) {
        d.SetOrder(order);
        EXPECT_EQ(TXModGabaritoDesign::FromWells(d.Wells()), d) << order;
    }

    // Neither direction: kept as stored, until a mark numbers it again.
    std::vector<TXGabaritoWell> own = TXModGabaritoDesign(1, 3).Wells();
    own[0].SeqColeta = 3;
    own[2].SeqColeta = 1;
    TXModGabaritoDesign back = TXModGabaritoDesign::FromWells(own);
    EXPECT_EQ(back.Well(1, 1).SeqColeta, 3);
    back.Mark(1, 2, dkControl, "x");
    EXPECT_EQ(Order(back), "A1:1:T A2:2:CX A3:3:T");
    EXPECT_EQ(TXModGabaritoDesign::FromWells({}).Rows(), 8) << "nothing stored: a 96-well plate";
    EXPECT_EQ(TXModGabaritoDesign::RowName(27), "AA");
}

TEST_F(ModGabaritoDesignTest, TheWrittenFileIsAModelFileTheLoadTakes) {
    TXModGabaritoDesign d;
    d.Mark(1, 12, 4, 12, dkControl, "ctl");
    d.Mark(5, 12, dkControl, "");
    d.SetOrder(doRows);
    const std::string file = Path("DESENHO.MDB");
    ASSERT_TRUE(d.WriteFile(file)) << LastError();

    TXModGabarito m;
    ASSERT_TRUE(m.Load(file)) << LastError();
    EXPECT_EQ(m.Wells, d.Wells());
    EXPECT_EQ(m.QtePlaca, 1);
    EXPECT_EQ(m.NLinha, 8);
    EXPECT_EQ(m.NColuna, 12);
    EXPECT_EQ(m.PocoUtil, 91);
    EXPECT_EQ(m.PocoControle, 5);
    EXPECT_EQ(m.NomeArquivo, "DESENHO.MDB");

    // An existing file is never overwritten.
    EXPECT_FALSE(d.WriteFile(file));
    EXPECT_FALSE(Errors().empty());
    EXPECT_TRUE(m.Load(file)) << "left as it was";
}
