#pragma once
// The merge orders of a Chipper project to machine C: "Criar Ordem de Seleção - Sementes" sends one
// order per recorded package, "Resultado Ordem de Seleção - Sementes" reads each sent package's result
// and records the statuses of the package and its seeds; both keep the project's merge status. Each
// call goes to the call log. In file mode the requests are written to files and nothing is recorded.
// The chipper screen owns it (with its session and chain) and calls Create or Result on confirm.

#include "chipper/merge/UTTavrin_MergeOrder.h"
#include "chipper/merge/UXChainSequence.h"
#include "chipper/merge/UXChipperMergeContext.h"

#include <string>

class TXProjectChain;
class TXSQLSessionGUI;
class TXWaitLines;

class TXMergeOrderRun {
public:
    TXMergeOrderRun(TXSQLSessionGUI& session, TXProjectChain& chain);

    TXTavrin_MergeOrder MergeOrder;
    TXWaitLines* Wait = nullptr; // not owned; lines 1 (stage) and 2 (progress)

    // Ask, then start the chain; false when declined, refused before the chain, or the chain was busy.
    bool Create(const TXChipperMergeContext& context);
    bool Result(const TXChipperMergeContext& context);

    // GENOTIPAGEM.STATUS_MERGE from the smallest package status: 5 when it is 3 or 4.
    static int MergeStatus(int64_t minimum);

private:
    bool Begin(const TXChipperMergeContext& context, bool create);
    void AddCreateSteps();
    void AddResultSteps();
    void AddLogRow(const std::string& name, int index, int operation, const int64_t* key);
    void AddMergeStatus();
    int NextAnswered(int after);
    void AddResultPackage(int k, int n, int answered);
    void AddResultWrites(int k, const std::string& of);
    // The packages that were not accepted or not finished, with their messages; empty when none.
    std::string Unanswered() const;
    void Line(int line, const std::string& text);

    TXSQLSessionGUI& mSession;
    TXProjectChain& mChain;
    TXChainSequence mSequence;
    TXChipperMergeContext mContext;
    int64_t mFirstLogKey = 0;
    std::vector<int64_t> mLogKeys;
    int64_t mMergeStatus = 0;
    std::string mUnanswered;
};
