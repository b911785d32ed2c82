#pragma once
// The season registration: the crop panel, the code in its stored form and unique within the crop,
// and the open flag, shown but never entered (a new season is open).

#include "screens/registry/UFRegistryCad.h"

class TFCulturaPanel;
class TXCheckBox;

class TFSafraCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFSafraCad(QWidget* container);

    TFCulturaPanel* CropPanel() const { return mPanel; }
    TXCheckBox* EAberta() const { return mAberta; }

protected:
    void LoadRecords() override;
    bool CheckField(const std::string& field, QWidget* control) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    // The parameter "id_cultura"; -1 without one.
    int CropParam();

    TFCulturaPanel* mPanel;
    TXCheckBox* mAberta;
};
