// Each control kind's controller: which kind a widget gets, and write → read → null → clear.
#include "UEntryFixture.h"

#include "frames/UXCheckBox.h"
#include "frames/UXComboBox.h"
#include "frames/UXDateEdit.h"
#include "frames/UXNumEdit.h"
#include "frames/UXRadioGroup.h"
#include "frames/UXSourceEdit.h"
#include "frames/UXUpDown.h"

#include "foundation/UPTFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>

TEST_F(EntryTest, EveryControlKindRoundTrips) {
    QTemporaryDir folder;
    auto* tree = Add<QTreeView>("cTree");
    // The model is rooted at the file system root, so the temporary folder's path lies inside the
    // tree and its controller can select it and read it back.
    auto* model = new QFileSystemModel(tree);
    model->setRootPath(QDir::rootPath());
    tree->setModel(model);
    auto* mask = Add<QLineEdit>("cMask");
    // With this mask a value that is written and then cleared reads back as the bare literal "-",
    // which the mask edit's case expects after null and after Clear.
    mask->setInputMask("000-000;_");
    auto* combo = Add<TXComboBox>("cCombo");
    // The empty middle item is checked after the loop: the combo box keeps it as a single blank.
    combo->SetItems({"a", "", "c"});
    auto* radio = Add<TXRadioGroup>("cRadio");
    radio->SetItems({"um", "dois"});
    Add<QLabel>("cLabel");
    Add<TXUpDown>("cUpDown");
    Add<TXSourceEdit>("cSource");
    Add<QSpinBox>("cSpin");
    Add<QLineEdit>("cEdit");
    Add<TXNumEdit>("cNum");
    Add<QPlainTextEdit>("cMemo");
    Add<TXDateEdit>("cDate");
    Add<TXCheckBox>("cXCheck");
    Add<QCheckBox>("cCheck");
    Add<QPushButton>("cButton");

    double leapDay = 0;
    ASSERT_TRUE(TryStrToDate("29/02/2024", leapDay));
    // The canonical form is used because the temporary folder's path may pass through a symbolic
    // link, and the tree reads back the path it actually selected.
    const std::string folderPath = QDir(folder.path()).canonicalPath().toStdString();
    struct Case {
        const char* control;
        std::string kind;
        TXVariant value;
        std::string read;          // after writing value
        std::string readAfterNull; // after writing null (and after Clear)
    };
    // Number and date cases expect whatever Show makes of the same variant, so they do not depend
    // on the locale's format. Combo and radio values are item indexes. The button has no
    // registered kind, so it reads null before and after every write.
    const std::vector<Case> cases = {
        {"cLabel", "label", S("texto"), "texto", "null"},
        {"cTree", "shell tree view", S(folderPath), folderPath, "null"},
        {"cUpDown", "up-down", I(7), "7", "0"},
        {"cSource", "source edit", S("a\nb"), "a\nb", "null"},
        {"cSpin", "spin edit", I(5), "5", "0"},
        {"cEdit", "edit", S("abc"), "abc", "null"},
        {"cNum", "number edit", TXVariant::FromDouble(1234.5), Show(TXVariant::FromDouble(1234.5)), "0"},
        {"cMemo", "memo", S("linha"), "linha", "null"},
        {"cMask", "mask edit", S("123-456"), "123-456", "-"},
        {"cDate", "date edit", TXVariant::FromDate(leapDay), Show(TXVariant::FromDate(leapDay)), "null"},
        {"cCombo", "combo box", I(2), "2", "null"},
        {"cXCheck", "character check box", S("S"), "S", "N"},
        {"cCheck", "check box", TXVariant::FromBool(true), TXVariant::FromBool(true).AsString(),
         TXVariant::FromBool(false).AsString()},
        {"cRadio", "radio group", I(1), "1", "-1"},
        {"cButton", "", S("x"), "null", "null"},
    };
    // Each edit-list line binds a control to a field with the same name, so the loop can look up
    // each controller by the control's name.
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(std::string(c.control) + "=" + c.control);
    TXDataEntry* de = Entry("DE", "m", lines);
    de->Loaded();
    // Every listed control gets a controller, including the button whose kind is empty.
    ASSERT_EQ(de->Controllers().size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        TXEditController* ctl = de->Controller(c.control);
        ASSERT_NE(ctl, nullptr);
        EXPECT_EQ(TXEditControllerRegistry::Instance().KindOf(*ctl->Control()), c.kind);
        ctl->WriteValue(c.value);
        EXPECT_EQ(Show(ctl->Value()), c.read);
        // What null reads as depends on the kind. Numeric kinds read 0, the character check box
        // reads "N", the radio group reads -1, and the mask edit reads its literal.
        ctl->WriteValue(TXVariant::Null());
        EXPECT_EQ(Show(ctl->Value()), c.readAfterNull);
        // The value is written again before Clear, so the next check proves that Clear resets the
        // control itself and does not just repeat the earlier null.
        ctl->WriteValue(c.value);
        ctl->Clear();
        EXPECT_EQ(Show(ctl->Value()), c.readAfterNull);
    }
    // The combo box keeps an empty item as one blank; the date edit shows the short date.
    EXPECT_EQ(combo->ItemText(1), " ");
    de->Controller("cDate")->WriteValue(TXVariant::FromDate(leapDay));
    EXPECT_EQ(frame->findChild<TXDateEdit*>("cDate")->text().toStdString(), "29/02/2024");
    // Negative numbers are shown in parentheses, with dots between thousands and a comma before
    // the two decimals.
    de->Controller("cNum")->WriteValue(TXVariant::FromDouble(-1234.5));
    EXPECT_EQ(frame->findChild<TXNumEdit*>("cNum")->text().toStdString(), "(1.234,50)");
    // An unknown folder clears the tree's selection.
    de->Controller("cTree")->WriteValue(S(folderPath + "/nada/aqui"));
    EXPECT_EQ(Show(de->Controller("cTree")->Value()), "null");
}

namespace {
// A control kind of another library takes precedence over the built-in kind of its base class.
class TSpecialEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};
// Reading always yields "special" and writing always throws. That lets the test see both the
// registered kind at work and how a failed write is reported.
class TSpecialController : public TXEditController {
public:
    using TXEditController::TXEditController;
    void ReadValue(TXVariant& v) const override { v = TXVariant::FromString("special"); }
    void WriteValue(const TXVariant&) override { throw std::runtime_error("sem valor"); }
};
} // namespace

TEST_F(EntryTest, EditListFormatErrorsAndRegistry) {
    // The kind is registered before the controls are added and the entry is loaded, so KindOf
    // gives the more specific TSpecialEdit kind ahead of QLineEdit's built-in one.
    RegisterEditController<TSpecialEdit, TSpecialController>("special edit");
    Add<QLineEdit>("eNome");
    Add<QLineEdit>("eObs");
    Add<TSpecialEdit>("eSpecial");
    // A QObject that is not a widget. Its line "tmr = T" is the only one that EditListErrors
    // reports.
    auto* notAControl = new QObject(frame.get());
    notAControl->setObjectName("tmr");
    ds->Script = {"ID m (NOME sftString, eObs sftString, EXTRA sftInteger, ESPECIAL sftString);"};
    ds->Loaded();
    TXDataEntry* de = Entry(
        "DE", "m", {" eNome = NOME ", "eSpecial=ESPECIAL", "EOBS", "/ EXTRA", "naoexiste=X", "tmr = T"});
    de->Loaded();
    EXPECT_EQ(de->EditListErrors(), "tmr = T");
    // The four controllers are for NOME, ESPECIAL, eObs and EXTRA. Neither the missing control nor
    // the non-widget gets one.
    ASSERT_EQ(de->Controllers().size(), 4u);
    EXPECT_EQ(de->Controller("nome")->Control()->objectName(), "eNome");
    EXPECT_EQ(de->Controller("eObs")->Control()->objectName(), "eObs") << "a line without = names its field";
    EXPECT_EQ(de->Controller("EXTRA")->Control(), nullptr);
    EXPECT_EQ(de->Controller("X"), nullptr) << "a control not found is ignored";
    EXPECT_EQ(Show(de->Controller("ESPECIAL")->Value()), "special");

    // A control that cannot take its value is reported and the others are still filled.
    Row("m", {{"NOME", S("n")}, {"ESPECIAL", S("e")}, {"eObs", S("o")}});
    ds->InsertRecord("m", -1, rsInserted);
    ds->SetRecNo("m", 0);
    // Loading fills every control from the current record. The throwing controller causes one
    // error dialog, which holds the control's name and the exception text, and the controls after
    // it are still filled.
    de->SetLoaded(true);
    EXPECT_EQ(dialogs.Texts(mtError),
              std::vector<std::string>{"Error writing value to Control \"eSpecial\"\r\nsem valor"});
    EXPECT_EQ(frame->findChild<QLineEdit*>("eNome")->text(), "n");
    EXPECT_EQ(frame->findChild<QLineEdit*>("eObs")->text(), "o") << "filled after the failing control";

    // The helper fails the test when f returns normally, and otherwise compares the exception text
    // exactly.
    auto expectError = [](const std::function<void()>& f, const std::string& text) {
        try {
            f();
            ADD_FAILURE() << "no error: " << text;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), text);
        }
    };
    expectError([&] { de->GetValue("ZZ"); }, "Edit ZZ not registered in DataEntry DE");
    QObject plain;
    expectError([&] { de->RegisterGridDE(&plain); }, "RegisterGridDE must receive a TXGridDE parameter");
    TXDataEntry* loose = Entry("SemDS", "m", {"eNome=NOME"});
    loose->SetDataSource(nullptr);
    loose->Loaded();
    expectError([&] { loose->GetValue("NOME"); }, "DataSource not defined in DataEntry SemDS");

    // Masters and details: a master never becomes a detail of its own detail.
    TXDataEntry* detail = Entry("DET", "m", {});
    // The second call would make a cycle, so it leaves de without a master, and the detail's root
    // is still de.
    detail->SetMaster(de);
    de->SetMaster(detail);
    EXPECT_EQ(de->Master(), nullptr);
    EXPECT_EQ(detail->Root(), de);
    // Deleting a detail takes it out of its master's list of details.
    delete detail;
    EXPECT_TRUE(de->Details().empty());
}
