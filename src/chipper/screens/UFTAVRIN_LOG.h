#pragma once
// "Chipper - Log": the error list of a chipper operation for its project, which the user may keep in
// a CSV file ("Salvar Log").

#include "frames/UFXFrameSession.h"

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TFCulturaSafraConvenioPanel;

class TFTAVRIN_LOG : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFTAVRIN_LOG(QWidget* container);

    QLabel* LProjeto = nullptr;
    QLabel* LTipoColeta = nullptr;
    QLabel* LSeqInicial = nullptr;
    QLabel* LTipoAmostra = nullptr;
    QLabel* LLinhas = nullptr; // "Seleção com Erro: " + count
    TFCulturaSafraConvenioPanel* Panel = nullptr;
    QPlainTextEdit* MLog = nullptr;
    QPushButton* BSalvar = nullptr;
    QPushButton* BFechar = nullptr;

    // Texts are Windows-1252.
    void ShowProject(const std::string& code, const std::string& collectionType,
                     const std::string& firstPlate, const std::string& sampleType, int crop, int season,
                     int agreement);
    void SetLog(const std::string& text);
    void SetErrorCount(int count);
    // The file the log was last saved to; empty before.
    const std::string& FileName() const { return mFileName; }
    void SaveClick();

protected:
    void SessionReady() override;

private:
    std::string mProjectCode;
    std::string mFileName;
    bool mReady = false;
};
