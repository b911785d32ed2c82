#pragma once
// "Gerar" of the reports screen without its window: the file checks, the report's queries run through
// the project chain (the project is only read, so no semaphore), and the title, header and one line per
// row written through the CSV writer with the progress "Linhas Geradas: (n/total)". Every ending goes
// through the chain: the screen enabled again once, and a report that failed (SQL error, write error)
// leaves no file behind.

#include "foundation/UXCSVWriter.h"
#include "genotyping/reports/UXGenotipagemRelLines.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TXProjectChain;
class TXSQL;
class TXSQLSessionGUI;
struct TXChainResult;
struct TXChainStep;

class TXGenotipagemRel {
public:
    static const char* const kNoFile;      // "Selecione o nome do arquivo a ser exportado."
    static const char* const kNotDeleted;  // "Erro ao Sobrescrever o arquivo."
    static const char* const kNotCreated;  // "Erro ao criar o arquivo CSV."
    static const char* const kWriteFailed; // "Erro ao gravar o arquivo CSV."
    static const char* const kDone;        // "Relatório Gerado com sucesso."

    // session must be loaded before Generate and outlive this object.
    explicit TXGenotipagemRel(TXSQLSessionGUI& session);
    ~TXGenotipagemRel();
    TXGenotipagemRel(const TXGenotipagemRel&) = delete;
    TXGenotipagemRel& operator=(const TXGenotipagemRel&) = delete;

    // The screen's callbacks; each may be empty.
    std::function<void(bool enabled)> OnEnable;
    std::function<void(int line, const std::string& text)> OnWait; // line 0 the stage, 1 the progress
    std::function<void(const TXChainResult& result)> OnEnd;
    // Rows between two progress texts (the last row always shows).
    int ProgressStep = 256;

    // Checks the file (asking before an existing one is replaced) and starts the report (one of the
    // table's, which live as long as the program). False when it did not start: the reason was shown,
    // or the user kept the existing file.
    bool Generate(const TXRelReport& report, int64_t projectId, const std::string& projectCode,
                  std::optional<int64_t> lotId, const std::string& fileName);
    bool Running() const;

    // "Linhas Geradas: (1.234/50.000)".
    static std::string Progress(int row, int total);

private:
    TXChainStep WriteRows(const TXRelQuery& query, TXSQL& rows);
    void Begin();

    const TXRelReport* mReport = nullptr;
    std::string mCode;
    bool mStarted = false; // title and header written
    TXGenotipagemRelLines mLines;
    std::vector<std::string> mLine;
    TXCSVWriter mWriter;
    // Declared last: it goes first, while the writer still lives.
    std::unique_ptr<TXProjectChain> mChain;
};
