/*
 * Keeps the record sets declared for a data source and writes their changes back through a GUI SQL
 * session. ParseScript turns Script into record sets kept sorted by id, and the record accessors
 * reach them through Reader and GetStatement, which prefer a statement fetched under the same id
 * and otherwise use a local one built from the declared structure. ApplyUpdates links details to
 * fathers, copies the declared flags onto fetched structures and checks keys, then opens a
 * transaction and sends deletions detail-first and other changes father-first through TWriteSink.
 * The outcome reaches OnSaveDone from SessionEvent, which waits for every UPDATE or DELETE answer
 * before committing whenever one was sent.
 */
#include "frames/UXDataSource.h"

#include "dataserver/UXSQLSession.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXServerRollback.h"
#include "foundation/UXDialogs.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// ASCII lowercasing, used as the sort key of record sets so that "Beta" and "beta" order alike.
std::string Lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    return r;
}

// The separator goes only between entries: {"a","b"} gives "a\r\nb", and an empty list gives an
// empty string.
std::string Join(const std::vector<std::string>& lines, const char* separator) {
    std::string r;
    for (const auto& l : lines) {
        if (!r.empty())
            r += separator;
        r += l;
    }
    return r;
}

// Hidden records count as well, so a loaded record filtered out of view still needs a key to be
// updated.
bool HasRecordToUpdate(const TXSQLRecordList& list) {
    auto loaded = [](const TXSQLRecord& r) { return r.State == rsLoaded; };
    return std::any_of(list.Records().begin(), list.Records().end(), loaded) ||
           std::any_of(list.Hidden().begin(), list.Hidden().end(), loaded);
}

// substr clamps to the text, so a head longer than the text simply fails to match.
bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

} // namespace

// The generated commands go to the session as they are; the data source notes their ids and which of
// them must change a row.
class TXDataSource::TWriteSink : public TXSQLCommandSink {
public:
    TWriteSink(TXSQLSessionGUI& session, std::vector<TWrite>& writes) : mSession(session), mWrites(writes) {}
    TXSQL& SQL() override { return mSession.SQL(); }
    // The text is read from the session's current SQL before it is sent; only a leading "UPDATE "
    // or "DELETE ", exactly in that case and with the space, marks the command as one that must
    // change a row.
    void Command(const std::string& id) override {
        const std::string& text = mSession.SQL().SQLText;
        const bool mustChange = StartsWith(text, "UPDATE ") || StartsWith(text, "DELETE ");
        const std::string sent = mSession.IdOrNext(id);
        mSession.Command(sent);
        // The id actually sent is recorded, not the one asked for, because WriteAnswered matches
        // answers against the session's EventId.
        mWrites.push_back({sent, mustChange});
    }

private:
    TXSQLSessionGUI& mSession;
    std::vector<TWrite>& mWrites;
};

TXDataSource::TXDataSource(QObject* parent) : QObject(parent) {}

// mNotified is a QPointer, so a session destroyed earlier reads as null here and is not touched.
TXDataSource::~TXDataSource() {
    if (mNotified)
        mNotified->RemoveNotify(&TXDataSource::SessionEvent, this);
}

void TXDataSource::ParseScript(std::vector<std::string>* messages, bool keepExisting) {
    if (!keepExisting)
        mRecordSets.clear();
    // Ids already held are handed to the parser so that a script redeclaring one of them gets "ID
    // already added".
    std::vector<TXDataSourceDecl> decls;
    for (const auto& rs : mRecordSets)
        decls.push_back({rs->Id, {}});
    const size_t existing = decls.size();
    TXDataSourceParser::Parse(Script, decls, messages);
    // The parser only appends, so entries from index existing on are the new declarations; with
    // keepExisting false the list was cleared and existing is 0.
    for (size_t i = existing; i < decls.size(); ++i)
        AddRecordSet(decls[i].Id).Struct = std::move(decls[i].Struct);
}

bool TXDataSource::CheckScript() {
    std::vector<std::string> messages;
    ParseScript(&messages, false);
    if (messages.empty())
        return true;
    // All messages go into one dialog, one per line.
    ShowError(Join(messages, "\r\n"));
    return false;
}

TXDataSourceRS& TXDataSource::AddRecordSet(const std::string& id) {
    if (FindRecordSet(id))
        throw std::runtime_error("Struct id " + id + " already added");
    const std::string key = Lower(id);
    // lower_bound over the lowercased ids keeps the vector sorted ignoring case: with "Alpha" and
    // "Gamma" held, "beta" is inserted between them.
    auto at = std::lower_bound(
        mRecordSets.begin(), mRecordSets.end(), key,
        [](const std::unique_ptr<TXDataSourceRS>& rs, const std::string& k) { return Lower(rs->Id) < k; });
    auto rs = std::make_unique<TXDataSourceRS>();
    rs->Id = id;
    return **mRecordSets.insert(at, std::move(rs));
}

// Linear scan with a case-insensitive compare; the sorted order is not used for lookup.
TXDataSourceRS* TXDataSource::FindRecordSet(std::string_view id) {
    for (const auto& rs : mRecordSets)
        if (SameTextAscii(rs->Id, id))
            return rs.get();
    return nullptr;
}

TXSQL* TXDataSource::GetStatement(const std::string& id, bool create) {
    // A result fetched by the session under this id always wins over the local statement, even
    // when a local one was already made.
    if (SQLSessionGUI && SQLSessionGUI->Session())
        if (TXSQL* fetched = SQLSessionGUI->FindSQL(id))
            return fetched;
    TXDataSourceRS* rs = FindRecordSet(id);
    if (!rs) {
        // Only create turns an undeclared id into an error; a plain lookup just returns null.
        if (create)
            throw std::runtime_error("sql id (" + id + ") inexistente em DataSource " + Name());
        return nullptr;
    }
    // The local statement is made once, on first demand, and starts from the declared structure.
    if (!rs->Local && create) {
        rs->Local = std::make_unique<TXSQL>();
        rs->Local->Struct() = rs->Struct;
    }
    return rs->Local.get();
}

const TXSQLStruct* TXDataSource::GetStructure(const std::string& id) {
    TXDataSourceRS* rs = FindRecordSet(id);
    return rs ? &rs->Struct : nullptr;
}

// ---- record access ------------------------------------------------------------------------------

TXSQL* TXDataSource::Reader(const std::string& id) {
    // Covers both a fetched statement and a local one already made.
    if (TXSQL* st = GetStatement(id, false))
        return st;
    // GetStatement(id, true) cannot throw here because the id was just found.
    if (FindRecordSet(id))
        return GetStatement(id, true); // never selected: an empty local record set
    throw std::runtime_error("id " + id + " not found in datasource " + Name());
}

int TXDataSource::RecordCount(const std::string& id) {
    return Reader(id)->RecordCount();
}
int32_t TXDataSource::RecNo(const std::string& id) {
    return Reader(id)->RecNo();
}
void TXDataSource::SetRecNo(const std::string& id, int32_t index) {
    Reader(id)->SetRecNo(index);
}
bool TXDataSource::Eof(const std::string& id) {
    return Reader(id)->Eof();
}
bool TXDataSource::Bof(const std::string& id) {
    return Reader(id)->Bof();
}
TXVariant TXDataSource::FieldValue(const std::string& id, std::string_view field) {
    return Reader(id)->FieldValue(field);
}
TXVariant TXDataSource::FieldValueAt(const std::string& id, int index, std::string_view field) {
    return Reader(id)->FieldValueAt(index, field);
}
TXVariant TXDataSource::OldFieldValue(const std::string& id, std::string_view field) {
    return Reader(id)->OldFieldValue(field);
}
void TXDataSource::SetFieldValue(const std::string& id, std::string_view field, const TXVariant& v) {
    Reader(id)->SetFieldValue(field, v);
}

void TXDataSource::SetFieldValueAt(const std::string& id, int index, std::string_view field,
                                   const TXVariant& v) {
    TXSQL* st = Reader(id);
    // The current record, or any record that is not in the loaded state, is written directly.
    if (index == st->RecNo() || st->RecordState(index) != rsLoaded) {
        if (index == st->RecNo())
            st->SetFieldValue(field, v);
        else
            st->SetFieldValueAt(index, field, v);
        return;
    }
    // A loaded record other than the current one is edited by making it current and using
    // SetFieldValue, then the cursor is put back, also when the write throws.
    const int32_t saved = st->RecNo();
    st->SetRecNo(index);
    try {
        st->SetFieldValue(field, v);
    } catch (...) {
        st->SetRecNo(saved);
        throw;
    }
    st->SetRecNo(saved);
}

void TXDataSource::InsertRecord(const std::string& id, int index, uint8_t state) {
    Reader(id)->InsertRecord(index, state);
}
void TXDataSource::DeleteRecord(const std::string& id, int index) {
    Reader(id)->DeleteRecord(index);
}
uint8_t TXDataSource::RecordState(const std::string& id, int index) {
    return Reader(id)->RecordState(index);
}
TXDataList& TXDataSource::FilterValues(const std::string& id) {
    return Reader(id)->FilterValues();
}
bool TXDataSource::Filtered(const std::string& id) {
    return Reader(id)->Filtered();
}
void TXDataSource::SetFiltered(const std::string& id, bool on) {
    Reader(id)->SetFiltered(on);
}

// ---- saving -------------------------------------------------------------------------------------

void TXDataSource::LinkStatements(std::vector<std::string>& messages) {
    // First pass: every saved record set gets a statement (locals are made if needed) and all
    // detail links are cleared, so links left by an earlier save or another father are gone before
    // relinking.
    for (const auto& rs : mRecordSets) {
        if (rs->Struct.TableName.empty())
            continue;
        // A record set never selected is an empty local one: nothing to save, but a valid father.
        TXSQL* st = GetStatement(rs->Id, true);
        if (!st)
            throw std::runtime_error("Erro ao limpar SQL " + rs->Id + " (excluido erroneamente?)");
        const std::vector<TXSQL*> details = st->Details();
        for (TXSQL* d : details)
            d->SetMaster(nullptr);
    }
    // Second pass: only record sets naming a father are linked; a failure is reported in messages
    // and the loop goes on.
    for (const auto& rs : mRecordSets) {
        if (rs->Struct.TableName.empty())
            continue;
        TXSQL* st = GetStatement(rs->Id, false);
        if (!st) {
            messages.push_back("SQL " + rs->Id + " not created for link");
            continue;
        }
        const std::string& father = rs->Struct.FatherTable;
        if (father.empty())
            continue;
        // The father must be a declared record set; its statement is made on demand so an
        // unfetched father still exists as an empty one.
        TXSQL* fs = FindRecordSet(father) ? GetStatement(father, true) : nullptr;
        if (!fs) {
            messages.push_back("Father " + father + " not found for " + rs->Id);
            continue;
        }
        st->SetMaster(fs);
        // SetMaster can leave the link unset, which is reported as an invalid father rather than
        // thrown.
        if (st->Master() != fs)
            messages.push_back("Invalid father " + father + " for " + rs->Id);
    }
}

// The declared table, father and field flags go onto the fetched structures; a declared type goes
// only when there is one, so an untyped field keeps the type the server gave it.
void TXDataSource::PrepareFetched() {
    for (const auto& rs : mRecordSets) {
        // Only fetched statements are touched here; local ones already carry the declared
        // structure.
        TXSQL* st = SQLSessionGUI->FindSQL(rs->Id);
        if (!st)
            continue;
        TXSQLStruct& fetched = st->Struct();
        fetched.TableName = rs->Struct.TableName;
        fetched.FatherTable = rs->Struct.FatherTable;
        for (const TXSQLStructField& declared : rs->Struct.Fields()) {
            TXSQLStructField* f = fetched.FindField(declared.Name);
            // Every declared field must be present in the fetched result, or the whole save is
            // refused.
            if (!f)
                throw std::runtime_error("Fetched SQL struct differs from informed in DataSource (" + rs->Id +
                                         "." + declared.Name + " not found)");
            if (declared.Type != sftUnknown)
                f->Type = declared.Type;
            f->Key = declared.Key;
            f->Save = declared.Save;
            f->FatherLink = declared.FatherLink;
        }
    }
}

// Without a key, deleted rows would silently stay and updates would match nothing: refused up front.
void TXDataSource::CheckKeys(std::vector<std::string>& messages) {
    // Only record sets that save to a table are checked; a never-used one has no statement and is
    // skipped.
    for (const auto& rs : mRecordSets) {
        if (rs->Struct.TableName.empty())
            continue;
        TXSQL* st = GetStatement(rs->Id, false);
        if (!st)
            continue;
        const auto& fields = st->Struct().Fields();
        const bool key = std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.Key; });
        const bool saveKey =
            std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.Key && f.Save; });
        const bool saves = std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.Save; });
        // Deletions need any key field, while updates need a key that is also saved, and only when
        // some field is saved and a loaded record exists.
        if (!st->Records().Deleted().empty() && !key)
            messages.push_back("SQL " + rs->Id + " has deleted records and no KEY field");
        else if (saves && !saveKey && HasRecordToUpdate(st->Records()))
            messages.push_back("SQL " + rs->Id + " has records to update and no KEY field");
    }
}

// Visits the record sets whose FatherTable is fatherId, depth first; an empty fatherId starts from
// the ones with no father.
void TXDataSource::Walk(const std::string& fatherId, bool deletions,
                        std::vector<const TXDataSourceRS*>& path) {
    TWriteSink sink(*SQLSessionGUI, mWrites);
    for (const auto& rs : mRecordSets) {
        if (!SameTextAscii(rs->Struct.FatherTable, fatherId))
            continue;
        // path holds the record sets on the current branch, so a record set reached again below
        // itself is passed over.
        if (std::find(path.begin(), path.end(), rs.get()) != path.end())
            continue; // a cycle was already refused by the link; never loop on it
        path.push_back(rs.get());
        const bool writes = !rs->Struct.TableName.empty();
        // Updates and inserts are generated before the details are visited, so a father's rows go
        // out ahead of its details' rows.
        if (!deletions && writes)
            GetStatement(rs->Id, true)->GenerateUpdates(sink, false);
        Walk(rs->Id, deletions, path);
        // Deletions are generated after the details were visited, so detail rows are removed
        // before the father rows they refer to.
        if (deletions && writes)
            GetStatement(rs->Id, true)->GenerateUpdates(sink, true);
        path.pop_back();
    }
}

bool TXDataSource::ApplyUpdates(const std::string& commandId) {
    TXSQLSessionGUI* s = SQLSessionGUI;
    // Nothing is sent while an earlier save is still unanswered, or without a connected session.
    if (!s || !s->Session() || Saving())
        return false; // one save at a time: the first one's answer is still to come
    std::vector<std::string> messages;
    try {
        // Order matters: links must exist before structures are prepared, and keys are checked on
        // the prepared structures.
        LinkStatements(messages);
        PrepareFetched();
        CheckKeys(messages);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    if (!messages.empty()) {
        ShowError("Can't applyupdates, LinkSQLs errors:\r\n" + Join(messages, "\r\n"));
        return false;
    }
    // Events are watched on one session only; switching sessions moves the registration.
    if (mNotified != s) {
        if (mNotified)
            mNotified->RemoveNotify(&TXDataSource::SessionEvent, this);
        s->AddNotify(&TXDataSource::SessionEvent, this);
        mNotified = s;
    }

    // IdPrefix is set to commandId only while the commands are generated, and is restored on both
    // the success and the failure path.
    const std::string previousPrefix = s->IdPrefix;
    mWrites.clear();
    mCommitDeferred = false;
    mLost = false;
    try {
        s->IdPrefix = commandId;
        s->StartTransaction();
        if (AfterStartTransaction)
            AfterStartTransaction(*this);
        if (OnApplyUpdates)
            OnApplyUpdates(*this);
        std::vector<const TXDataSourceRS*> path;
        // The deletion walk runs first, then the update walk, both inside the transaction opened
        // above.
        Walk({}, true, path);
        Walk({}, false, path);
        if (BeforeCommit)
            BeforeCommit(*this);
        mSavingId = commandId;
        s->IdPrefix = previousPrefix;
        // The commit is held back when any UPDATE or DELETE was sent, so that one changing no row
        // can still roll the whole save back.
        mCommitDeferred =
            std::any_of(mWrites.begin(), mWrites.end(), [](const TWrite& w) { return w.MustChange; });
        if (!mCommitDeferred)
            s->Commit(commandId); // with nothing sent, answered (OnSaveDone) before it returns
        return true;
    } catch (const std::exception& e) {
        // Clearing mSavingId makes SessionEvent ignore any answer still arriving for this save.
        mSavingId.clear();
        mCommitDeferred = false;
        s->IdPrefix = previousPrefix;
        AbandonTransaction(*s, commandId);
        ShowError(e.what());
        return false;
    }
}

// The statements already sent hold a server transaction open: it is rolled back there too, under an id
// of its own so that the save's id is never answered by it.
void TXDataSource::AbandonTransaction(TXSQLSessionGUI& s, const std::string& commandId) {
    try {
        if (s.Session() && s.InTransaction()) {
            // Read before the local Rollback, which may change the mark: only a transaction
            // already running on the server needs the server rollback.
            const bool sent = s.SQL().TransactionMark == tsRunning;
            s.Rollback();
            if (sent)
                RollbackOnServer(s, commandId + ".rollback" + std::to_string(++mRollbacks));
        }
    } catch (const std::exception&) {
        // The connection is gone: the server ends the session's transaction itself.
    }
}

// Once every generated command is answered, the deferred commit goes out, or, when an UPDATE or DELETE
// changed no row, the transaction is rolled back and the save ends as lost. A failed command needs no
// care here: the server refuses the rest and answers the commit with "ROLLBACK".
void TXDataSource::WriteAnswered(TXSQLSession& session) {
    const auto it = std::find_if(mWrites.begin(), mWrites.end(),
                                 [&](const TWrite& w) { return SameTextAscii(w.Id, session.EventId); });
    if (it == mWrites.end())
        return;
    // Only a successful answer reporting zero rows marks the save as lost; a failed command is
    // just removed.
    if (session.EventCode == seCommand && it->MustChange && session.EventRows == 0)
        mLost = true;
    mWrites.erase(it);
    // The commit waits until the last recorded write is answered.
    if (!mWrites.empty())
        return;
    mCommitDeferred = false;
    TXSQLSessionGUI* s = mNotified;
    const std::string id = mSavingId;
    std::string error;
    // The commit is sent under the save id; its answer then reaches SessionEvent with
    // mCommitDeferred already false and ends the save there.
    if (s && !mLost) {
        try {
            s->Commit(id);
            return;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Reached when the update was lost, when the commit threw, or when the session is gone.
    mSavingId.clear();
    if (s)
        AbandonTransaction(*s, id);
    if (OnSaveDone)
        OnSaveDone(*this, false, mLost ? std::string(kLostUpdateText) : error);
}

// Static callback registered with the session; object is the data source passed to AddNotify.
void TXDataSource::SessionEvent(void* object, TXSQLSession& session) {
    auto* self = static_cast<TXDataSource*>(object);
    if (self->mSavingId.empty())
        return;
    // Only command answers and SQL errors can end a save; other events are ignored.
    if (session.EventCode != seCommand && session.EventCode != seSQLError)
        return;
    // While the commit waits, every answer goes to the pending writes, whatever its id.
    if (self->mCommitDeferred) {
        self->WriteAnswered(session);
        return;
    }
    if (!SameTextAscii(session.EventId, self->mSavingId))
        return;
    // The commit's answer ends the save: a seSQLError passes the server's text to OnSaveDone.
    const bool ok = session.EventCode == seCommand;
    const std::string error = ok ? std::string() : session.EventError;
    self->mSavingId.clear();
    if (self->OnSaveDone)
        self->OnSaveDone(*self, ok, error);
}
