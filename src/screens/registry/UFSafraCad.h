#pragma once
// The season registration: the code in its stored form and unique within the crop, and the open flag,
// shown but never entered (a new season is open).

#include "screens/registry/UFRegistryCad.h"

class TXCheckBox;

class TFSafraCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFSafraCad(QWidget* container);

    TXCheckBox* EAberta() const { return mAberta; }

protected:
    void NewRecord(int index) override;
    bool CheckField(const std::string& field, QWidget* control) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    TXCheckBox* mAberta;
};
