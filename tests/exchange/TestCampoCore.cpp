// The decisions of the field imports without a data server: which wells of a collected plate are
// inserted, updated (and which repetition) or left; the statuses plates take; which plantings are
// written; the texts of reaching past the lists.

#include "exchange/UImp_Coleta.h"
#include "exchange/UImp_Plantio.h"
#include "foundation/UCp1252.h"

#include <gtest/gtest.h>

namespace {

// Builds a file well of plate 1 with planting origin "P1", collecting user 10 and sub-lot 2; only
// the well name, NCC and collection time vary.
campo::TPocoArquivo File(const char* poco, double ncc, const char* data) {
    campo::TPocoArquivo w;
    w.Placa = 1;
    w.Poco = poco;
    w.NCC = ncc;
    w.OrigemPlantio = "P1";
    w.DataColeta = data;
    w.UserColeta = 10;
    w.IdSlote = 2;
    return w;
}

// A stored well: its name, its NCC (nullopt when no treatment is stored), its collection time and
// the repetition it holds.
campo::TPocoGravado Stored(const char* poco, std::optional<double> ncc, const char* data, int64_t rep) {
    return {poco, ncc, data, rep};
}

} // namespace

// Decide gets one file well A1, collected at 2025-04-02 10:00:00 with NCC 7, together with plate
// repetition 3, lot 9 and origin "M2"; each case varies what is stored for A1.
TEST(CampoCore, WellsOfAPlateAreInsertedUpdatedOrLeft) {
    struct Case {
        const char* what;
        std::vector<campo::TPocoGravado> stored;
        char acao;              // 0: left
        int64_t statusPoco;     // the repetition stored (I) or addressed (U)
        int64_t novoStatusPoco; // the repetition written
    };
    // A well not yet stored takes repetition 3 + 1 = 4. A stored well without a treatment, or with
    // treatment 0, is updated in repetition 0 and written as 1. A well stored earlier is updated
    // in its own repetition. One stored at the same or a later time is left and counted in
    // Discarded. The stored "a1" shows that well names are compared without regard to case.
    const Case cases[] = {
        {"not stored: the next repetition of the plate", {}, 'I', 4, 4},
        {"stored without a treatment", {Stored("A1", std::nullopt, "", 0)}, 'U', 0, 1},
        {"stored with treatment 0", {Stored("a1", 0.0, "", 0)}, 'U', 0, 1},
        {"stored earlier by this computer: its own repetition",
         {Stored("A1", 5.0, "2025-04-01 10:00:00", 2)},
         'U',
         2,
         2},
        {"stored at the same time", {Stored("A1", 5.0, "2025-04-02 10:00:00", 1)}, 0, 0, 0},
        {"stored later", {Stored("A1", 5.0, "2025-04-03 10:00:00", 1)}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        campo::TPlaca p;
        p.Decide({File("A1", 7, "2025-04-02 10:00:00")}, c.stored, 3, 9, "M2");
        if (!c.acao) {
            EXPECT_EQ(p.Count(), 0) << c.what;
            EXPECT_EQ(p.Discarded, 1) << c.what;
            continue;
        }
        ASSERT_EQ(p.Count(), 1) << c.what;
        const campo::TPoco& w = p.Poco(0);
        EXPECT_EQ(w.Acao, c.acao) << c.what;
        EXPECT_EQ(w.StatusPoco, c.statusPoco) << c.what;
        EXPECT_EQ(w.NovoStatusPoco(), c.novoStatusPoco) << c.what;
        // The lot and collection origin come from Decide's arguments; the sub-lot, NCC and
        // planting origin come from the file well.
        EXPECT_EQ(w.IdLote, 9) << c.what;
        EXPECT_EQ(w.IdSlote, 2) << c.what;
        EXPECT_EQ(w.NCC, 7) << c.what;
        EXPECT_EQ(w.OrigemColeta, "M2") << c.what;
        EXPECT_EQ(w.OrigemPlantio, "P1") << c.what;
    }
}

// Of three entries for B2 (case ignored), the 11:00 one is kept with its NCC 8 and the other two
// count in Discarded. With nothing stored and plate repetition 0, it takes repetition 1.
TEST(CampoCore, TheSameWellTwiceInAFileKeepsTheLaterCollection) {
    campo::TPlaca p;
    p.Decide({File("B2", 7, "2025-04-02 10:00:00"), File("b2", 8, "2025-04-02 11:00:00"),
              File("B2", 9, "2025-04-01 09:00:00")},
             {}, 0, 1, "M");
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Poco(0).NCC, 8);
    EXPECT_EQ(p.Poco(0).StatusPoco, 1);
    EXPECT_EQ(p.Discarded, 2);
    EXPECT_NE(p.Find("b2"), nullptr);
    // The out_of_range message is CP1252 text, so it is converted to UTF-8 before the comparison.
    try {
        p.Poco(1);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(Cp1252ToUtf8(e.what()), "Posição do Poço solicitada inválida. Posição: [1]");
    }
}

// Add's second argument picks the PocoUtil given by SetPocoUtil. SetStatus rows hold the plate,
// that key, an origin and a count of collected wells. Plate 501, with 92 of 92, gets 2; 502, with
// 50, gets 1; 503, with rows from two origins, gets 99; 504, with no rows, stays 0.
TEST(CampoCore, PlatesTakeTheirStatusFromCollectedWellsPerOrigin) {
    TImp_Coleta c;
    c.Add(501, 1);
    c.Add(502, 1);
    c.Add(503, 2);
    c.Add(504, 1);
    EXPECT_EQ(c.IdList(), "501, 502, 503, 504");
    c.SetPocoUtil({{1, 92}, {2, 88}});
    EXPECT_EQ(c.Placa(2).PocoUtil, 88);
    c.SetStatus({{501, 1, "A", 92}, {502, 1, "A", 50}, {503, 2, "A", 88}, {503, 2, "B", 1}});
    EXPECT_EQ(c.Placa(0).NovoStatus, 2);
    EXPECT_EQ(c.Placa(1).NovoStatus, 1);
    EXPECT_EQ(c.Placa(2).NovoStatus, 99);
    EXPECT_EQ(c.Placa(3).NovoStatus, 0);
    try {
        c.Placa(4);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(Cp1252ToUtf8(e.what()), "Índice da Placa inválida.");
    }
}

// MustInsert compares against stored (NCC, NC_PLANTIO) pairs. Planting 1001 under key 2001 is
// written unless that exact pair is stored, so another treatment under 2001 does not block it. An
// undo is written only when USER_PLANTIO_EXC is set, and not once the pair 1001/2001 is stored.
TEST(CampoCore, PlantingsAreWrittenUnlessTheirTreatmentIsStoredUnderTheKey) {
    TPlantio p;
    p.NCC = 1001;
    p.NC_PLANTIO = 2001;
    EXPECT_TRUE(TImp_Plantio::MustInsert(p, {}));
    EXPECT_TRUE(TImp_Plantio::MustInsert(p, {{1002, 2001}})) << "a second planting of the key";
    EXPECT_FALSE(TImp_Plantio::MustInsert(p, {{1002, 2001}, {1001, 2001}}));
    TPlantioExc e;
    e.USER_PLANTIO_EXC = 10;
    e.DATA_PLANTIO_EXC = "2025-03-02 09:00:00";
    EXPECT_TRUE(TImp_Plantio::MustInsert(e, {}));
    EXPECT_FALSE(TImp_Plantio::MustInsert(e, {{1001, 2001}}));
    e.USER_PLANTIO_EXC.reset();
    EXPECT_FALSE(TImp_Plantio::MustInsert(e, {})) << "who undid it is required";

    TImp_Plantio imp;
    auto row = std::make_unique<TPlantio>(p);
    imp.Add(std::move(row));
    // Key gives the relation key NC_PLANTIO as text.
    EXPECT_EQ(imp.Key(0), "2001");
    try {
        imp.Item(1);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(Cp1252ToUtf8(e.what()), "Índice fora do intervalo.");
    }
}
