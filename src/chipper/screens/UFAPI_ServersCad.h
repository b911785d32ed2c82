#pragma once
// "Servidores API": one production server, its address, communication model and credentials. The
// status is only shown: "Ativar" on the list changes it. A new server starts inactive.

#include "screens/registry/UFRegistryCad.h"

class QTabWidget;

class TFAPI_ServersCad : public TFRegistryCad {
    Q_OBJECT
public:
    explicit TFAPI_ServersCad(QWidget* container);

    QLabel* LStatus = nullptr;
    QLineEdit* EEndereco = nullptr;
    QTabWidget* PC = nullptr; // "Token", "Usuário"

protected:
    void NewRecord(int index) override;
    bool CheckField(const std::string& field, QWidget* control) override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    QLineEdit* Bind(QLineEdit* edit, const std::string& field);
    void ShowStatus();
};
