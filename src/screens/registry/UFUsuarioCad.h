#pragma once
// The user account of a person: login code and password, groups, crops and the agreements per crop;
// for a program user (parameter "cadusua" true) or a planting/collection user. Opened from the person
// list with the parameter "id" (the person); an inclusion creates the account keyed by the person's id.

#include "frames/UFXCad.h"
#include "screens/registry/UXUserAccountRules.h"

#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TXCallData;
class TXGridDE;
class TXPasswordInput;

class TFUsuarioCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFUsuarioCad(QWidget* container);
    ~TFUsuarioCad() override;

    // Appends the rows a lookup returned ("id", "nome") to the groups, crops or agreements, skipping
    // those already present. What the screen does when a lookup closes with a choice.
    void AddChosen(const std::string& callId, const TXCallData& rows);
    // What the operator may enter now.
    TXUserAccountGate Gate() const;
    bool ProgramUser() const;

    QLabel* EId = nullptr;
    QLabel* ENome = nullptr;
    QCheckBox* EUsuario = nullptr;
    QCheckBox* EUsuarioGenot = nullptr;
    QLineEdit* ECodigo = nullptr;
    QLineEdit* ESenha = nullptr;
    QGroupBox* GGrupos = nullptr;
    QGroupBox* GCultura = nullptr;
    QGroupBox* GConvenio = nullptr;
    TXGridDE* GridGrupos = nullptr;
    TXGridDE* GridCultura = nullptr;
    TXGridDE* GridConvenio = nullptr;
    QPushButton* BGrupos = nullptr;
    QPushButton* BCultura = nullptr;
    QPushButton* BConvenio = nullptr;
    TXDataEntry* DEUsuario = nullptr;
    TXDataEntry* DEGrupos = nullptr;
    TXDataEntry* DECultura = nullptr;
    TXDataEntry* DEConvenio = nullptr;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    bool Validate() override;
    void Save(bool valid) override;
    void SaveDone(bool ok, const std::string& error) override;
    void CalledClosed(TFXFrame* called) override;

private:
    QGroupBox* NewBox(const char* caption, TXDataEntry* entry, const char* column, TXGridDE*& grid,
                      QPushButton*& choose);
    void Choose(const std::string& callId);
    void ApplyGate();
    bool CheckCode();
    void Refilter();

    bool mGateReady = false; // the first load ended
    std::unique_ptr<TXPasswordInput> mPassword;
};
