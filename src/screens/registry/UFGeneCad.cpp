/*
 * Registers a gene through the TFGeneCad registry pair. The inherited field check gains one more
 * rule: the laboratory code must not belong to another gene of the same crop.
 */
#include "screens/registry/UFGeneCad.h"

#include "foundation/UCp1252.h"
#include "frames/UXDataEntry.h"
#include "screens/registry/UFCulturaPanel.h"
#include "screens/registry/UXRegistryPairs.h"

TFGeneCad::TFGeneCad(QWidget* container) : TFRegistryCad(container, RegistryPair("TFGeneCad")) {}

bool TFGeneCad::CheckField(const std::string& field, QWidget* control) {
    if (!TFRegistryCad::CheckField(field, control))
        return false;
    // Only codigo_lab gets the extra check, and only after the inherited checks pass. Uniqueness
    // is on id_cultura with codigo_lab, and the message names the crop taken from the crop panel.
    if (field != "codigo_lab")
        return true;
    return XRecordCantExist(control, *DE, false,
                            Utf8ToCp1252("Identificador do Laboratório para a cultura ") +
                                CropPanel()->CropNameText(),
                            "gene", "id", "id_cultura;codigo_lab");
}
