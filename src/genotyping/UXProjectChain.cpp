#include "genotyping/UXProjectChain.h"

#include "dataserver/UXSQLSession.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXServerRollback.h"
#include "foundation/UXDialogs.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLWire.h"

#include <QMetaObject>

#include <exception>
#include <stdexcept>

namespace {

const char* const kRollbackId = "SMF_PRJ.ROLLBACK";

bool SameId(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

TXProjectChain::TXProjectChain(TXSQLSessionGUI& session, QObject* parent)
    : QObject(parent), mSession(session) {
    mSession.AddNotify(&TXProjectChain::Notify, this);
    mRegistered = true;
}

TXProjectChain::~TXProjectChain() {
    OnEnable = nullptr;
    OnWait = nullptr;
    OnReread = nullptr;
    OnEnd = nullptr;
    if (Running()) {
        try {
            End(ceFailed, {});
        } catch (...) {
            // the session may already be gone with its data client
        }
    }
    if (mRegistered)
        mSession.RemoveNotify(&TXProjectChain::Notify, this);
}

void TXProjectChain::AddSelect(const std::string& name, const std::string& sql, TParamsProc params,
                               TRowsProc rows, const std::string& wait) {
    TStep s;
    s.Kind = skSelect;
    s.Name = name;
    s.SQL = sql;
    s.Params = std::move(params);
    s.Rows = std::move(rows);
    s.Wait = wait;
    mSteps.push_back(std::move(s));
}

void TXProjectChain::AddCommand(const std::string& name, const std::string& sql, TParamsProc params,
                                const std::string& wait) {
    TStep s;
    s.Kind = skCommand;
    s.Name = name;
    s.SQL = sql;
    s.Params = std::move(params);
    s.Wait = wait;
    mSteps.push_back(std::move(s));
}

void TXProjectChain::RequireChangedRow(const std::string& message) {
    if (mSteps.empty() || mSteps.back().Kind != skCommand)
        throw std::logic_error("RequireChangedRow without a command");
    mSteps.back().MustChange = true;
    mSteps.back().NoRowMessage = message.empty() ? std::string(kLostUpdateText) : message;
}

void TXProjectChain::AddStartTransaction() {
    TStep s;
    s.Kind = skStartTransaction;
    s.Name = "start transaction";
    mSteps.push_back(std::move(s));
}

void TXProjectChain::AddCommit(const std::string& name, const std::string& wait) {
    TStep s;
    s.Kind = skCommit;
    s.Name = name;
    s.Wait = wait;
    mSteps.push_back(std::move(s));
}

void TXProjectChain::AddAction(const std::string& name, TActionProc action, const std::string& wait) {
    TStep s;
    s.Kind = skAction;
    s.Name = name;
    s.Action = std::move(action);
    s.Wait = wait;
    mSteps.push_back(std::move(s));
}

void TXProjectChain::AddExternal(const std::string& name, std::function<void()> start,
                                 const std::string& wait) {
    TStep s;
    s.Kind = skExternal;
    s.Name = name;
    s.Start = std::move(start);
    s.Wait = wait;
    mSteps.push_back(std::move(s));
}

// Handled from the event loop, so an external step may report its end from inside its start.
void TXProjectChain::Resume(const TXChainStep& verdict, bool committed) {
    if (!mExternal || mState != stRunning)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, verdict, committed] {
            if (!mExternal || mState != stRunning)
                return;
            mExternal = false;
            if (committed)
                mResult.Committed = true;
            try {
                Apply(verdict);
            } catch (const std::exception& e) {
                End(ceFailed, e.what());
            }
        },
        Qt::QueuedConnection);
}

void TXProjectChain::ClearSteps() {
    if (Running())
        throw std::logic_error("TXProjectChain: steps cleared while running");
    mSteps.clear();
}

bool TXProjectChain::Start(int64_t projectId) {
    if (Running())
        return false;
    mProjectId = projectId;
    mKey = std::to_string(projectId);
    mNext = 0;
    mWaitingId.clear();
    mStepName.clear();
    mHolding = false;
    mTransaction = false;
    mCommitting = false;
    mExternal = false;
    mResult = {};
    mState = stAcquiring;
    mAcquirePending = true;
    try {
        if (OnEnable)
            OnEnable(false);
        if (OnWait && !AcquireWaitText.empty() && TakeSemaphore)
            OnWait(AcquireWaitText);
        if (TakeSemaphore) {
            mSession.SemaphoreAcquire(kSemaphore, {}, mKey, FirstOption, SecondOption);
        } else {
            mAcquirePending = false;
            mState = stRunning;
            RunNext();
        }
    } catch (const std::exception& e) {
        End(ceFailed, e.what());
    }
    return true;
}

void TXProjectChain::Abort(const std::string& message) {
    if (Running() && mState != stEnding)
        End(ceFailed, message);
}

// Events are copied and handled from the event loop, never inside the session's own notification, so
// a step may send the next statement (or end the chain) without re-entering the session.
void TXProjectChain::Notify(void* object, TXSQLSession& session) {
    auto* self = static_cast<TXProjectChain*>(object);
    TEvent e;
    e.Code = session.EventCode;
    switch (e.Code) {
    case seCommand:
        if (self->SendNextCommand(session.EventId, session.EventRows))
            return;
        [[fallthrough]];
    case seSelect:
    case seSQLError:
        e.Id = session.EventId;
        e.Error = session.EventError;
        e.Rows = session.EventRows;
        break;
    case seSemaphoreAcquired:
    case seSemaphoreInUse:
        e.Semaphore = session.EventSemaphore;
        e.Key = session.EventSemaphoreId;
        break;
    default:
        return;
    }
    QMetaObject::invokeMethod(
        self, [self, e] { self->Handle(e); }, Qt::QueuedConnection);
}

// A command answered and the next step is a plain command: it goes out at once, as a batch sends its
// statements, instead of one event-loop round later (in a long import that round is most of the
// chain's cost). Only a send happens here: no screen code and no ending, which stay on the loop.
bool TXProjectChain::SendNextCommand(const std::string& answered, int64_t rows) {
    if (mState != stRunning || mCommitting || mWaitingId.empty() || !SameId(answered, mWaitingId) ||
        mNext == 0 || mNext >= mSteps.size())
        return false;
    if (mSteps[mNext - 1].MustChange && rows == 0)
        return false;
    const TStep& next = mSteps[mNext];
    // The answered entry is freed after this notification: the next one may not take its name.
    if (next.Kind != skCommand || !next.Wait.empty() || SameId(next.Name, answered))
        return false;
    mWaitingId.clear();
    ++mNext;
    mStepName = next.Name;
    try {
        RunStep(next);
    } catch (const std::exception& ex) {
        const std::string message = ex.what();
        QMetaObject::invokeMethod(
            this, [this, message] { End(ceFailed, message); }, Qt::QueuedConnection);
    }
    return true;
}

void TXProjectChain::Handle(const TEvent& e) {
    try {
        if (e.Code == seSemaphoreAcquired || e.Code == seSemaphoreInUse) {
            if (e.Semaphore != kSemaphore)
                return;
            if (mStaleReplies > 0) {
                // The answer to a chain that ended before it came (its release was already sent).
                --mStaleReplies;
                return;
            }
            if (mState != stAcquiring || e.Key != mKey)
                return;
            mAcquirePending = false;
            if (e.Code == seSemaphoreInUse) {
                End(ceInUse, InUseMessage);
                return;
            }
            mHolding = true;
            mState = stRunning;
            RunNext();
            return;
        }
        if (mState != stRunning || mWaitingId.empty() || !SameId(e.Id, mWaitingId))
            return;
        const std::string id = mWaitingId;
        mWaitingId.clear();
        if (e.Code == seSQLError) {
            if (mCommitting)
                mTransaction = false; // the server ended it
            mCommitting = false;
            End(ceSQLError, "sql error " + mStepName + ":" + e.Error);
            return;
        }
        if (mCommitting) {
            mCommitting = false;
            mTransaction = false;
            mResult.Committed = true;
        }
        if (e.Code == seCommand) {
            const TStep& step = mSteps.at(mNext - 1);
            // A count the server did not send (-1) is not a lost row.
            if (step.MustChange && e.Rows == 0) {
                End(ceStatusChanged, step.NoRowMessage);
                return;
            }
        }
        if (e.Code == seSelect) {
            // A copy: the step may add steps while it decides.
            const TRowsProc decide = mSteps.at(mNext - 1).Rows;
            TXChainStep verdict;
            if (TXSQL* rows = mSession.FindSQL(id)) {
                try {
                    if (decide)
                        verdict = decide(*rows);
                } catch (...) {
                    mSession.FreeSQL(id);
                    throw;
                }
                mSession.FreeSQL(id);
            } else {
                verdict = TXChainStep::Stop(ceFailed, "sql error " + mStepName + ": no result");
            }
            Apply(verdict);
            return;
        }
        RunNext();
    } catch (const std::exception& ex) {
        if (mState == stAcquiring || mState == stRunning)
            End(ceFailed, ex.what());
    }
}

void TXProjectChain::Apply(const TXChainStep& verdict) {
    if (verdict.End == ceNone)
        RunNext();
    else
        End(verdict.End, verdict.Message);
}

void TXProjectChain::RunNext() {
    while (mState == stRunning) {
        if (mNext >= mSteps.size()) {
            End(ceSuccess, {});
            return;
        }
        // A long import adds its steps as it goes: the ones run are dropped, so that memory stays flat.
        if (mNext >= 256 && mNext * 2 >= mSteps.size()) {
            mSteps.erase(mSteps.begin(), mSteps.begin() + static_cast<std::ptrdiff_t>(mNext));
            mNext = 0;
        }
        const TStep step = mSteps[mNext++];
        mStepName = step.Name;
        if (OnWait && !step.Wait.empty())
            OnWait(step.Wait);
        switch (step.Kind) {
        case skStartTransaction:
            mSession.StartTransaction();
            mTransaction = true;
            continue;
        case skAction: {
            const TXChainStep verdict = step.Action ? step.Action() : TXChainStep::Next();
            if (verdict.End != ceNone) {
                End(verdict.End, verdict.Message);
                return;
            }
            continue;
        }
        case skExternal:
            mExternal = true;
            if (step.Start)
                step.Start();
            return;
        default:
            RunStep(step);
            return;
        }
    }
}

void TXProjectChain::RunStep(const TStep& step) {
    if (mSession.FindSQL(step.Name))
        mSession.FreeSQL(step.Name);
    mWaitingId = step.Name;
    if (step.Kind == skCommit) {
        mCommitting = true;
        mSession.Commit(step.Name); // may answer before returning: handled from the event loop
        return;
    }
    TXSQL& sql = mSession.SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = step.SQL;
    if (step.Params)
        step.Params(sql);
    if (step.Kind == skSelect)
        mSession.Select(step.Name);
    else
        mSession.Command(step.Name);
}

void TXProjectChain::End(TXChainEnd end, const std::string& message) {
    if (mState == stIdle || mState == stEnding)
        return;
    mState = stEnding;
    mResult.End = end;
    mResult.Step = end == ceSuccess ? std::string() : mStepName;
    mResult.Message = message;
    mWaitingId.clear();
    mExternal = false;
    Release();
    mState = stIdle;
    try {
        if (OnWait)
            OnWait({});
        if (OnEnable)
            OnEnable(true);
        const bool quiet =
            end == ceSQLError && !ShowRollbackErrors && message.find("ROLLBACK") != std::string::npos;
        if (!message.empty() && !quiet) {
            if (end == ceSQLError || end == ceFailed)
                ShowError(message);
            else if (end == ceSuccess)
                ShowInfo(message);
            else
                ShowWarning(message);
        }
        if (OnReread && (mResult.Committed || end == ceStatusChanged || end == ceDeleted))
            OnReread(mResult);
        if (OnEnd)
            OnEnd(mResult);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Rolls back what is open (here and on the server) and gives the semaphore back; every step is tried.
void TXProjectChain::Release() {
    try {
        // The client still believes a transaction open after a failed statement (also one of an external
        // step); the server then refuses the rest of it until told.
        const bool open = mSession.InTransaction();
        if (open)
            mSession.Rollback();
        if (open || mTransaction || mCommitting) {
            // The server may still hold the transaction open (or refuse the next one after a failed
            // statement): an empty rollback command ends it there.
            if (mSession.FindSQL(kRollbackId))
                mSession.FreeSQL(kRollbackId);
            RollbackOnServer(mSession, kRollbackId);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    mTransaction = false;
    mCommitting = false;
    try {
        // A release sent after a pending request is handled after it by the server, so a late grant is
        // given back as well.
        if (mHolding || mAcquirePending)
            mSession.SemaphoreRelease(kSemaphore, mKey);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    if (mAcquirePending)
        ++mStaleReplies;
    mAcquirePending = false;
    mHolding = false;
}

TXProjectChain::TRowsProc TXProjectChain::RegistrationStatusRule(bool inserting, int64_t loadedStatus) {
    return [inserting, loadedStatus](TXSQL& rows) {
        if (rows.RecordCount() == 0) {
            if (inserting)
                return TXChainStep::Next();
            return TXChainStep::Stop(ceDeleted, "O Cadastro foi exclu\xed"
                                                "do por outra Sess\xe3o.");
        }
        const int64_t stored = rows.FieldValueAt(0, "STATUS").AsInt64();
        if (stored == 0 || stored == loadedStatus)
            return TXChainStep::Next();
        return TXChainStep::Stop(ceStatusChanged, "Outra Sess\xe3o atualizou as informa\xe7\xf5"
                                                  "es em edi\xe7\xe3o. Recarrege os "
                                                  "dados novamente.");
    };
}
