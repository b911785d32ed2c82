#pragma once
// Adding a plate to a laboratory batch and removing it, as one chain each under the project's
// semaphore: the batch check, the plate check, then the plate, its status and the batch's status
// written in one transaction. The screen only gives the code and shows what the callbacks tell; every
// outcome (refusal, declined question, SQL error) ends through the chain's one path, so the project is
// released and the panel enabled again whatever happens. Texts are Windows-1252.

#include "genotyping/UXProjectChain.h"

#include <cstdint>
#include <functional>
#include <string>

class TXSQLSessionGUI;

class TXRelaPlacaLote {
public:
    enum TOperation { opNone, opAdding, opRemoving };

    // session must outlive this object (a screen holds it as a member declared after its session).
    explicit TXRelaPlacaLote(TXSQLSessionGUI& session);

    int64_t IdGenotipagem = 0;
    int64_t IdLoteLab = 0;

    // The panel disabled (false) and enabled again (true), exactly once per operation.
    std::function<void(bool enabled)> OnEnable;
    // The wait panel: its caption and stage ("" closes it).
    std::function<void(const std::string& caption, const std::string& stage)> OnWait;
    // An operation ended: its code (upper case) and whether it was written.
    std::function<void(TOperation op, const std::string& code, bool done)> OnEnd;

    // false when nothing started (an empty code, whose message is shown, or an operation running).
    bool Add(const std::string& typed);
    bool Remove(const std::string& typed);

    TOperation Operation() const { return mOperation; }
    bool Running() const { return mOperation != opNone; }
    bool StatusMustChange() const { return mStatusMustChange; }
    TXProjectChain& Chain() { return mChain; }

private:
    bool Begin(TOperation op, const std::string& typed);
    void AddWrite();
    void AddRemoval();
    void AddEnd(int64_t batchStatus);

    TXProjectChain mChain;
    TOperation mOperation = opNone;
    std::string mCode;
    std::string mCaption;
    bool mStatusMustChange = false;
    int64_t mPlateStatus = 0;
};
