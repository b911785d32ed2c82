#pragma once
// The registry pairs of one shape told as data: a selection screen (caption, rights option, list
// columns, search) and its registration screen (caption, size, table, record set, edits and their
// required checks). TFRegistrySel and TFRegistryCad build a screen from its row; screens with rules
// of their own add them in their own class. Texts are UTF-8 here and converted where shown.

#include <string_view>
#include <vector>

// One data control of a registration: the key label (MaxLength 0), an upper-case text edit, a whole
// number edit (MaxLength kNumberEdit), a choice list the screen fills (MaxLength kChoiceList) or a
// lookup edit (CallClass set; it holds at most 9 characters).
struct TXRegistryEdit {
    static constexpr int kNumberEdit = -1;
    static constexpr int kChoiceList = -2;
    const char* Field;
    const char* Label;
    int MaxLength;
    const char* Required = nullptr; // the caption of "Informe o valor para o campo ..."; none: optional
    // The lookup: the selection screen opened (single, automatic insertion), its call id, the fields it
    // brings back, and the field shown in a label beside the edit.
    const char* CallClass = nullptr;
    const char* CallId = nullptr;
    const char* CallResult = nullptr;
    const char* NameField = nullptr;
    // After the required check: the record named by "field=column" must exist in MustTable (its
    // columns copied by MustResult); the failure reads MustCaption + " não existe".
    const char* MustKey = nullptr;
    const char* MustTable = nullptr;
    const char* MustResult = "";
    const char* MustCaption = nullptr;
};

struct TXRegistryPair {
    // ---- selection
    const char* SelClass = nullptr;
    const char* SelCaption = nullptr;
    const char* RightsOption = nullptr;
    std::vector<const char*> Columns = {}; // list column script lines
    // A fixed search is the whole statement; a built one names the select columns and From the tables,
    // searched through the standard pages (ID, Nome) and ordered by the standard group (Id, Nome).
    const char* Search = nullptr;
    const char* From = nullptr;
    bool OpensFilled = true;
    bool CadInTab = false;  // the registration opens in a tab instead of inside the list
    bool OrderGroup = true; // a built search offers the standard order group
    // ---- registration
    const char* CadClass = nullptr;
    const char* CadCaption = nullptr;
    int Width = 0, Height = 0;
    const char* Table = nullptr;  // key sequence and the load "SELECT * FROM table WHERE id=:id"
    const char* Script = nullptr; // the data-source script of the main record set
    std::vector<TXRegistryEdit> Edits = {};
    const char* First = nullptr; // the field of the first control
    // The record belongs to a crop: the registration shows the crop panel and a new record takes the
    // parameter "id_cultura"; the list carries a crop chooser.
    bool CropBound = false;
    const char* Load = nullptr;      // the select of the record when not "SELECT * FROM table WHERE id=:id"
    const char* Condition = nullptr; // a built search's own condition (parameter "cultura": the crop)
};

// Every pair told here.
const std::vector<TXRegistryPair>& RegistryPairs();
// The pair of a selection or registration class; throws for an unknown one.
const TXRegistryPair& RegistryPair(std::string_view className);
