/*
 * Runs a key request of the data server as an external chain step: the step records its id and
 * callback and asks the session, and the session's notification resumes the chain or stops it.
 * Only one request is tracked at a time, since each started step overwrites mWaiting and mGot.
 */
#include "chipper/merge/UXChainSequence.h"

#include "dataserver/UXSQLSession.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"

TXChainSequence::TXChainSequence(TXSQLSessionGUI& session, TXProjectChain& chain)
    : mSession(session), mChain(chain) {
    // Paired with RemoveNotify in the destructor, so the callback stays registered exactly as long
    // as this object exists.
    mSession.AddNotify(&TXChainSequence::Notify, this);
}

TXChainSequence::~TXChainSequence() {
    mSession.RemoveNotify(&TXChainSequence::Notify, this);
}

void TXChainSequence::Add(const std::string& name, const std::string& table, const std::string& field,
                          int32_t quantity, TGotProc got, const std::string& wait) {
    mChain.AddExternal(
        name,
        [this, name, table, field, quantity, got] {
            mWaiting = name;
            mGot = got;
            mSession.Sequence(name, table, field, quantity);
        },
        wait);
}

void TXChainSequence::Notify(void* object, TXSQLSession& session) {
    auto* self = static_cast<TXChainSequence*>(object);
    // Events for other ids are dropped, and the id is compared without regard to case; clearing
    // mWaiting before resuming makes a repeated event for the same id do nothing.
    if (self->mWaiting.empty() || !SameText(session.EventId, self->mWaiting))
        return;
    // Any other event code for the waiting id is ignored, and the step keeps waiting.
    if (session.EventCode == seSequence) {
        const std::string name = self->mWaiting;
        self->mWaiting.clear();
        try {
            // An exception thrown by got stops the chain as failed, with the exception's text.
            if (self->mGot)
                self->mGot(session.EventValue);
            self->mChain.Resume(TXChainStep::Next());
        } catch (const std::exception& e) {
            self->mChain.Resume(TXChainStep::Stop(ceFailed, e.what()));
        }
    } else if (session.EventCode == seSequenceError) {
        const std::string name = self->mWaiting;
        self->mWaiting.clear();
        self->mChain.Resume(TXChainStep::Stop(ceSQLError, "sql error " + name + ":" + session.EventError));
    }
}
