#pragma once
// A frame with its own SQL session (operation "geral"): a wait for one reply that keeps the window
// responsive, and the two lookup checks of the registration screens.

#include "shell/UFXFrame.h"

#include <memory>
#include <string>
#include <vector>

class TXCallTarget;
class TXDBDataBaseStructure;
class TXSQL;
class TXSQLSessionGUI;

class TFXFrameSession : public TFXFrame {
    Q_OBJECT
public:
    // The session opens after the current event (so its DC and CFG may still be set), unless
    // OpenSession ran first.
    explicit TFXFrameSession(QWidget* container);
    ~TFXFrameSession() override;

    TXSQLSessionGUI& Session() const { return *mSession; }
    // Opens the session now when it is not open; shows the error and returns false when it cannot.
    bool OpenSession();

    // The schema that types the lookup checks' parameters; the application's when none is set.
    TXDBDataBaseStructure* DBase = nullptr;

    // Processes window messages until the select or command id completed (true; *result, when given,
    // is the session's statement for id, still held), an SQL error for id arrived, the time-out passed
    // (timeoutSeconds > 0; -1 waits without limit), the connection or the session went away or the
    // frame started closing. On failure the id is discarded from the session and the server's text or
    // "Tempo esgotado esperando resposta do servidor" is shown (nothing when the frame is closing).
    // Waits nest: each gets its own reply. While Saving, the wait adds one level of DenyEdits.
    bool WaitFor(const std::string& id, int timeoutSeconds, TXSQL** result = nullptr);
    // Whether a WaitFor for id is running.
    bool Waiting(const std::string& id) const;

    // The state of the last WaitFor that ended.
    const std::string& WaitId() const { return mWaitId; }
    bool WaitGotResult() const { return mWaitGotResult; }
    bool WaitGotError() const { return mWaitGotError; }
    const std::string& WaitError() const { return mWaitError; }

    // Checks that the record named by the entry's key fields exists in table and copies columns of it
    // into the entry (nulls them when not found). keyMap and resultMap: "entryField=column;...".
    // Failures are queued on control (caption + " não existe"); a key value that cannot be converted
    // to its column's type counts as not found.
    bool XRecordMustExist(QWidget* control, TXCallTarget& dataEntry, const std::string& keyMap,
                          const std::string& resultMap, const std::string& table, const std::string& caption);
    // Checks that no other record of table has the entry's values in the unique columns (uniqueMap);
    // when updating, the one record found may be the entry's own (same key, keyMap). Failures are
    // queued on control (caption + " já existe").
    bool XRecordCantExist(QWidget* control, TXCallTarget& dataEntry, bool inserting,
                          const std::string& caption, const std::string& table, const std::string& keyMap,
                          const std::string& uniqueMap);

protected:
    // The session's events, after the waits saw them.
    virtual void SessionSelect(const std::string& id, TXSQL& sql);
    virtual void SessionCommand(const std::string& id);
    virtual void SessionSQLError(const std::string& id, const std::string& error);
    virtual void SessionReady() {}

private:
    struct TWaitState;
    void Reply(const std::string& id, bool ok, const std::string& error);
    TXDBDataBaseStructure* Schema() const;

    std::unique_ptr<TXSQLSessionGUI> mSession;
    std::vector<TWaitState*> mWaits; // running waits, innermost last
    std::string mWaitId;
    bool mWaitGotResult = false;
    bool mWaitGotError = false;
    std::string mWaitError;
};
