/*
 * Runs one report as a chain of steps. Generate checks the target file, opens the writer, then
 * queues one select per report query and a final "rel.csv" action that finishes the writer. The
 * chain hands each select's rows to WriteRows: counts queries only feed mLines, while data queries
 * write the title and header once (Begin, guarded by mStarted) and then one line per row. Every
 * ending passes through the chain's OnEnd, which discards the writer and clears the counts before
 * the screen's OnEnd runs.
 */
#include "genotyping/reports/UXGenotipagemRel.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXDialogs.h"
#include "genotyping/UXProjectChain.h"
#include "sql/UXSQL.h"

#include <filesystem>

const char* const TXGenotipagemRel::kNoFile = "Selecione o nome do arquivo a ser exportado.";
const char* const TXGenotipagemRel::kNotDeleted = "Erro ao Sobrescrever o arquivo.";
const char* const TXGenotipagemRel::kNotCreated = "Erro ao criar o arquivo CSV.";
const char* const TXGenotipagemRel::kWriteFailed = "Erro ao gravar o arquivo CSV.";
const char* const TXGenotipagemRel::kDone = "Relat\xf3rio Gerado com sucesso.";

TXGenotipagemRel::TXGenotipagemRel(TXSQLSessionGUI& session)
    : mChain(std::make_unique<TXProjectChain>(session)) {
    mChain->TakeSemaphore = false;
    mChain->OnEnable = [this](bool on) {
        if (OnEnable)
            OnEnable(on);
    };
    mChain->OnWait = [this](const std::string& stage) {
        if (OnWait && !stage.empty()) {
            OnWait(0, stage);
            OnWait(1, {});
        }
    };
    mChain->OnEnd = [this](const TXChainResult& r) {
        // A report that did not end well leaves no file; the writer never renamed its temporary.
        mWriter.Discard();
        mLines.ClearCounts();
        if (OnEnd)
            OnEnd(r);
    };
}

TXGenotipagemRel::~TXGenotipagemRel() {
    // Ends the chain first, while the writer and the lines its step callbacks use still exist.
    mChain.reset();
}

bool TXGenotipagemRel::Running() const {
    return mChain->Running();
}

std::string TXGenotipagemRel::Progress(int row, int total) {
    return "Linhas Geradas: (" + FormatInteger("#,##0", row) + "/" + FormatInteger("#,##0", total) + ")";
}

bool TXGenotipagemRel::Generate(const TXRelReport& report, int64_t projectId, const std::string& projectCode,
                                std::optional<int64_t> lotId, const std::string& fileName) {
    namespace fs = std::filesystem;
    if (Running())
        return false;
    if (fileName.empty()) {
        ShowError(kNoFile);
        return false;
    }
    std::error_code ec;
    // With the error_code overload, a failed existence check reads as "does not exist" instead of
    // throwing.
    if (fs::exists(fileName, ec)) {
        if (!::Confirm("O arquivo [" + fileName + "] j\xe1 existe.\r\nSobrescrever?"))
            return false;
        // The file was just seen to exist, so a false result or an error means it could not be
        // removed; the old file is then kept and nothing starts.
        if (!fs::remove(fileName, ec) || ec) {
            ShowError(kNotDeleted);
            return false;
        }
    }
    if (!mWriter.Open(fileName)) {
        ShowError(kNotCreated);
        return false;
    }
    // mReport is kept as a pointer across the asynchronous steps; the header requires the report
    // to come from the static table, so it outlives the chain.
    mReport = &report;
    mCode = projectCode;
    mStarted = false;
    mLines.ClearCounts();
    // A lot only filters when one was passed and the report accepts a lot filter; otherwise SQL
    // removes the {lote} placeholder and lotId is never bound.
    const bool lotChosen = lotId.has_value() && report.Lot != rlNone;
    mChain->ClearSteps();
    for (const TXRelQuery& q : report.Queries) {
        const std::string sql = TXGenotipagemRelTable::SQL(report, q, lotChosen);
        mChain->AddSelect(
            q.Id, sql,
            [sql, projectId, lotChosen, lotId](TXSQL& s) {
                s.ParamInteger("id_genotipagem", projectId);
                // Only the collected-wells subquery has :id_genotipagem_placa, and it takes the
                // same project id; binding it only when present keeps other queries from being
                // given an unknown parameter.
                if (sql.find(":id_genotipagem_placa") != std::string::npos)
                    s.ParamInteger("id_genotipagem_placa", projectId);
                if (lotChosen)
                    s.ParamInteger("id_lote", *lotId);
            },
            [this, &q](TXSQL& rows) { return WriteRows(q, rows); }, q.Wait);
    }
    // Runs after every select; Begin here writes the title and header when no data query did.
    mChain->AddAction("rel.csv", [this] {
        if (!mStarted)
            Begin();
        if (!mWriter.Finish())
            return TXChainStep::Stop(ceFailed, kWriteFailed);
        return TXChainStep::Stop(ceSuccess, kDone);
    });
    mChain->Start(projectId);
    return true;
}

// The title (when the report has one), an empty line after it, and the header.
void TXGenotipagemRel::Begin() {
    mStarted = true;
    const std::vector<std::string> title = TXGenotipagemRelTable::TitleValues(*mReport, mCode);
    if (!title.empty()) {
        mWriter.WriteLine(title);
        mWriter.WriteLine({});
    }
    mWriter.WriteLine(TXGenotipagemRelTable::HeaderValues(*mReport));
}

TXChainStep TXGenotipagemRel::WriteRows(const TXRelQuery& query, TXSQL& rows) {
    // A counts query writes nothing; its totals must be in mLines before the data query that reads
    // them, so it is listed first in the report.
    if (query.Counts) {
        mLines.AddCounts(rows);
        return TXChainStep::Next();
    }
    if (OnWait)
        OnWait(0, "Gerando Relat\xf3rio");
    if (!mStarted)
        Begin();
    mLines.Bind(*mReport, query, rows);
    const int total = rows.RecordCount();
    // A ProgressStep of 0 or less acts as 1. With 256 and 600 rows, progress shows after rows 256,
    // 512 and 600.
    const int step = ProgressStep > 0 ? ProgressStep : 1;
    for (int i = 0; i < total; ++i) {
        mLines.Line(rows, i, mLine);
        // The loop stops at the first failed write; the Failed check below then ends the chain
        // with kWriteFailed.
        if (!mWriter.WriteLine(mLine))
            break;
        if (OnWait && ((i + 1) % step == 0 || i + 1 == total))
            OnWait(1, Progress(i + 1, total));
    }
    if (mWriter.Failed())
        return TXChainStep::Stop(ceFailed, kWriteFailed);
    return TXChainStep::Next();
}
