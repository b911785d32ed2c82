// The control wells of a project: the list follows the chosen template, a refused template keeps the
// previous list, and a Chipper project is checked whenever it becomes one and before saving.
#include "foundation/UCp1252.h"
#include "genotyping/UXGenotipagemControls.h"

#include <gtest/gtest.h>

namespace {

const std::vector<TXControlWell> kGood = {{"A12", "1"}, {"B12", "2"}};
const std::vector<TXControlWell> kBad = {{"A11", "1"}, {"B12", "2"}};

std::vector<std::string> Pocos(const TXGenotipagemControls& c) {
    std::vector<std::string> out;
    for (const auto& r : c.Rows)
        out.push_back(r.Poco);
    return out;
}

} // namespace

TEST(GenotipagemControls, TheListFollowsTheTemplateAndARefusalKeepsIt) {
    TXGenotipagemControls c;
    EXPECT_EQ(c.TemplateChosen(1, kGood, "C"), "");
    EXPECT_EQ(c.IdGabaritoLast, 1);
    EXPECT_EQ(Pocos(c), (std::vector<std::string>{"A12", "B12"}));
    c.Rows[0].IdControle = 40; // chosen by the user

    // A template a Chipper project cannot take: refused, the list and its choices stay.
    const std::string refusal = c.TemplateChosen(2, kBad, "C");
    EXPECT_NE(Cp1252ToUtf8(refusal).find("[A11]"), std::string::npos) << Cp1252ToUtf8(refusal);
    EXPECT_EQ(c.IdGabaritoLast, 1);
    EXPECT_EQ(Pocos(c), (std::vector<std::string>{"A12", "B12"}));
    EXPECT_EQ(c.Rows[0].IdControle, 40);

    // Back to the template the list was built from: nothing rebuilt.
    EXPECT_EQ(c.TemplateChosen(1, kGood, "C"), "");
    EXPECT_EQ(c.Rows[0].IdControle, 40);

    // Another template for a Relacional project: rebuilt, the choices of the old wells go.
    EXPECT_EQ(c.TemplateChosen(2, kBad, "R"), "");
    EXPECT_EQ(c.IdGabaritoLast, 2);
    EXPECT_EQ(Pocos(c), (std::vector<std::string>{"A11", "B12"}));
    EXPECT_FALSE(c.Rows[0].IdControle);
}

TEST(GenotipagemControls, AProjectThatBecomesChipperIsChecked) {
    TXGenotipagemControls c;
    ASSERT_EQ(c.TemplateChosen(2, kBad, "M"), "") << "a Manual project takes any template";
    EXPECT_NE(c.TipoColetaChosen("C"), "");
    EXPECT_EQ(c.TipoColetaChosen("R"), "");
    for (auto& r : c.Rows)
        r.NomeLivre = "LIVRE";
    TXGenotipagemState chipper{false, 0, 0, "C", true};
    EXPECT_NE(c.RecordCheck(chipper), "") << "saved as Chipper with wells outside column 12";
    chipper.PlacaGerada = 2; // the template can no longer change
    chipper.Status = 2;
    EXPECT_EQ(c.RecordCheck(chipper), "");
}

TEST(GenotipagemControls, EveryShownControlWellMustBeIdentified) {
    TXGenotipagemControls c;
    ASSERT_EQ(c.TemplateChosen(1, kGood, "R"), "");
    const TXGenotipagemState shown{false, 1, 0, "R", true};
    const std::string message = "Deve-se identificar as amostras dos poços de controle.";
    EXPECT_EQ(Cp1252ToUtf8(c.RecordCheck(shown)), message);
    c.Rows[0].IdControle = 3;
    c.Rows[1].NomeLivre = "  ";
    EXPECT_EQ(Cp1252ToUtf8(c.RecordCheck(shown)), message) << "a blank free name is none";
    c.Rows[1].NomeLivre = "PANELA";
    EXPECT_EQ(c.RecordCheck(shown), "");
    c.Rows[1].NomeLivre.clear();
    EXPECT_EQ(c.RecordCheck({false, 2, 0, "R", true}), "") << "the panel is hidden from status 2 on";
    EXPECT_EQ(Cp1252ToUtf8(c.RecordCheck({true, 0, 0, "R", true})), message);
}
