#pragma once
// The file screen for exchange files: the caller passes "operacao" (SAVE, EXPO or LOAD), optionally
// "bconfirm" (caption of the confirm button) and "FrameCaption"; on close with 1 it reads "filename".

#include "exchange/UXMDBFileChoice.h"
#include "shell/UFXFrame.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFMDBFile : public TFXFrame {
    Q_OBJECT
public:
    explicit TFMDBFile(QWidget* container);

    // Takes the caller's parameters; also done when the screen is first shown.
    void ApplyParams();

    QPushButton* FileButton() const { return mFileButton; }
    QPushButton* ConfirmButton() const { return mConfirm; }
    QPushButton* CloseButton() const { return mClose; }
    QLineEdit* FileEdit() const { return mFile; }
    const TXMDBFileChoice& Choice() const { return mChoice; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ChooseFile();
    void Confirm();

    TXMDBFileChoice mChoice;
    QLabel* mTitle;
    QLineEdit* mFile;
    QPushButton* mFileButton;
    QPushButton* mConfirm;
    QPushButton* mClose;
    bool mParamsApplied = false;
};
