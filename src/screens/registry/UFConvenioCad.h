#pragma once
// The agreement registration: its crops, and for each crop the persons that work under the agreement
// in it. The person grid shows the persons of the current crop only; a save writes those of every crop.

#include "foundation/UXVariant.h"
#include "screens/registry/UFRegistryCad.h"

#include <string>
#include <utility>
#include <vector>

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
    // Appends each chosen row ("id", "nome") that entry does not hold yet with the same link values,
    // into the columns key and name.
    void AddChosen(TXDataEntry& entry, const TXCallData& rows, const std::string& key,
                   const std::string& name, const std::vector<std::pair<std::string, TXVariant>>& links);
    // Shows the persons of the current crop only.
    void FilterPersons();
};
