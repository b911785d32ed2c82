/*
 * Imports a seed-selection CSV into a project by queuing steps on the project chain, each stage
 * queued only once the stage before it has passed. Run reads and checks the file locally, then
 * queues one select per plate and an action that builds the envelopes. That action queues one
 * select per envelope and a check action, which in turn queues the writes. Reader holds the parsed
 * lines, plates, envelopes and the errors gathered by every step. mContext keeps a copy of the
 * context because the queued lambdas run after Run has returned.
 */
#include "chipper/merge/UXSelectionImport.h"

#include "chipper/UXWaitLines.h"
#include "chipper/merge/UXMergeTexts.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

#include <filesystem>

TXSelectionImport::TXSelectionImport(TXSQLSessionGUI& session, TXProjectChain& chain)
    : mSession(session), mChain(chain), mSequence(session, chain) {}

// Without a wait window the progress text is dropped; otherwise each change is refreshed at once.
void TXSelectionImport::Line(int line, const std::string& text) {
    if (!Wait)
        return;
    Wait->SetText(line, text);
    Wait->Refresh();
}

// With message "M" and error list "1;x;\r\n" the result is
// "M;\r\nLinha_Arquivo;Erro;\r\n1;x;\r\n"; with an empty message the title line comes first.
std::string TXSelectionImport::ErrorWindowText(const std::string& message, const std::string& errorList) {
    std::string text;
    if (!message.empty())
        text = message + ";\r\n";
    return text + "Linha_Arquivo;Erro;\r\n" + errorList;
}

// Counts the pieces separated by CR LF, and a trailing CR LF adds no piece because the loop ends
// when start reaches the size. "Linha_Arquivo;Erro;\r\n1;x;\r\n" gives 2 pieces and so returns 1;
// a message line is counted like an error line; empty text returns -1.
int TXSelectionImport::ErrorWindowCount(const std::string& text) {
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines - 1;
}

// The error list always comes from Reader; with no OnErrorWindow handler set nothing is shown.
void TXSelectionImport::ErrorWindow(const std::string& message) {
    const std::string text = ErrorWindowText(message, Reader.ErrorList());
    if (OnErrorWindow)
        OnErrorWindow(text, ErrorWindowCount(text));
}

// A busy chain returns false with no message; every other early return shows its message first,
// and none of them queues a step.
bool TXSelectionImport::Run(const TXChipperMergeContext& context) {
    if (mChain.Running())
        return false;
    mContext = context;
    const std::string file = Trim(context.DBFile);
    if (file.empty()) {
        ShowError(Cp("Deve-se informar o nome do arquivo contendo a seleção das sementes."));
        return false;
    }
    // The error_code overload makes a path that cannot be examined report "not found" instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        ShowError(Cp("Arquivo [") + file + Cp("] não encontrado."));
        return false;
    }
    Reader.Clear();
    Reader.ProjectCode = context.ProjectCode;
    Reader.SetFileName(file);
    Line(1, Cp("Importação dos dados de Seleção."));
    Line(2, "Carregando Arquivo CSV.");
    if (!Reader.ReadFile()) {
        ShowError(Reader.LastError);
        return false;
    }
    Line(2, "Validando Arquivo CSV.");
    // Duplicates and line errors both open the error window with no message line, before any step
    // is queued.
    const bool unique = Reader.CheckDuplicates();
    if (!unique || Reader.HasErrors()) {
        ErrorWindow({});
        return false;
    }

    // Steps left from an earlier run are dropped before this run queues its own.
    mChain.ClearSteps();
    mChain.InUseMessage = InUseMessage;
    mChain.AcquireWaitText = "Solicitando acesso exclusivo.";
    mChain.AddAction(
        "selecao.validacao", [] { return TXChainStep::Next(); }, Cp("Validação dos Dados."));
    // One select per plate, named "mpl.0", "mpl.1" and so on; the row handler always moves on, so
    // plate errors only pile up in Reader and are judged by later steps.
    const int plates = static_cast<int>(Reader.PlateNames.size());
    for (int i = 0; i < plates; ++i) {
        mChain.AddSelect(
            "mpl." + std::to_string(i), TXTavrin_Selected_Seed::PlacaSQL,
            [this, i, plates](TXSQL& sql) {
                Line(2, "Placas com Sementes Selecionadas (" + IntToStrZero(i + 1, 3) + "/" +
                            IntToStrZero(plates, 3) + ").");
                Reader.PlacaParams(sql, i, mContext.ProjectId);
            },
            [this, i](TXSQL& rows) {
                Reader.CheckPlateRows(rows, i);
                return TXChainStep::Next();
            });
    }
    // Runs after every plate check. No envelopes with errors means a refusal; no envelopes without
    // errors means everything was imported before, which ends as a success.
    mChain.AddAction("selecao.envelopes", [this] {
        Reader.BuildEnvelopes();
        if (Reader.Envelopes.empty()) {
            if (Reader.HasErrors()) {
                ErrorWindow(
                    Cp("Log/Erro de validação das sementes selecionadas (Todas as sementes selecionadas "
                       "estão atualizados)"));
                // Stopping here leaves the database untouched, since no write has been queued.
                return TXChainStep::Stop(ceRefused);
            }
            return TXChainStep::Stop(ceSuccess,
                                     Cp("Todas as sementes selecionadas já foram importadas anteriormente."));
        }
        // The envelope checks are queued from inside this running step, so they exist only when
        // there are envelopes.
        AddEnvelopeChecks();
        return TXChainStep::Next();
    });
    return mChain.Start(context.ProjectId);
}

// One select per envelope, then a gate action that either refuses or queues the writes; the
// progress line shows i + 1 of total.
void TXSelectionImport::AddEnvelopeChecks() {
    const int total = static_cast<int>(Reader.Envelopes.size());
    for (int i = 0; i < total; ++i) {
        mChain.AddSelect(
            "menv." + std::to_string(i), TXTavrin_Selected_Seed::EnvelopeSQL,
            [this, i, total](TXSQL& sql) {
                Line(2, "Envelopes com Sementes Selecionadas (" + FormatInteger("#,##000", i + 1) + "/" +
                            FormatInteger("#,##000", total) + ").");
                Reader.EnvelopeParams(sql, i, mContext.ProjectId);
            },
            [this, i](TXSQL& rows) {
                Reader.CheckEnvelopeRows(rows, i);
                return TXChainStep::Next();
            });
    }
    // This single check covers the errors from both the plate and the envelope selects, so any
    // error line stops the import before the first write.
    mChain.AddAction("selecao.gravacao", [this] {
        if (Reader.HasErrors()) {
            ErrorWindow(Cp("Log/Erro de validação das sementes selecionadas."));
            return TXChainStep::Stop(ceRefused);
        }
        Line(1, Cp("Gravação dos Dados."));
        AddWrites();
        return TXChainStep::Next();
    });
}

// One transaction per envelope, named after its barcode: after a failure the user knows which envelope
// stopped, and a new import skips the envelopes already committed.
void TXSelectionImport::AddWrites() {
    // Each envelope's wells are gathered now, at queue time: they are the lines with NoPackage set
    // whose envelope number matches.
    const int total = static_cast<int>(Reader.Envelopes.size());
    for (int i = 0; i < total; ++i) {
        const TEnvelopeData& envelope = Reader.Envelopes[static_cast<size_t>(i)];
        const std::string barcode = std::to_string(envelope.Envelope);
        // Wells are captured by value in the update lambdas, so they outlive this loop.
        struct Well {
            int64_t Plate;
            std::string Name;
        };
        std::vector<Well> wells;
        for (const TDataLine& line : Reader.Lines)
            if (line.NoPackage && line.EnvelopeNumber == envelope.Envelope)
                wells.push_back({line.PlateDbId, line.StoredWell});
        mChain.AddAction("env." + barcode, [this, i, total] {
            Line(2, "Envelope (" + std::to_string(i + 1) + "/" + std::to_string(total) + ").");
            return TXChainStep::Next();
        });
        // Only envelopes with DbId 0 get a new package row. Their key is taken by the sequence
        // step and stored in Reader.Envelopes[i]. The insert and the well updates read it by index
        // when they run, so they see the new key.
        if (envelope.DbId == 0) {
            mSequence.Add("seq.pcte." + barcode, "GENOTIP_PCTE_CHIPPER", "ID", 1,
                          [this, i](int64_t key) { Reader.Envelopes[static_cast<size_t>(i)].DbId = key; });
            mChain.AddStartTransaction();
            mChain.AddCommand(
                "ins.pcte." + barcode,
                "INSERT INTO GENOTIP_PCTE_CHIPPER ( id_genotipagem, id, barcode_env, saida_pcte, "
                "nome_pcte, status, grupo) VALUES ( :id_genotipagem, :id, :barcode_env, "
                ":saida_pcte, :nome_pcte, :status, :grupo)",
                [this, i](TXSQL& sql) {
                    const TEnvelopeData& e = Reader.Envelopes[static_cast<size_t>(i)];
                    sql.ParamInteger("id_genotipagem", mContext.ProjectId);
                    sql.ParamInteger("id", e.DbId);
                    sql.ParamInteger("barcode_env", e.Envelope);
                    // New package rows start with saida_pcte and status 0.
                    sql.ParamInteger("saida_pcte", 0);
                    sql.ParamString("nome_pcte", e.Lineage);
                    sql.ParamInteger("status", 0);
                    sql.ParamInteger("grupo", e.Group);
                });
        } else {
            mChain.AddStartTransaction();
        }
        // Update step names are numbered from 1 within the envelope, for example
        // "upd.poco.<barcode>.1".
        for (size_t w = 0; w < wells.size(); ++w) {
            const Well well = wells[w];
            mChain.AddCommand(
                "upd.poco." + barcode + "." + std::to_string(w + 1),
                "UPDATE GENOTIP_PLACA_POCO    SET id_pcte_chipper = :id_pcte_chipper WHERE "
                "(id_genotipagem = :id_genotipagem) AND (id_placa = :id_placa) AND (poco = :poco)",
                [this, i, well](TXSQL& sql) {
                    sql.ParamInteger("id_pcte_chipper", Reader.Envelopes[static_cast<size_t>(i)].DbId);
                    sql.ParamInteger("id_genotipagem", mContext.ProjectId);
                    sql.ParamInteger("id_placa", well.Plate);
                    sql.ParamString("poco", well.Name);
                });
        }
        mChain.AddSelect("fim.env." + barcode, "SELECT ID   FROM GENOTIPAGEM  WHERE (ID IS NULL)", nullptr,
                         [](TXSQL&) { return TXChainStep::Next(); });
        // After each envelope's commit, a failure in a later envelope leaves the earlier ones
        // committed.
        mChain.AddCommit("commit.env." + barcode);
    }
    // Reached only after every envelope's transaction has committed.
    mChain.AddAction("selecao.fim", [] {
        return TXChainStep::Stop(ceSuccess, "Todos os envelopes foram importados com sucesso.");
    });
}
