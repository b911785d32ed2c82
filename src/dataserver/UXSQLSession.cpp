/*
 * Runs SQL sessions held open on the data server over the data client's session service.
 * CreateSession reuses or appends a slot whose vector index is its csid and sends CREATE.
 * Statements are built in the session's current TXSQL, sent under a caller's id and moved into the
 * id map, and a fresh TXSQL takes their place. Replies enter through the static Receive, which
 * finds the session by csid and calls an On handler; each handler fills the public Event fields
 * and runs the notify calls. A SELECT result comes as FETCHSTRUCT and then FETCH pages, and the
 * next page is requested only after the handlers have run. The server's id stays -1 until a
 * matching CREATE reply sets it.
 */
#include "dataserver/UXSQLSession.h"

#include "dataserver/UXDataClient.h"
#include "foundation/UXData.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXTCPPack.h"
#include "foundation/UXText.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Internal inconsistencies of a reply: raised inside the packet dispatch, which logs and drops it.
[[noreturn]] void Inconsistent(const std::string& text) {
    throw std::runtime_error(text);
}

} // namespace

// ---- data client side ---------------------------------------------------------------------------

TXSQLSession& TXDataClient::CreateSession(std::string_view op, std::string_view cfg,
                                          void (*notify)(void* object, TXSQLSession& session), void* object) {
    // The check comes before any slot is chosen, so a failed call leaves no session marked active.
    if (!Active())
        throw std::runtime_error("TXDataClient error: Connection not active");
    // The hook is set only when none is there, so every session of this client is answered through
    // the same static Receive, which tells them apart by csid.
    if (!mSess->OnPackReceive)
        mSess->OnPackReceive = [this](TXTCPClientService&, TXTCPPack& p) { TXSQLSession::Receive(*this, p); };
    const std::string name = cfg.empty() ? DefaultCFG : std::string(cfg);
    TXSQLSession* s = nullptr;
    // The first released slot is reused with its old csid. Only when all are active is a new one
    // appended, with the vector size as csid, so Session(csid) can index the vector directly.
    // Example: with slots 0, 1 and 2 and only slot 1 released, the new session gets csid 1.
    for (auto& slot : mSessions)
        if (!slot->Active()) {
            s = slot.get();
            break;
        }
    if (!s) {
        mSessions.push_back(std::make_unique<TXSQLSession>(*this, static_cast<int32_t>(mSessions.size())));
        s = mSessions.back().get();
    }
    // Reset empties the notify list, so the caller's notify call must be added after it or it
    // would be lost.
    s->Reset(name, op);
    if (notify)
        s->AddNotify(notify, object);
    // CREATE carries csid, cfg and op; OnCreate reads cfg and op back from the reply to check that
    // the reply is for this request.
    TXData d;
    Init(d);
    PutI(d, s->CSID());
    PutS(d, s->CFG());
    PutS(d, s->OP());
    Finish(d);
    s->SendData("CREATE", d);
    return *s;
}

TXSQLSession* TXDataClient::Session(int32_t csid) const {
    // Negative or past-the-end ids give null, and Receive then treats any reply other than CREATE
    // as inconsistent.
    if (csid < 0 || csid >= static_cast<int32_t>(mSessions.size()))
        return nullptr;
    return mSessions[static_cast<size_t>(csid)].get();
}

// ---- session ------------------------------------------------------------------------------------

bool TXSQLSession::TLess::operator()(const std::string& a, const std::string& b) const {
    // Ids are compared case-insensitively, so "Q1" and "q1" are one key, and the duplicate checks
    // in Send and Sequence refuse the second.
    return LowerCase(a) < LowerCase(b);
}

TXSQLSession::TXSQLSession(TXDataClient& client, int32_t csid)
    : TXObject("TXSQLSession"), mClient(client), mCSID(csid), mSQL(std::make_unique<TXSQL>(mNextNumber++)) {}

TXSQLSession::~TXSQLSession() = default;

// mNextNumber is kept across occupants, so numbers from the slot's previous session are not handed
// out again. mSSID goes back to -1, so Ready stays false until OnCreate accepts a reply.
void TXSQLSession::Reset(std::string_view cfg, std::string_view op) {
    mCFG = std::string(cfg);
    mOP = std::string(op);
    mSSID = -1;
    mActive = true;
    mInTransaction = false;
    mPendingSelects = 0;
    mStatements.clear();
    mNotify.clear();
    mSQL = std::make_unique<TXSQL>(mNextNumber++);
    ClearEvent();
}

void TXSQLSession::Head(TXData& d) const {
    PutI(d, mCSID);
    PutS(d, mCFG);
    PutI(d, mSSID);
}

void TXSQLSession::SendData(std::string_view command, const TXData& d) {
    mClient.SessService().SendData(0, command, d);
}

TXSQL* TXSQLSession::FindSQL(const std::string& id) const {
    const auto it = mStatements.find(id);
    return it == mStatements.end() ? nullptr : it->second.sql.get();
}

// The map is ordered by TLess, so the ids come out sorted without regard to case.
std::vector<std::string> TXSQLSession::Ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, e] : mStatements)
        ids.push_back(id);
    return ids;
}

void TXSQLSession::Select(const std::string& id) {
    Send(id, true);
}

void TXSQLSession::Command(const std::string& id) {
    Send(id, false);
}

void TXSQLSession::Send(const std::string& id, bool isSelect) {
    if (mStatements.count(id))
        throw std::runtime_error("id " + id + " already in use");
    // The mark is read before mSQL is moved into the map, because it decides the mark of the
    // statement that replaces it.
    const TXSQLTransactionStatus mark = mSQL->TransactionMark;
    mSQL->IsSelect = isSelect;
    TXData d;
    Init(d);
    Head(d);
    PutS(d, id);
    // Only a SELECT carries the statement number, which FETCHSTRUCT and FETCH send back for Entry
    // to compare.
    if (isSelect)
        PutI(d, mSQL->Number);
    mSQL->SaveToData(d);
    Finish(d);
    // Complete is cleared before sending, so the result reads as unfinished until a FETCH page
    // completes it.
    if (isSelect)
        mSQL->Records().Complete = false;
    SendData(isSelect ? "SELECT" : "COMMAND", d);

    // From here the map owns the sent statement, and SQL() returns the fresh one. Example: after
    // StartTransaction, mSQL has tsStart; the first Command sends tsStart and its successor gets
    // tsRunning; so does every later statement until Commit or Rollback.
    TEntry& e = mStatements[id];
    e.sql = std::move(mSQL);
    e.pendingSelect = isSelect;
    mSQL = std::make_unique<TXSQL>(mNextNumber++);
    if (mark == tsStart || mark == tsRunning)
        mSQL->TransactionMark = tsRunning;
    if (isSelect)
        ++mPendingSelects;
}

// An unknown id is ignored. A generator placeholder (null sql) is erased without any message to
// the server.
void TXSQLSession::FreeSQL(const std::string& id) {
    const auto it = mStatements.find(id);
    if (it == mStatements.end())
        return;
    TEntry& e = it->second;
    if (e.sql) {
        TXData d;
        Init(d);
        Head(d);
        PutS(d, it->first);
        PutI(d, e.sql->Number);
        Finish(d);
        // Before the server's id is known there is nothing on its side to free.
        if (mSSID >= 0)
            SendData("FREESQL", d);
    }
    // pendingSelect is still set only while a SELECT is unfinished, so the counter drops only for
    // those.
    if (e.pendingSelect)
        --mPendingSelects;
    mStatements.erase(it);
}

void TXSQLSession::FreeSQL(TXSQL* statement) {
    if (!statement)
        return;
    for (const auto& [id, e] : mStatements)
        if (e.sql.get() == statement) {
            // The id is copied because FreeSQL erases the entry that the loop's reference points
            // into.
            const std::string key = id;
            FreeSQL(key);
            return;
        }
}

void TXSQLSession::Sequence(const std::string& id, const std::string& table, const std::string& field,
                            int32_t quantity) {
    if (mStatements.count(id))
        throw std::runtime_error("id " + id + " already in use");
    TXData d;
    Init(d);
    Head(d);
    PutS(d, id);
    PutS(d, table);
    PutS(d, field);
    PutI(d, quantity);
    Finish(d);
    SendData("SEQUENCE", d);
    // An empty entry reserves the id, so a second request under it is refused and OnSequence can
    // tell this placeholder from a statement.
    mStatements[id];
}

void TXSQLSession::FreeSequence(const std::string& table, const std::string& field, int64_t value,
                                int32_t quantity) {
    // No Head: the request carries only cfg, not csid or the server's session id.
    TXData d;
    Init(d);
    PutS(d, mCFG);
    PutS(d, table);
    PutS(d, field);
    PutI64(d, value);
    PutI(d, quantity);
    Finish(d);
    SendData("FREESEQUENCE", d);
}

void TXSQLSession::SemaphoreAcquire(const std::string& semaphore, const std::string& data,
                                    const std::string& key, bool firstOption, bool secondOption) {
    // No id is reserved: semaphore replies are passed to the handlers without any lookup in the
    // statement map.
    TXData d;
    Init(d);
    Head(d);
    PutS(d, semaphore);
    PutS(d, data);
    PutS(d, key);
    PutBool(d, firstOption);
    PutBool(d, secondOption);
    Finish(d);
    SendData("SEMAPHOREACQUIRE", d);
}

void TXSQLSession::SemaphoreRelease(const std::string& semaphore, const std::string& key) {
    TXData d;
    Init(d);
    Head(d);
    PutS(d, semaphore);
    PutS(d, key);
    Finish(d);
    SendData("SEMAPHORERELEASE", d);
}

void TXSQLSession::StartTransaction() {
    if (mInTransaction)
        throw std::runtime_error("Session already in transaction");
    // Nothing is sent here; the mark only rides on the next statement sent, which starts the
    // transaction on the server.
    mInTransaction = true;
    mSQL->TransactionMark = tsStart;
}

void TXSQLSession::Commit(const std::string& id) {
    if (!mInTransaction)
        throw std::runtime_error("Session not in transaction");
    // A taken id must not leave the transaction half ended.
    if (mSQL->TransactionMark == tsRunning && mStatements.count(id))
        throw std::runtime_error("id " + id + " already in use");
    // With tsRunning at least one statement went out, so a commit-marked command is sent under id.
    // Send does not carry tsCommit over, and the mark is then cleared on the fresh statement.
    mInTransaction = false;
    if (mSQL->TransactionMark == tsRunning) {
        mSQL->TransactionMark = tsCommit;
        Command(id);
        mSQL->TransactionMark = tsNone;
        return;
    }
    // With only tsStart nothing reached the server, so the commit is completed locally: seCommand
    // is raised at once under id with 0 rows.
    mSQL->TransactionMark = tsNone;
    ClearEvent();
    EventId = id;
    EventRows = 0;
    Notify(seCommand);
}

void TXSQLSession::Rollback() {
    if (!mInTransaction)
        throw std::runtime_error("Session not in transaction");
    mInTransaction = false;
    // Nothing is sent to the server here. Once statements have gone out, the half-built statement
    // is emptied; with only tsStart it is kept and loses just its mark.
    if (mSQL->TransactionMark == tsRunning) {
        mSQL->ClearParams();
        mSQL->ClearSQL();
    }
    mSQL->TransactionMark = tsNone;
}

void TXSQLSession::AddNotify(TXSQLSessionNotifyProc proc, void* object) {
    mNotify.push_back({proc, object});
}

void TXSQLSession::RemoveNotify(TXSQLSessionNotifyProc proc, void* object) {
    const TXSQLSessionNotifyCall call{proc, object};
    // The search runs from the end, so of duplicate registrations the latest is removed;
    // std::next(it).base() is the forward iterator to that same element.
    for (auto it = mNotify.rbegin(); it != mNotify.rend(); ++it)
        if (*it == call) {
            mNotify.erase(std::next(it).base());
            return;
        }
}

void TXSQLSession::Release() {
    if (!mActive)
        return;
    // Rollback runs even when disconnected, but then the slot stays active and nothing is freed.
    if (mInTransaction)
        Rollback();
    if (!mClient.Active())
        return;
    // The slot becomes reusable before the frees. A CREATE reply that arrives later finds it
    // inactive and frees the server's session.
    mActive = false;
    while (!mStatements.empty()) {
        // The id is copied out because FreeSQL erases the entry it comes from.
        const std::string id = mStatements.begin()->first;
        FreeSQL(id);
    }
    mNotify.clear();
    // Without a server id the CREATE reply is still to come; it is answered with FREE when it arrives.
    if (mSSID >= 0) {
        TXData d;
        Init(d);
        Head(d);
        Finish(d);
        SendData("FREE", d);
    }
    mPendingSelects = 0;
}

void TXSQLSession::ClearEvent() {
    EventCode = seNone;
    EventId.clear();
    EventStart = 0;
    EventCount = 0;
    EventTable.clear();
    EventField.clear();
    EventValue = 0;
    // -1 marks the row count as not reported, as OnFetch leaves it when a command reply has no
    // count.
    EventRows = -1;
    EventQuantity = 0;
    EventError.clear();
    EventSemaphore.clear();
    EventSemaphoreData.clear();
    EventSemaphoreId.clear();
}

// From the last registered to the first. A call may remove others or release the session: each is
// checked to be still registered before it runs.
void TXSQLSession::Notify(int32_t code) {
    EventCode = code;
    // The calls run from a copy, so additions and removals made by a call do not disturb the loop.
    const std::vector<TXSQLSessionNotifyCall> calls = mNotify;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (std::find(mNotify.begin(), mNotify.end(), *it) == mNotify.end())
            continue;
        it->Proc(it->Object, *this);
    }
}

// A number of -1 skips the number check. Generator placeholders have no sql and never match.
TXSQLSession::TEntry* TXSQLSession::Entry(const std::string& id, int32_t number) {
    const auto it = mStatements.find(id);
    if (it == mStatements.end() || !it->second.sql)
        return nullptr;
    if (number != -1 && number != it->second.sql->Number)
        return nullptr;
    return &it->second;
}

void TXSQLSession::SelectDone(TEntry& e) {
    // The flag makes this a no-op the second time, so OnFetch may call it on both its abandoned
    // and complete paths without counting twice.
    if (e.pendingSelect) {
        e.pendingSelect = false;
        --mPendingSelects;
    }
}

// ---- replies ------------------------------------------------------------------------------------

void TXSQLSession::Receive(TXDataClient& client, TXTCPPack& pack) {
    const std::string& c = pack.Command;
    // These replies are handled before any csid is read. UNKNOWNOP skips a leading integer before
    // its op text, and UNKNOWNSQLID is dropped.
    if (c == "UNKNOWNCFG") {
        ShowError("unknown cfg");
        return;
    }
    if (c == "UNKNOWNOP") {
        TXData d;
        Load(d, pack.Payload);
        GetI(d);
        ShowError("unknown op: " + GetS(d));
        return;
    }
    if (c == "UNKNOWNSESS") {
        ShowError("unknown sess");
        return;
    }
    if (c == "UNKNOWNSQLID")
        return;

    TXData d;
    Load(d, pack.Payload);
    const int32_t csid = GetI(d);
    TXSQLSession* s = client.Session(csid);
    // CREATE is passed on even to an inactive slot, so OnCreate can free a server session nobody
    // wants any more.
    if (c == "CREATE") {
        if (s)
            s->OnCreate(d);
        return;
    }
    if (!s || !s->Active()) {
        std::string id;
        if (!d.AtEnd())
            id = GetS(d);
        Inconsistent("csid não encontrado para " + id);
    }
    // Commands not listed here are ignored.
    if (c == "FETCHSTRUCT")
        s->OnFetchStruct(d);
    else if (c == "FETCH")
        s->OnFetch(d);
    else if (c == "SQLERROR")
        s->OnSQLError(d);
    else if (c == "SEQUENCE")
        s->OnSequence(d, false);
    else if (c == "SEQUENCEERROR")
        s->OnSequence(d, true);
    else if (c == "SEMAPHOREACQUIRED")
        s->OnSemaphore(d, seSemaphoreAcquired);
    else if (c == "SEMAPHOREINUSE")
        s->OnSemaphore(d, seSemaphoreInUse);
}

void TXSQLSession::OnCreate(TXData& d) {
    const std::string cfg = GetS(d);
    const std::string op = GetS(d);
    const bool ok = GetBool(d);
    // The server's id follows only when the flag reports success.
    const int32_t ssid = ok ? GetI(d) : -1;
    // FREE is built from the reply's cfg and ssid, not the slot's, since the slot may now belong
    // to another request.
    auto freeOrphan = [&] {
        TXData f;
        Init(f);
        PutI(f, mCSID);
        PutS(f, cfg);
        PutI(f, ssid);
        Finish(f);
        SendData("FREE", f);
    };
    // A reply for an earlier occupant of the slot: the server's session is not wanted.
    if (!mActive || (ok && mSSID >= 0)) {
        if (ok)
            freeOrphan();
        return;
    }
    std::string error;
    // cfg is compared without regard to case and op exactly. Example: "Main" matches "MAIN", but
    // op "a" does not match "A".
    if (!SameText(cfg, mCFG))
        error = "wrong CFG";
    else if (op != mOP)
        error = "wrong OP";
    else if (!ok)
        error = "can't create session";
    ClearEvent();
    if (!error.empty()) {
        if (ok)
            freeOrphan();
        EventError = error;
        Notify(seCreateError);
        return;
    }
    mSSID = ssid;
    Notify(seReady);
}

void TXSQLSession::RequestPage(const std::string& id) {
    TXData f;
    Init(f);
    Head(f);
    PutS(f, id);
    PutB(f, 1);
    Finish(f);
    SendData("FETCH", f);
}

// The handlers may set EventCode to seNone to stop the fetch. The page is requested only if the
// session is still active and the same statement still holds the id.
void TXSQLSession::OnFetchStruct(TXData& d) {
    const std::string id = GetS(d);
    const int32_t number = GetI(d);
    const int32_t total = GetI(d);
    TEntry* e = Entry(id, number);
    if (!e)
        Inconsistent("sql " + id + " não encontrado");
    TXSQL* sql = e->sql.get();
    sql->FetchStructIn(d, total);
    sql->Records().Complete = false; // until the page that fills the last placeholder
    ClearEvent();
    EventId = id;
    EventCount = total;
    Notify(seFetchStruct);
    if (EventCode == seNone || !mActive || Entry(id, number) != e || e->sql.get() != sql)
        return;
    RequestPage(id);
}

void TXSQLSession::OnFetch(TXData& d) {
    const std::string id = GetS(d);
    const int32_t number = GetI(d);
    TEntry* e = Entry(id, number);
    if (!e)
        Inconsistent("sql " + id + " não encontrado");
    TXSQL* sql = e->sql.get();
    // A command's result also arrives as FETCH: the count is stored in RowsChanged and the
    // statement is freed after the handlers run.
    if (!sql->IsSelect) {
        ClearEvent();
        EventId = id;
        // The count follows the number; a server that does not send it leaves it unknown.
        if (!d.AtEnd())
            EventRows = GetI64(d);
        sql->RowsChanged = EventRows;
        Notify(seCommand);
        FreeSQL(id);
        return;
    }
    // The page goes into the records first, so the handlers see it. Example: if the server sends
    // 100 rows a page, a 250-row result gives seFetch with counts 100, 100 and 50. After the
    // third, Complete is true, so seSelect follows and no more pages are requested.
    const TXSQLFetchResult r = sql->FetchIn(d);
    ClearEvent();
    EventId = id;
    EventStart = r.First;
    EventCount = r.Count;
    Notify(seFetch);
    if (!mActive || Entry(id, number) != e || e->sql.get() != sql)
        return; // freed or released by a handler
    const bool complete = sql->Records().Complete;
    // An empty page before the end would make the fetch loop forever: the result ends there.
    const bool abandoned = EventCode == seNone || (r.Count == 0 && !complete);
    if (abandoned)
        SelectDone(*e);
    // A page that completes the result still raises seSelect, even when a handler asked to stop.
    if (complete) {
        SelectDone(*e);
        ClearEvent();
        EventId = id;
        Notify(seSelect);
        return;
    }
    if (abandoned)
        return;
    RequestPage(id);
}

void TXSQLSession::OnSQLError(TXData& d) {
    // The handlers run while the statement is still in the map, so FindSQL(id) still finds it
    // there. It is freed only afterwards and only if it is a statement, since a generator
    // placeholder has no sql.
    const std::string id = GetS(d);
    const std::string text = GetS(d);
    ClearEvent();
    EventId = id;
    EventError = text;
    Notify(seSQLError);
    if (!mActive)
        return;
    const auto it = mStatements.find(id);
    if (it != mStatements.end() && it->second.sql)
        FreeSQL(id);
}

void TXSQLSession::OnSequence(TXData& d, bool error) {
    const std::string id = GetS(d);
    const std::string table = GetS(d);
    const std::string field = GetS(d);
    // The id must name a generator placeholder. It is erased before the handlers run, so they may
    // ask for another sequence under the same id.
    const auto it = mStatements.find(id);
    if (it == mStatements.end())
        Inconsistent(error ? "sql id não encontrado :" + id : "sql " + id + " não encontrado");
    if (it->second.sql)
        Inconsistent("id " + id + ": object isn't nil");
    ClearEvent();
    EventId = id;
    EventTable = table;
    EventField = field;
    if (error) {
        // An error reply carries a text; a success reply carries the first value as 64 bits and
        // then the quantity.
        EventError = GetS(d);
    } else {
        EventValue = GetI64(d);
        EventQuantity = GetI(d);
    }
    mStatements.erase(it);
    Notify(error ? seSequenceError : seSequence);
}

void TXSQLSession::OnSemaphore(TXData& d, int32_t code) {
    // The three texts are read in the order the server sends them, and the id fields stay empty.
    ClearEvent();
    EventSemaphore = GetS(d);
    EventSemaphoreData = GetS(d);
    EventSemaphoreId = GetS(d);
    Notify(code);
}
