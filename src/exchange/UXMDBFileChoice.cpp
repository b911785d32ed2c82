/*
 * Decides and checks the file name for an exchange file. Setup picks the mode and title, and
 * Choose opens the save or open dialog in the last folder used. Accept then applies the name rule,
 * remembers the folder, and refuses an existing file for a new one or a missing file for an
 * existing one.
 */
#include "exchange/UXMDBFileChoice.h"

#include "exchange/UXUserFileName.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <filesystem>

void TXMDBFileChoice::Setup(const std::string& operacao, const std::string& caption) {
    // Any operation other than LOAD, after trimming, means a new file, so an empty or unknown
    // operacao also opens the save dialog.
    mNew = !SameText(Trim(operacao), "LOAD");
    mCaption = caption.empty() ? Utf8ToCp1252("Banco de Dados MS-Access") : caption;
}

bool TXMDBFileChoice::Choose() {
    const std::string chosen = mNew ? SaveFileDialog(mCaption, Filter(), mFolder)
                                    : OpenFileDialog("Banco de Dados MS Access", Filter(), mFolder);
    if (chosen.empty())
        return false;
    return Accept(chosen);
}

bool TXMDBFileChoice::Accept(const std::string& chosen) {
    mFileName = mNew ? UserNewFileName(chosen, ".MDB") : UserExistingFileName(chosen);
    mFolder = std::filesystem::path(mFileName).parent_path().string();
    std::error_code ec;
    // When exists fails it leaves false, so a new file is then allowed and an existing one is
    // refused.
    const bool exists = std::filesystem::exists(mFileName, ec);
    mAccepted = false;
    if (mNew && exists) {
        ShowError(Utf8ToCp1252("o Arquivo informado já existe.\r\nNão pode ser sobrescrito."));
        return false;
    }
    if (!mNew && !exists) {
        ShowError(Utf8ToCp1252("Arquivo informado não foi encontrado.\r\nFavor informar o banco de dados."));
        return false;
    }
    mAccepted = true;
    return true;
}
