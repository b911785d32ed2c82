/*
 * Lets the user pick the exchange file for the operation the caller names, then hands the chosen
 * name back through the parameters. ApplyParams copies "operacao", "FrameCaption" and "bconfirm"
 * into mChoice, the title and the confirm button; it runs once, on the first show or on the first
 * file choice, whichever comes first. ChooseFile lets mChoice pick the file and enables Gerar only
 * when the choice is accepted. Confirm rechecks the file, stores "filename" and closes with 1.
 * Errors thrown inside the handlers are shown as messages, so none leave a Qt slot.
 */
#include "exchange/UFMDBFile.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// A parameter that is missing gives "", so callers treat a missing parameter the same as an empty
// one.
std::string ParamText(TXDataList& params, const char* name) {
    const TXDataListValue* v = params.Find(name);
    return v ? v->AsString() : std::string();
}

} // namespace

// Gerar starts disabled and only ChooseFile or Confirm change that, so no close with 1 can happen
// before a file has been accepted.
TFMDBFile::TFMDBFile(QWidget* container) : TFXFrame(container) {
    setWindowTitle(QStringLiteral("Banco de Dados MS-Access"));
    mTitle = new QLabel(this);
    QFont big = mTitle->font();
    big.setBold(true);
    // For example, a 9-point default font becomes 11.7 points.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    mTitle->setFont(big);
    mFile = new QLineEdit(this);
    mFile->setReadOnly(true);
    mFileButton = new QPushButton(QStringLiteral("Banco de Dados MS &Access"), this);
    mConfirm = new QPushButton(QStringLiteral("&Gerar"), this);
    mConfirm->setEnabled(false);
    mConfirm->setDefault(true);
    mClose = new QPushButton(QStringLiteral("&Fechar"), this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(mFile, 1);
    fileRow->addWidget(mFileButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mConfirm);
    buttons->addWidget(mClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTitle);
    layout->addLayout(fileRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(mFileButton, &QPushButton::clicked, this, [this] { ChooseFile(); });
    connect(mConfirm, &QPushButton::clicked, this, [this] { Confirm(); });
    // Closing with 0 tells the caller not to read "filename".
    connect(mClose, &QPushButton::clicked, this, [this] { Close(0, false); });
    // frames start waiting until their controls are built
    AllowEdit();
}

// The flag is set before any work, so showEvent and ChooseFile never take the parameters twice.
// The title shows whatever caption mChoice derives from the operation and "FrameCaption". A
// "bconfirm" that is empty or missing leaves "&Gerar" on the button.
void TFMDBFile::ApplyParams() {
    mParamsApplied = true;
    const std::string caption = ParamText(Params(), "FrameCaption");
    mChoice.Setup(ParamText(Params(), "operacao"), caption);
    mTitle->setText(ToQString(mChoice.Caption()));
    const std::string confirm = ParamText(Params(), "bconfirm");
    if (!confirm.empty())
        mConfirm->setText(ToQString(confirm));
}

void TFMDBFile::showEvent(QShowEvent* event) {
    // This runs before the base showEvent, so the title and button text are set when the screen
    // first appears.
    if (!mParamsApplied)
        ApplyParams();
    TFXFrame::showEvent(event);
}

void TFMDBFile::keyPressEvent(QKeyEvent* event) {
    // Escape acts like Fechar. Return and Enter act like Gerar only while it is enabled; any other
    // key goes to the base frame.
    if (event->key() == Qt::Key_Escape) {
        Close(0, false);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mConfirm->isEnabled()) {
        Confirm();
        return;
    }
    TFXFrame::keyPressEvent(event);
}

void TFMDBFile::ChooseFile() {
    try {
        // A file can be chosen before the screen was ever shown, so the parameters may still have
        // to be taken here.
        if (!mParamsApplied)
            ApplyParams();
        const bool accepted = mChoice.Choose();
        // The name is shown even when the choice was not accepted. "filename" is only written, and
        // Gerar only enabled, on acceptance.
        if (!mChoice.FileName().empty())
            mFile->setText(QFile::decodeName(QByteArray::fromStdString(mChoice.FileName())));
        mConfirm->setEnabled(accepted);
        if (accepted)
            Params().ValueOf("filename").SetString(mChoice.FileName());
    } catch (const std::exception& e) {
        // When something throws, the steps already done keep their effect, for example the name
        // already shown.
        ShowError(e.what());
    }
}

void TFMDBFile::Confirm() {
    try {
        // the file may have appeared or gone since it was chosen
        if (!mChoice.Accepted() || !mChoice.Recheck()) {
            mConfirm->setEnabled(false);
            return;
        }
        // The name is written again right before closing, so the caller reads the name that was
        // just rechecked.
        Params().ValueOf("filename").SetString(mChoice.FileName());
        Close(1, false);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}
