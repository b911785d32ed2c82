#pragma once
// The agreement registration: its crops, and for each crop the persons that work under the agreement
// in it. The person grid shows the persons of the current crop only; a save writes those of every crop.

#include "screens/registry/UFRegistryCad.h"

class QPushButton;
class QTabWidget;
class TXDataEntry;
class TXGridDE;

class TFConvenioCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFConvenioCad(QWidget* container);

    QTabWidget* PC;
    TXDataEntry* DEC; // crops of the agreement
    TXDataEntry* DEP; // persons of each crop
    TXGridDE* GridCulturas;
    TXGridDE* GridPessoas;
    QPushButton* BSelecionarCulturas;
    QPushButton* BExcluirCultura;
    QPushButton* BSelecionarPessoas;
    QPushButton* BExcluirPessoa;

    // The rows a crop or person selection returned, appended once each (what a closed lookup does).
    void AddCrops(const TXCallData& rows);
    void AddPersons(const TXCallData& rows);
    void SequenceAssigned(TXDataEntry& dataEntry, int index, int64_t value, const std::string& column,
                          const std::string& table, const std::string& entryField) override;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void DSApplyUpdates() override;
    void SaveDone(bool ok, const std::string& error) override;

private:
    // Shows the persons of the current crop only.
    void FilterPersons();
};
