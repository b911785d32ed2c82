/*
 * Runs the machine-C tool without a window. With Optimize it only reads and checks a selection CSV
 * and reports its errors. Otherwise it checks the inputs, loads the selection file into a merge
 * order and writes that order as one JSON file. Every outcome other than a written file is
 * reported through the dialog service and returns false.
 */
#include "chipper/merge/UXMaqCConvert.h"

#include "chipper/merge/UTTavrin_MergeOrder.h"
#include "chipper/merge/UTTavrin_Selected_Seed.h"
#include "chipper/merge/UXMergeTexts.h"
#include "exchange/UXUserFileName.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"

#include <filesystem>

std::string TXMaqCConvert::ProposedJsonName(const std::string& source) {
    // A source of folder/lote.csv gives folder/SELECIONADOR_SMTS-lote, which is handed to
    // UserNewFileName with the extension ".JSON".
    const std::filesystem::path path(source);
    return UserNewFileName((path.parent_path() / ("SELECIONADOR_SMTS-" + path.stem().string())).string(),
                           ".JSON");
}

bool TXMaqCConvert::Gerar() {
    // Passing ec keeps the filesystem checks from throwing; an error there counts as a missing
    // source or an absent JSON file.
    std::error_code ec;
    const std::string source = Trim(Source);
    if (Optimize) {
        if (source.empty()) {
            ShowError("Arquivo CSV Origem deve ser informado.");
            return false;
        }
        if (!std::filesystem::is_regular_file(source, ec)) {
            ShowError(Cp("Arquivo origem [") + source + Cp("] não encontrado."));
            return false;
        }
        TXTavrin_Selected_Seed reader;
        reader.ProjectCode = AnsiUpperCase(Trim(ProjectCode));
        reader.SetFileName(source);
        if (!reader.ReadFile()) {
            ShowError(reader.LastError);
            return false;
        }
        // Duplicates are checked only after a successful read; either duplicates or field errors
        // show the whole error list.
        const bool unique = reader.CheckDuplicates();
        if (!unique || reader.HasErrors())
            ShowError("Erros encontrados no arquivo importado.\r\n" + reader.ErrorList());
        else
            // The database checks of this branch were never written: it stops here, as it always did.
            ShowError(Cp("Iniciando validação dos dados com o sgdb."));
        // The check branch returns false in every case, and no JSON file is written.
        return false;
    }
    const std::string json = Trim(JsonFile);
    if (source.empty()) {
        ShowError("Arquivo Origem deve ser informado.");
        return false;
    }
    if (json.empty()) {
        ShowError("Nome do Arquivo JSON deve ser informado.");
        return false;
    }
    if (!std::filesystem::is_regular_file(source, ec)) {
        ShowError(Cp("Arquivo origem [") + source + Cp("] não encontrado."));
        return false;
    }
    // An existing JSON file is overwritten only after the user confirms.
    if (std::filesystem::exists(json, ec) &&
        !Confirm(Cp("O arquivo [") + json + Cp("] já existe. Sobrescrever?"), true))
        return false;
    TXTavrin_MergeOrder order;
    std::string error;
    if (!order.LoadSelectionFile(source, error)) {
        ShowError(error);
        return false;
    }
    order.SetTokenParts(Prefix, Suffix);
    if (!order.SaveAllToFile(json)) {
        ShowError("Erro ao GRAVAR arquivo.\r\nErro : " + order.LastMessage);
        return false;
    }
    ShowInfo("Arquivo [" + json + Cp("] exportado com sucesso."));
    return true;
}
