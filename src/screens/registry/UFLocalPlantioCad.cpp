#include "screens/registry/UFLocalPlantioCad.h"

#include "foundation/UCp1252.h"
#include "frames/UXDataEntry.h"
#include "screens/registry/UXRegistryPairs.h"

TFLocalPlantioCad::TFLocalPlantioCad(QWidget* container)
    : TFRegistryCad(container, RegistryPair("TFLocalPlantioCad")) {}

bool TFLocalPlantioCad::CheckField(const std::string& field, QWidget* control) {
    if (!TFRegistryCad::CheckField(field, control))
        return false;
    if (field != "codigo")
        return true;
    // Refused before any query: the code is typed into other screens and files as one word.
    if (!CheckValue(control, DE->GetValue("codigo").AsString().find(' ') == std::string::npos,
                    Utf8ToCp1252("O CodLocal não pode conter espaços.")))
        return false;
    return XRecordCantExist(control, *DE, CadOp() == coInsert, "CodLocal", "codlocal", "id", "codigo");
}
