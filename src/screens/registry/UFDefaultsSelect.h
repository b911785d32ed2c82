#pragma once
// "Selecione": the user's current crop, season and agreement, stored in the user's row. Opened after
// every login and by the action "Cultura / Safra". It closes only once the commit was answered; a
// refused update puts the user's previous values back and keeps the screen open.

#include "frames/UFXFrameSession.h"

#include <cstdint>
#include <string>

class QPushButton;
class TFCulturaSafraConvenioCombo;

class TFDefaultsSelect : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFDefaultsSelect(QWidget* container);

    TFCulturaSafraConvenioCombo* Chooser() const { return mChooser; }
    QPushButton* ConfirmButton() const { return mConfirm; }
    QPushButton* CancelButton() const { return mCancel; }

    void ConfirmClick();
    void CancelClick();
    // The updates are on their way.
    bool Storing() const { return !mStep.empty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void SessionReady() override;
    void SessionCommand(const std::string& id) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    struct TValues {
        int32_t CropId, SeasonId, AgreementId;
        std::string CropName, SeasonCode, AgreementName;
    };
    static TValues Current();
    static void Apply(const TValues& v);
    // Sends the update of step ("up1".."up3") or the commit.
    void Send(const std::string& step);
    void Fail(const std::string& error);

    TFCulturaSafraConvenioCombo* mChooser;
    QPushButton* mConfirm;
    QPushButton* mCancel;
    bool mReady = false;
    std::string mStep; // the step waiting for its reply; empty when idle
    TValues mBefore{};
    int mRollbacks = 0;
};
