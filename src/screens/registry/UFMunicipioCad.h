#pragma once
// The municipality registration: its state chosen from the list of states ("codigo - nome", holding
// the state's id) and its country looked up by id.

#include "screens/registry/UFRegistryCad.h"

class QComboBox;

class TFMunicipioCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFMunicipioCad(QWidget* container);

    QComboBox* EUF() const;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    // The states of the choice list: all of them, or only the record's (consultation, deletion).
    void SelectStates(const TXVariant& recordState);
    void FillStates(TXSQL& sql);
};
