#pragma once
// The record sets a screen edits: declared by a small script, held by the fetched statements of the
// screen's session (or by local statements when nothing was fetched under an id), and written back in
// one server transaction by ApplyUpdates.

#include "frames/UXDataSourceParser.h"
#include "sql/UXSQL.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXSQLSession;
class TXSQLSessionGUI;

// One declared record set: its structure and, once used without a fetched result, its local statement.
class TXDataSourceRS {
public:
    std::string Id;
    TXSQLStruct Struct;
    std::unique_ptr<TXSQL> Local;
};

class TXDataSource : public QObject {
    Q_OBJECT
public:
    explicit TXDataSource(QObject* parent = nullptr);
    ~TXDataSource() override;

    std::vector<std::string> Script;
    // Set before the first ApplyUpdates.
    QPointer<TXSQLSessionGUI> SQLSessionGUI;
    std::function<void(TXDataSource& sender)> AfterStartTransaction;
    std::function<void(TXDataSource& sender)> OnApplyUpdates;
    std::function<void(TXDataSource& sender)> BeforeCommit;
    // The end of a save sent by ApplyUpdates: the answer under its command id, success or the server's
    // text ("ROLLBACK" when an earlier statement failed), or kLostUpdateText when a written-back UPDATE or
    // DELETE changed no row (the transaction is then rolled back, nothing is saved).
    std::function<void(TXDataSource& sender, bool ok, const std::string& error)> OnSaveDone;

    std::string Name() const { return objectName().toStdString(); }

    // Parses Script without messages (what a loaded screen does).
    void Loaded() { ParseScript(nullptr, false); }
    void ParseScript(std::vector<std::string>* messages, bool keepExisting);
    // While a screen is being designed: parses Script with messages and shows them in one error
    // dialog; false when there were any.
    bool CheckScript();
    TXDataSourceRS& AddRecordSet(const std::string& id); // "Struct id X already added"
    TXDataSourceRS* FindRecordSet(std::string_view id);
    const std::vector<std::unique_ptr<TXDataSourceRS>>& RecordSets() const { return mRecordSets; }

    // The session's result under id, else the local statement (made on demand with create).
    TXSQL* GetStatement(const std::string& id, bool create);
    const TXSQLStruct* GetStructure(const std::string& id);

    // ---- record access on the statement of a record set (a declared set with no statement yet reads as
    // an empty one).
    int RecordCount(const std::string& id);
    int32_t RecNo(const std::string& id);
    void SetRecNo(const std::string& id, int32_t index);
    bool Eof(const std::string& id);
    bool Bof(const std::string& id);
    TXVariant FieldValue(const std::string& id, std::string_view field);
    TXVariant FieldValueAt(const std::string& id, int index, std::string_view field);
    TXVariant OldFieldValue(const std::string& id, std::string_view field);
    void SetFieldValue(const std::string& id, std::string_view field, const TXVariant& v);
    // Another record than the current one; a fetched record still keeps its old values so that its
    // UPDATE finds the row by the key it was read with.
    void SetFieldValueAt(const std::string& id, int index, std::string_view field, const TXVariant& v);
    void InsertRecord(const std::string& id, int index, uint8_t state);
    void DeleteRecord(const std::string& id, int index = -1);
    uint8_t RecordState(const std::string& id, int index);
    TXDataList& FilterValues(const std::string& id);
    bool Filtered(const std::string& id);
    void SetFiltered(const std::string& id, bool on);

    // Links every detail statement under its father's; problems go to messages.
    void LinkStatements(std::vector<std::string>& messages);
    // Sends every change of the record sets in one transaction, the commit under commandId. False when
    // nothing was sent or the transaction was abandoned (the message was shown); the outcome of a true
    // return arrives by OnSaveDone.
    bool ApplyUpdates(const std::string& commandId);
    // A save sent and not yet answered.
    bool Saving() const { return !mSavingId.empty(); }

private:
    TXSQL* Reader(const std::string& id); // "id X not found in datasource NAME"
    void PrepareFetched();
    void CheckKeys(std::vector<std::string>& messages);
    void Walk(const std::string& fatherId, bool deletions, std::vector<const TXDataSourceRS*>& path);
    static void SessionEvent(void* object, TXSQLSession& session);
    void WriteAnswered(TXSQLSession& session);
    void AbandonTransaction(TXSQLSessionGUI& s, const std::string& commandId);

    // A generated command sent and not yet answered; an UPDATE or DELETE must change a row.
    struct TWrite {
        std::string Id;
        bool MustChange = false;
    };
    class TWriteSink;

    std::vector<std::unique_ptr<TXDataSourceRS>> mRecordSets; // sorted by id, letter case ignored
    QPointer<TXSQLSessionGUI> mNotified;                      // the session whose events are watched
    std::string mSavingId;
    int mRollbacks = 0;
    // While UPDATEs or DELETEs are unanswered the commit waits, so that one that changed no row rolls
    // the save back instead of committing the rest of it.
    std::vector<TWrite> mWrites;
    bool mCommitDeferred = false;
    bool mLost = false;
};
