// The seed-selection reader on files: header, line ends, selection, the field checks, the limit and
// the duplicate checks.

#include "chipper/merge/UTTavrin_Selected_Seed.h"
#include "foundation/UCp1252.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks TXTavrin_Selected_Seed against CSV files written into a per-process temporary folder.
// Read clears the reader, sets ProjectCode, writes the bytes, calls SetFileName and then ReadFile.
// The tests then inspect Lines, PlateNames, each line's Errors, ErrorList and LastError, along
// with the later steps CheckDuplicates and BuildEnvelopes. One reader is reused for every read
// within a test. kHeader is exactly 80 characters, which the header test relies on when it cuts it
// to 79.
const std::string kHeader =
    "SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO";

// The reader's texts are CP1252, so converting them lets the accented expectations in this UTF-8
// source compare byte for byte.
std::string U(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

class SelectionFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps concurrent test processes apart; TearDown
        // deletes the folder with everything in it.
        dir = std::filesystem::temp_directory_path() / ("sv-selection-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        reader.ProjectCode = "PRJ01";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& bytes, const std::string& name = "SELECAO.CSV") {
        const std::string path = (dir / name).string();
        // Binary mode keeps CR LF pairs and leading bytes exactly as given. The unnamed stream is
        // flushed and closed at the end of the statement, before the reader opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Lines joined by eol, header first.
    static std::string File(const std::vector<std::string>& lines, const std::string& eol = "\r\n",
                            const std::string& header = kHeader) {
        std::string text = header + eol;
        for (const auto& l : lines)
            text += l + eol;
        return text;
    }
    bool Read(const std::string& bytes) {
        // ProjectCode is assigned after Clear, so each read checks the PROJETO column against
        // PRJ01 whatever Clear resets.
        reader.Clear();
        reader.ProjectCode = "PRJ01";
        reader.SetFileName(Write(bytes));
        // ReadFile returns false for whole-file failures such as a wrong header, too many selected
        // lines or an unreadable file. Lines with field errors still give true.
        return reader.ReadFile();
    }
    // "line:errors" of every line with errors, in line order.
    std::string Errors() const { return U(reader.ErrorList()); }

    std::filesystem::path dir;
    TXTavrin_Selected_Seed reader;
};

// kHeader is 80 characters, so a header with extra columns after it still matches while its first
// 79 characters do not. The lower-case header fails because case counts, the empty header fails,
// and a leading UTF-8 byte-order mark is passed over.
TEST_F(SelectionFile, HeaderIsComparedOnItsFirst80CharactersWithCase) {
    struct Case {
        std::string header;
        bool ok;
    } cases[] = {
        {kHeader, true},
        {kHeader + ";EXTRA;MERGE_ORDER_SEQUENCE", true},
        {"\xEF\xBB\xBF" + kHeader, true}, // a spreadsheet's UTF-8 mark
        {"selecionado;agrupamento;id_envelope;linhagem_envelope;placa_dna;poco_dna;projeto", false},
        {kHeader.substr(0, 79), false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(Read(File({"S;1;10;L1;PRJ01001;A1;PRJ01"}, "\r\n", c.header)), c.ok);
        if (!c.ok) {
            // On failure the message quotes the expected header and at most the first 80
            // characters read.
            EXPECT_EQ(U(reader.LastError), "Estrutura do arquivo selecionado não confere com o esperado.\r\n"
                                           "Cabeçalho não confere.\r\nEsperado: [" +
                                               kHeader + "]\r\nLido: [" + c.header.substr(0, 80) + "]");
        } else {
            EXPECT_EQ(reader.Lines.size(), 1u);
        }
    }
}

TEST_F(SelectionFile, LineEndsGiveTheSameLines) {
    const std::vector<std::string> lines{"S;1;10;L1;PRJ01001;A1;PRJ01", "S;1;10;L1;PRJ01001;B1;PRJ01",
                                         "N;1;11;L2;PRJ01001;C1;PRJ01", "S;2;12;L3;PRJ01002;A1;PRJ01"};
    std::string noLastEnd = File(lines);
    noLastEnd.resize(noLastEnd.size() - 2);
    // A CR LF pair split between two read chunks.
    std::string padded = kHeader + "\r\n";
    // Worked size: the header plus CR LF is 82 bytes and this line is 27, so 82 + 27 + (ChunkSize
    // - 110) spaces ends the text at ChunkSize - 1. The CR that follows is the chunk's last byte
    // and its LF opens the next chunk. The spaces trail the PROJETO field, and still no error is
    // expected.
    const std::string first = "S;1;10;L1;PRJ01001;A1;PRJ01" +
                              std::string(TXTavrin_Selected_Seed::ChunkSize - padded.size() - 28, ' ');
    padded += first + "\r\n" +
              "S;1;10;L1;PRJ01001;B1;PRJ01\r\nN;1;11;L2;PRJ01001;C1;PRJ01\r\nS;2;12;L3;PRJ01002;A1;PRJ01\r\n";
    ASSERT_EQ(padded[TXTavrin_Selected_Seed::ChunkSize - 1], '\r');
    for (const std::string& bytes : {File(lines), File(lines, "\n"), noLastEnd, padded}) {
        ASSERT_TRUE(Read(bytes));
        ASSERT_EQ(reader.Lines.size(), 3u);
        EXPECT_EQ(reader.Lines[0].LineNumber, 2);
        EXPECT_EQ(reader.Lines[1].Well, "B1");
        EXPECT_EQ(reader.Lines[2].LineNumber, 5);
        EXPECT_EQ(reader.Lines[2].Project, "PRJ01");
        EXPECT_EQ(reader.PlateNames, (std::vector<std::string>{"PRJ01001", "PRJ01002"}));
        EXPECT_FALSE(reader.HasErrors()) << Errors();
    }
}

TEST_F(SelectionFile, OnlyLinesStartingWithUpperCaseSAreSelected) {
    ASSERT_TRUE(Read(File({"S;1;1;L;P1;A1;PRJ01", "SIM;1;2;L;P1;A2;PRJ01", "s;1;3;L;P1;A3;PRJ01",
                           ";1;4;L;P1;A4;PRJ01", " S ;1;5;L;p1;A5;PRJ01", "", "N"})));
    std::vector<int> numbers;
    for (const auto& l : reader.Lines)
        numbers.push_back(l.LineNumber);
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(reader.PlateNames, (std::vector<std::string>{"P1"})); // "p1" is the same plate
}

// Errors build up in column order, each ending with a semicolon. Group and envelope accept whole
// numbers up to 999999999999: leading zeros pass, but 13 digits, a comma or a minus sign do not.
// Lineage allows up to 30 characters, plate and well must not be empty, and PROJETO must equal
// ProjectCode exactly. A short line like S;1;10 leaves the later columns empty.
TEST_F(SelectionFile, EachFieldCheckHasItsTextInTheWrittenOrder) {
    const std::string lineage31(31, 'X');
    struct Case {
        std::string line;
        std::string errors;
    } cases[] = {
        {"S;1;10;L1;P1;A1;PRJ01", ""},
        {"S;123456789012;999999999999;" + std::string(30, 'X') + ";P1;A1;PRJ01", ""},
        {"S;000000000000012;10;L1;P1;A1;PRJ01", ""},
        {"S;;10;L1;P1;A1;PRJ01", "[Agrupamento] deve ser um valor numérico, valor importado[].;"},
        {"S;x;10;L1;P1;A1;PRJ01", "[Agrupamento] deve ser um valor numérico, valor importado[x].;"},
        {"S;1,5;10;L1;P1;A1;PRJ01", "[Agrupamento] deve ser um valor numérico, valor importado[1,5].;"},
        {"S;-1;10;L1;P1;A1;PRJ01", "[Agrupamento] deve ser um valor numérico, valor importado[-1].;"},
        {"S;1234567890123;10;L1;P1;A1;PRJ01",
         "[Agrupamento] deve ser um valor numérico, valor importado[1234567890123].;"},
        {"S;1;123,5;L1;P1;A1;PRJ01", "[ID_Envelope] deve ser um valor numérico, Valor importado [123,5].;"},
        {"S;1;1234567890123;L1;P1;A1;PRJ01",
         "[ID_Envelope] deve ser um valor numérico, Valor importado [1234567890123].;"},
        {"S;1;10;" + lineage31 + ";P1;A1;PRJ01",
         "[Linhagem] deve ter no máximo 30 caracteres, valor importado[" + lineage31 + "].;"},
        {"S;1;10;L1;;A1;PRJ01", "[Placa] deve ser informado.;"},
        {"S;1;10;L1;P1;;PRJ01", "[Poco] deve ser informado.;"},
        {"S;1;10;L1;P1;A1;prj01", "[Projeto] não confere, Esperado [PRJ01] / Importado [prj01].;"},
        {"S;1;10", "[Placa] deve ser informado.;[Poco] deve ser informado.;[Projeto] não confere, Esperado "
                   "[PRJ01] / Importado [].;"},
        {"S;a;b;L;;;X",
         "[Agrupamento] deve ser um valor numérico, valor importado[a].;[ID_Envelope] deve ser um "
         "valor numérico, Valor importado [b].;[Placa] deve ser informado.;[Poco] deve ser "
         "informado.;[Projeto] não confere, Esperado [PRJ01] / Importado [X].;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Read(File({c.line})));
        ASSERT_EQ(reader.Lines.size(), 1u);
        EXPECT_EQ(U(reader.Lines[0].Errors), c.errors);
        EXPECT_EQ(Errors(), c.errors.empty() ? "" : "2;" + c.errors + "\r\n");
    }
}

// MaxLines selected lines fill the limit exactly. Envelope i goes on plate P(i / 96), well W(i %
// 96), so with 96 wells per plate every plate-well pair and every envelope is distinct and
// CheckDuplicates passes.
TEST_F(SelectionFile, AtMost65536SelectedLines) {
    std::string bytes = kHeader + "\r\n";
    for (int i = 0; i < TXTavrin_Selected_Seed::MaxLines; ++i)
        bytes += "S;1;" + std::to_string(i) + ";L;P" + std::to_string(i / 96) + ";W" +
                 std::to_string(i % 96) + ";PRJ01\r\n";
    bytes += "N;1;1;L;P1;A1;PRJ01\r\n"; // not selected: not counted
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(reader.Lines.size(), 65536u);
    EXPECT_TRUE(reader.CheckDuplicates());
    // Appended after the N line, this makes 65537 selected lines, so ReadFile fails and Lines is
    // left empty.
    bytes += "S;1;1;L;P1;A1;PRJ01\r\n";
    EXPECT_FALSE(Read(bytes));
    EXPECT_EQ(U(reader.LastError),
              "O número de sementes selecionado por importação excedeu o limite de 65.536.");
    EXPECT_TRUE(reader.Lines.empty());
}

TEST_F(SelectionFile, DuplicateEnvelopesComeBeforeDuplicateWells) {
    // Envelope 10 in groups 1 and 2 (lines 5 and 3 after sorting: group 1 first), and a well twice.
    ASSERT_TRUE(Read(File({"S;1;20;L;P1;A1;PRJ01", "S;2;10;L;P1;A2;PRJ01", "S;1;20;L;P1;a1;PRJ01",
                           "S;1;10;L;P1;A4;PRJ01", "S;1;10;L;P1;A5;PRJ01"})));
    EXPECT_FALSE(reader.CheckDuplicates());
    EXPECT_EQ(Errors(), "3;ID_Envelope duplicado em Agrupamentos diferentes nas linhas [6] e [3].;\r\n");

    ASSERT_TRUE(Read(File({"S;1;20;L;P1;A1;PRJ01", "S;1;10;L;P2;A2;PRJ01", "S;1;20;L;p1;a1;PRJ01",
                           "S;1;10;L;P2;A2;PRJ01", "S;1;10;L;P2;A2;PRJ01"})));
    EXPECT_FALSE(reader.CheckDuplicates());
    EXPECT_EQ(Errors(), "4;Placa x Poço duplicado nas linhas [2] e [4].;\r\n"
                        "5;Placa x Poço duplicado nas linhas [3] e [5].;\r\n"
                        "6;Placa x Poço duplicado nas linhas [5] e [6].;\r\n");
}

TEST_F(SelectionFile, MissingOrUnreadableFiles) {
    // A missing file fails already in SetFileName, with a runtime_error whose text names the path.
    EXPECT_THROW(reader.SetFileName((dir / "NADA.CSV").string()), std::runtime_error);
    try {
        reader.SetFileName((dir / "NADA.CSV").string());
    } catch (const std::exception& e) {
        EXPECT_EQ(U(e.what()), "Arquivo [" + (dir / "NADA.CSV").string() + "] não encontrado.");
    }
    const std::string path = Write(File({"S;1;10;L1;P1;A1;PRJ01"}));
    reader.SetFileName(path);
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // root ignores file permissions, so the unreadable case is checked only for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(reader.ReadFile());
        EXPECT_EQ(reader.LastError, "Erro ao acessar o arquivo CSV.");
    }
}

TEST_F(SelectionFile, EnvelopesAreListedOnceInEnvelopeOrder) {
    ASSERT_TRUE(Read(File(
        {"S;2;30;C;P1;A1;PRJ01", "S;1;10;A;P1;A2;PRJ01", "S;1;10;A2;P1;A3;PRJ01", "S;3;20;B;P1;A4;PRJ01"})));
    // Only the A4 line (envelope 20) gets NoPackage false, and envelope 20 is absent from the
    // result, so only lines with NoPackage true give envelopes. Envelope 10 appears once with its
    // first line's lineage, and the list is in envelope order, 10 before 30.
    for (auto& l : reader.Lines)
        l.NoPackage = l.Well != "A4";
    reader.BuildEnvelopes();
    ASSERT_EQ(reader.Envelopes.size(), 2u);
    EXPECT_EQ(reader.Envelopes[0].Envelope, 10);
    EXPECT_EQ(reader.Envelopes[0].Lineage, "A"); // the first line's lineage
    EXPECT_EQ(reader.Envelopes[1].Envelope, 30);
    EXPECT_EQ(reader.Envelopes[1].Group, 2);
    EXPECT_EQ(TXTavrin_Selected_Seed::EnvelopeKey(30), "000000000030");
}

} // namespace
