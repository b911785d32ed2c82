#pragma once
// "Servidores API": the production servers, filtered by status (active ones by default), inactive rows
// in red. "Ativar" makes the current server the one active server of its model, in one transaction.
// Opened with the parameter "ativo" = "S" (the chipper's server lookup) the filter stays on "Ativo".

#include "screens/registry/UFRegistrySel.h"

#include "foundation/UXVariant.h"

#include <cstdint>
#include <string>

class TXComboBox;

class TFAPI_ServersSel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFAPI_ServersSel(QWidget* container);
    ~TFAPI_ServersSel() override;

    TXComboBox* CBStatus = nullptr; // " Status ": "Todos", "Inativo", "Ativo"
    QPushButton* BAtivar = nullptr;

    bool Activating() const { return !mStep.empty(); }

protected:
    void SessionReady() override;
    bool AddConditions(TXSQL& sql) override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionCommand(const std::string& id) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    bool RowActive(int row) const;
    void ShowActivate();
    void Activate();
    void Send(const std::string& step);
    void EndActivation(const std::string& error);

    std::string mStep; // the activation statement awaited; empty when none runs
    int64_t mServer = 0;
    TXVariant mModel;
    int mRollbacks = 0;
};
