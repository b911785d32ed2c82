// The transfer's plain classes without a data server: the counters' text, the treatment and lot merges,
// and treatment/lot list files as the import reads them (checks, typed reading, read-only opening).

#include "UExchangeFixture.h"
#include "UTransfFiles.h"

#include "exchange/UInfo_Lote.h"
#include "exchange/UInfo_Trat.h"
#include "exchange/UTransf.h"
#include "exchange/UXTransfFile.h"

#include <cmath>

namespace {

// REP is optional, as the reset below shows. A null linhagem leaves LINHAGEM at its default.
TInfo_Trat Trat(double ncc, double nc, int64_t rep, int64_t ordem, const char* linhagem = nullptr) {
    TInfo_Trat t;
    t.NCC = ncc;
    t.NC = nc;
    t.REP = rep;
    t.ORDEM_COLETA = ordem;
    if (linhagem)
        t.LINHAGEM = linhagem;
    return t;
}

// Every sub-lot gets the description "S". SubLotes is indexed by sub-lot number, so a repeated
// number in subs overwrites the earlier entry.
TInfo_Lote Lote(int64_t n, double ri, double rf, std::vector<std::pair<int64_t, int64_t>> subs) {
    TInfo_Lote l;
    l.Numero = n;
    l.Descricao = "L" + std::to_string(n);
    l.RelaInicial = ri;
    l.RelaFinal = rf;
    for (auto [s, q] : subs) {
        TInfo_SLote sl;
        sl.Numero = s;
        sl.Descricao = "S";
        sl.QteTratamento = q;
        l.SubLotes[s] = sl;
    }
    return l;
}

} // namespace

TEST(TransfCore, CountersReadAsTheScreenShowsThem) {
    TTransf t;
    t.Inserted = 25;
    t.Passes = 4;
    t.Rows = 25;
    // Inserted prints as "Ins", Passes as "Lido" and Rows as "MDB.". The update and discard
    // counters start at 0 and are never set here.
    EXPECT_EQ(t.Text(), "Ins: 25 / Atu.: 0 / Descart.: 0 / Lido: 4 / MDB.: 25");
    t.Clear();
    EXPECT_EQ(t.Text(), "Ins: 0 / Atu.: 0 / Descart.: 0 / Lido: 0 / MDB.: 0");
}

// The result holds only the file rows that need action, each tagged by Acao. 1 differs only in
// LINHAGEM and is dropped. 2 and 3 differ in NC and ORDEM_COLETA and become "U". 4 is identical
// and is dropped. 5 is new and becomes "I".
TEST(TransfCore, TreatmentMergeKeepsOnlyInsertsAndRealUpdates) {
    const std::vector<TInfo_Trat> stored = {Trat(1, 10, 1, 1, "A"), Trat(2, 20, 1, 2), Trat(3, 30, 1, 3),
                                            Trat(4, 40, 1, 4)};
    // 1: only LINHAGEM differs (no update); 2: NC differs; 3: ORDEM_COLETA differs; 5: new
    const auto out = MergeTratamentos(
        {Trat(1, 10, 1, 1, "B"), Trat(2, 21, 1, 2), Trat(3, 30, 1, 9), Trat(4, 40, 1, 4), Trat(5, 50, 1, 5)},
        stored);
    std::string got;
    for (const auto& t : out)
        got += std::to_string(static_cast<int>(t.NCC)) + t.Acao + " ";
    EXPECT_EQ(got, "2U 3U 5I ");
    // a stored REP of NULL against a file REP of 1 is a change
    TInfo_Trat noRep = Trat(7, 70, 1, 7);
    // A stored REP of NULL against a file REP of 1 counts as a difference, so one row comes back.
    noRep.REP.reset();
    EXPECT_EQ(MergeTratamentos({Trat(7, 70, 1, 7)}, {noRep}).size(), 1u);
    // With nothing stored, every row comes back, including NCC -5 and 0.
    EXPECT_EQ(MergeTratamentos({Trat(-5, 1, 1, 1), Trat(0, 2, 1, 2)}, {}).size(), 2u);
}

TEST(TransfCore, LotMergeAddsOnlyNewSubLotsAndChecksRangeAndCapacity) {
    struct Case {
        const char* name;
        std::vector<TInfo_Lote> file;
        std::vector<TLoteStored> stored;
        std::string refusal; // UTF-8
        std::string left;    // "lot:action:sub,sub;..."
    };
    const std::vector<Case> cases = {
        {"new lot", {Lote(1, 1000, 1099, {{1, 50}, {2, 50}})}, {}, "", "1:I:1,2"},
        {"existing lot, one new sub-lot",
         {Lote(1, 1000, 1099, {{1, 50}, {2, 50}})},
         {{1, 1000, 1099, 1, 50}},
         "",
         "1:X:2"},
        {"nothing new", {Lote(1, 1000, 1099, {{1, 50}})}, {{1, 1000, 1099, 1, 50}}, "", ""},
        {"other range",
         {Lote(1, 1000, 1199, {{1, 50}, {2, 50}})},
         {{1, 1000, 1099, 1, 50}},
         "Inconsistência na faixa dos campos [RELA] para o lote 1.",
         ""},
        {"capacity",
         {Lote(1, 1000, 1099, {{1, 60}, {2, 41}})},
         {{1, 1000, 1099, 1, 60}},
         "A quantidade de tratamentos do Lote 1 excedeu o total de \r\n valores disponíveis nas chaves de "
         "relacionamento [RELA].",
         ""},
        {"capacity just enough, stored lot without sub-lots",
         {Lote(1, 1000, 1099, {{1, 100}})},
         {{1, 1000, 1099, std::nullopt, std::nullopt}},
         "",
         "1:X:1"},
    };
    // Each case is taken by value because MergeLotes changes c.file and cases is const.
    for (Case c : cases) {
        const std::string refusal = Cp1252ToUtf8(MergeLotes(c.file, c.stored));
        EXPECT_EQ(refusal, c.refusal) << c.name;
        if (!refusal.empty())
            continue;
        std::string left;
        for (const auto& l : c.file) {
            left += (left.empty() ? "" : ";") + std::to_string(l.Numero) + ":" + l.Acao + ":";
            std::string subs;
            for (const auto& [n, s] : l.SubLotes)
                subs += (subs.empty() ? "" : ",") + std::to_string(n);
            left += subs;
        }
        EXPECT_EQ(left, c.left) << c.name;
    }
    // Capacidade is RelaFinal - RelaInicial + 1, so 999999999999 - 1 + 1 = 999999999999.
    EXPECT_EQ(Lote(1, 1, 999999999999.0, {}).Capacidade(), 999999999999);
}

// ParseNumber yields a double or nothing. It takes surrounding blanks, a sign and a point as
// decimal mark, and keeps 16 digits exact. It rejects an empty string, a comma, grouping, letters,
// trailing text and inner blanks.
TEST(TransfCore, NumbersParseWithAPointWhateverTheLocale) {
    EXPECT_EQ(TXTransfFile::ParseNumber("1234567890123456"), 1234567890123456.0);
    EXPECT_EQ(TXTransfFile::ParseNumber(" 12.5 "), 12.5);
    EXPECT_EQ(TXTransfFile::ParseNumber("+7"), 7.0);
    EXPECT_EQ(TXTransfFile::ParseNumber("-3"), -3.0);
    for (const char* bad : {"", "12,5", "1.234,5", "abc", "12x", "1 2"})
        EXPECT_FALSE(TXTransfFile::ParseNumber(bad).has_value()) << bad;
}

namespace {

class TransfFile : public ExchangeTest {
protected:
    // A treatment list file holding rows ("ncc, nc, rep, ordem_coleta, linhagem, genealogia" values).
    std::string Tratamentos(const std::string& name, const std::vector<std::string>& rows, bool key = true) {
        const std::string file = Path(name);
        WriteTratamentos(file, rows, key);
        return file;
    }
    // Joins the texts of message dialogs only, with "|" between them. An empty result means no
    // message was shown.
    std::string Shown() const {
        std::string all;
        for (const auto& c : Dialogs.Calls)
            if (c.Kind == TXScriptedDialogs::dkMessage)
                all += (all.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return all;
    }
};

} // namespace

TEST_F(TransfFile, ReadsInPassesByBoundPositionAndLeavesTheFileAsItWas) {
    std::vector<std::string> rows;
    // 16-digit ids that a 15-digit or comma-formatted position would repeat or skip, and ids <= 0
    for (int i = 0; i < 23; ++i)
        rows.push_back(std::to_string(1234567890123451LL + i) + ", " + std::to_string(i + 1) + ", 1, " +
                       std::to_string(i + 1) + ", 'L', NULL");
    // Adds NCC 0 and -4, making 25 rows in all.
    rows.push_back("0, 900, 1, 900, NULL, NULL");
    rows.push_back("-4, 901, 1, 901, NULL, NULL");
    const std::string file = Tratamentos("T.MDB", rows);
    const std::string before = ReadBytes(file);
    const auto filesBefore = Files();
    {
        TXTransfFile f(mdkTratamento);
        ASSERT_TRUE(f.OpenForImport(file)) << Shown();
        EXPECT_EQ(f.CountRows(), 25);
        std::vector<double> seen;
        std::optional<double> last;
        int passes = 0;
        for (;;) {
            // last is the NCC of the previous pass's final row, and the first pass starts with
            // none. With 25 rows and passes of 10, the sizes are 10, 10, 5 and then empty, which
            // makes 4 passes. Rows arrive in ascending NCC order: -4, 0, then the long ids.
            const auto pass = f.ReadTratamentos(last, 10);
            ++passes;
            if (pass.empty())
                break;
            for (const auto& t : pass)
                seen.push_back(t.NCC);
            last = pass.back().NCC;
        }
        EXPECT_EQ(passes, 4);
        ASSERT_EQ(seen.size(), 25u);
        EXPECT_EQ(seen[0], -4);
        EXPECT_EQ(seen[1], 0);
        for (int i = 0; i < 23; ++i)
            EXPECT_EQ(static_cast<int64_t>(seen[static_cast<size_t>(i) + 2]), 1234567890123451LL + i);
    }
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Files(), filesBefore);
    EXPECT_EQ(Shown(), "");
}

// Each refused file must leave f closed and show exactly one message. "1e17" is refused and
// printed as "1e+17". A LINHAGEM of 60 characters exceeds the limit of 50.
TEST_F(TransfFile, ChecksRefuseWithTheirMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"duplicate NCC",
         {"1, 1, 1, 1, NULL, NULL", "1, 2, 1, 2, NULL, NULL", "3, 3, 1, 3, NULL, NULL"},
         "Há 1 valores no campo NCC duplicado(s).\r\nVerifique as informações na consulta "
         "[001_NCC_DUPLICADO]."},
        {"duplicate NC and REP",
         {"1, 5, 1, 1, NULL, NULL", "2, 5, 1, 2, NULL, NULL"},
         "Há 1 valores nos campos NC e REP duplicado(s).\r\nVerifique as informações na consulta "
         "[001_NC_REP_DUPLICADO]."},
        {"text in NCC", {"'abc', 1, 1, 1, NULL, NULL"}, "Valor inválido no campo [NCC]: 'abc'"},
        {"fraction in NC", {"1, 1.5, 1, 1, NULL, NULL"}, "Valor inválido no campo [NC] (NCC 1): 1.5"},
        {"beyond exact floats", {"1e17, 1, 1, 1, NULL, NULL"}, "Valor inválido no campo [NCC]: 1e+17"},
        {"long LINHAGEM",
         {"1, 1, 1, 1, '" + std::string(60, 'x') + "', NULL"},
         "Valor inválido no campo [LINHAGEM] (NCC 1): mais de 50 caracteres"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Dialogs.Clear();
        const std::string file = Tratamentos("C" + std::to_string(++n) + ".MDB", c.rows, false);
        TXTransfFile f(mdkTratamento);
        EXPECT_FALSE(f.OpenForImport(file)) << c.name;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(Shown(), c.message) << c.name;
    }

    // structure: a table missing, a column of another type
    Dialogs.Clear();
    const std::string lote = Path("LOTE.MDB");
    // A lot model file opened as a treatment file lacks the Tratamento table.
    ASSERT_TRUE(TXTransfFile::CreateModel(mdkLote, lote));
    TXTransfFile f(mdkTratamento);
    EXPECT_FALSE(f.OpenForImport(lote));
    EXPECT_EQ(Shown(), "Erro ao Validar a estrutura das tabelas: \r\nTabela: Tratamento não encontada.");
    Dialogs.Clear();
    const std::string wrong = Path("WRONG.MDB");
    TXMDBConnection::CreateFile(wrong);
    {
        TXMDBConnection conn;
        conn.Open("Data Source=" + wrong);
        conn.Execute("CREATE TABLE Tratamento (NCC TEXT(10), NC FLOAT, REP LONG, ORDEM_COLETA LONG, LINHAGEM "
                     "TEXT(50), GENEALOGIA TEXT(200))");
    }
    EXPECT_FALSE(f.OpenForImport(wrong));
    EXPECT_NE(Shown().find("Erro ao Validar a estrutura das tabelas: \r\nTabela: Tratamento"),
              std::string::npos)
        << Shown();
}

TEST_F(TransfFile, LotChecksAndReading) {
    auto lotes = [&](const std::string& name, const std::vector<std::string>& rows, bool key = true) {
        const std::string file = Path(name);
        WriteLotes(file, rows, key);
        return file;
    };
    struct Case {
        std::vector<std::string> rows;
        std::string message;
    };
    // The capacity case uses range 1000..1009, which holds 10 keys, while the sub-lots ask for 8 +
    // 8 = 16. "SUBLOTE COM NOME LONGO" has 22 characters against a limit of 20.
    const std::vector<Case> cases = {
        {{"1, 'A', 1000, 1099, 1, 'S1', 10", "1, 'A', 1000, 1199, 2, 'S2', 10"},
         "Há lotes com informações divergentes.\r\nVerifique as informações na consulta "
         "[001_LOTE_RELA_DUPLICADO]."},
        {{"1, 'A', 1000, 1099, 1, 'S1', 10", "1, 'A', 1000, 1099, 1, 'S2', 10"},
         "Há Sublote(s) duplicado(s).\r\nVerifique as informações na consulta [001_LOTE_SUBLOTE_DUPLICADO]."},
        {{"1, 'A', 1000, 1009, 1, 'S1', 8", "1, 'A', 1000, 1009, 2, 'S2', 8"},
         "Há mais tratamentos a plantar que chaves de relacionamentos [RELA] disponibilizados.\r\nVerifique "
         "as "
         "informações na consulta [002_LOTE_SUBLOTE_FALTA_NRELA]."},
        {{"1, 'A', 1000, 1009, 1, 'SUBLOTE COM NOME LONGO', 8"},
         "Valor inválido no campo [DESCRICAO_SUBLOTE] (Lote 1): mais de 20 caracteres"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Dialogs.Clear();
        const std::string file = lotes("L" + std::to_string(++n) + ".MDB", c.rows, false);
        TXTransfFile f(mdkLote);
        EXPECT_FALSE(f.OpenForImport(file));
        EXPECT_EQ(Shown(), c.message);
    }
    Dialogs.Clear();
    // The rows arrive unsorted, but ReadLotes returns lots in number order. Lot 1 carries both of
    // its sub-lots, and rows reports the 3 rows read from the file.
    const std::string good =
        lotes("GOOD.MDB", {"2, 'B', 2000, 2099, 1, 'S1', 10", "1, 'A', 1000, 1099, 2, 'S2', 10",
                           "1, 'A', 1000, 1099, 1, 'S1', 10"});
    TXTransfFile f(mdkLote);
    ASSERT_TRUE(f.OpenForImport(good)) << Shown();
    int64_t rows = 0;
    const auto read = f.ReadLotes(rows);
    EXPECT_EQ(rows, 3);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Numero, 1);
    EXPECT_EQ(read[0].SubLotes.size(), 2u);
    EXPECT_EQ(read[1].RelaFinal, 2099);
}
