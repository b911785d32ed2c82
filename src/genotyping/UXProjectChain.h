#pragma once
// Runs a chain of named SQL steps on a project under the project semaphore "SMF_PRJ" (empty data, the
// project id in decimal as key). Every outcome ends through one path: an open transaction is rolled back
// here and on the server, the semaphore is released, the wait panel closed, the screen enabled again
// exactly once, the message (if any) shown, and what changed re-read. Screens that write a project
// (registration, plate layout, transfers, planting/collection, chipper) describe their work as steps and
// leave the ending to this class.

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TXSQL;
class TXSQLSession;
class TXSQLSessionGUI;

// How a chain ended.
enum TXChainEnd {
    ceNone,          // still running (never reported)
    ceSuccess,       // every step ran, or a step finished early
    ceInUse,         // the semaphore is held by another connection
    ceRefused,       // a step refused (its message shown)
    ceDeclined,      // the user answered "no"
    ceStatusChanged, // another session changed the project
    ceDeleted,       // another session deleted the project
    ceSQLError,      // the server answered a step with an error
    ceFailed         // an exception in a step, or the operation was aborted (connection lost)
};

// What a step decides: go on, or end the chain with an outcome and a message for the user.
struct TXChainStep {
    TXChainEnd End = ceNone;
    std::string Message; // Windows-1252; empty: nothing shown

    static TXChainStep Next() { return {}; }
    static TXChainStep Finish() { return {ceSuccess, {}}; }
    static TXChainStep Stop(TXChainEnd end, std::string message = {}) { return {end, std::move(message)}; }
};

struct TXChainResult {
    TXChainEnd End = ceNone;
    std::string Step;       // the step that ended it (empty when it ran to the end)
    std::string Message;    // what was shown
    bool Committed = false; // at least one transaction of the chain was committed
};

class TXProjectChain : public QObject {
    Q_OBJECT
public:
    using TParamsProc = std::function<void(TXSQL& sql)>;
    using TRowsProc = std::function<TXChainStep(TXSQL& rows)>;
    using TActionProc = std::function<TXChainStep()>;

    // session must be loaded before Start and outlive the chain.
    explicit TXProjectChain(TXSQLSessionGUI& session, QObject* parent = nullptr);
    // A chain destroyed while running ends as ceFailed without calling the screen back.
    ~TXProjectChain() override;
    TXProjectChain(const TXProjectChain&) = delete;
    TXProjectChain& operator=(const TXProjectChain&) = delete;

    static constexpr const char* kSemaphore = "SMF_PRJ";

    std::string InUseMessage =
        "Outra sess\xe3o acessando este Projeto da Genotipagem.\r\nAguarde alguns segundos e tente a "
        "atualiza\xe7\xe3o novamente.";
    std::string AcquireWaitText = "Solicitando acesso exclusivo";
    bool FirstOption = true; // the semaphore's options: (1, 0) for the registration, (0, 0) elsewhere
    bool SecondOption = false;
    // An export reads the project without holding it: the chain then runs at once.
    bool TakeSemaphore = true;
    // An SQL error whose text holds "ROLLBACK" (the rest of a transaction the server already ended) is
    // shown only when set; the chain ends the same way either way.
    bool ShowRollbackErrors = true;

    // Calls back to the screen; each may be empty.
    std::function<void(bool enabled)> OnEnable;
    std::function<void(const std::string& stage)> OnWait; // empty stage: close the wait panel
    std::function<void(const TXChainResult& result)> OnReread;
    std::function<void(const TXChainResult& result)> OnEnd;

    // Steps, run in order. They may be added while the chain runs (by a step, for the next plate).
    // name is the statement id and the name in messages ("sql error " + name + ":" + server text).
    void AddSelect(const std::string& name, const std::string& sql, TParamsProc params, TRowsProc rows,
                   const std::string& wait = {});
    void AddCommand(const std::string& name, const std::string& sql, TParamsProc params,
                    const std::string& wait = {});
    // The command added last must change a row: when its answer reports none, the chain ends as
    // ceStatusChanged with message (empty: kLostUpdateText), rolling its transaction back.
    void RequireChangedRow(const std::string& message = {});
    // The next command starts a transaction; AddCommit sends its commit under name.
    void AddStartTransaction();
    void AddCommit(const std::string& name, const std::string& wait = {});
    void AddAction(const std::string& name, TActionProc action, const std::string& wait = {});
    // A step that another part runs (the registration frame's own save): start begins it, and the chain
    // waits, holding the semaphore, until Resume reports how it ended.
    void AddExternal(const std::string& name, std::function<void()> start, const std::string& wait = {});
    // The end of the external step: Next() goes on, anything else ends the chain. committed: it wrote and
    // committed something. Ignored when no external step waits.
    void Resume(const TXChainStep& verdict, bool committed = false);
    bool WaitingExternal() const { return mExternal; }
    void ClearSteps();
    int StepCount() const { return static_cast<int>(mSteps.size()); }

    // Disables the screen and asks for the semaphore of the project; false when already running.
    bool Start(int64_t projectId);
    bool Running() const { return mState != stIdle; }
    // Ends a running chain now as ceFailed with message (a lost connection, the screen closing).
    void Abort(const std::string& message);
    const TXChainResult& LastResult() const { return mResult; }
    int64_t ProjectId() const { return mProjectId; }

    // The status re-read of the project registration: rows of "SELECT id, status, ... WHERE id = :id".
    // No row: going on when inserting, else "O Cadastro foi excluído por outra Sessão."; a stored status
    // of 0 or equal to loadedStatus goes on; any other: "Outra Sessão atualizou as informações em
    // edição. Recarrege os dados novamente.".
    static TRowsProc RegistrationStatusRule(bool inserting, int64_t loadedStatus);

private:
    enum TState { stIdle, stAcquiring, stRunning, stEnding };
    enum TKind { skSelect, skCommand, skStartTransaction, skCommit, skAction, skExternal };
    struct TStep {
        TKind Kind = skAction;
        std::string Name;
        std::string SQL;
        std::string Wait;
        TParamsProc Params;
        TRowsProc Rows;
        TActionProc Action;
        std::function<void()> Start;
        bool MustChange = false;
        std::string NoRowMessage;
    };
    struct TEvent {
        int32_t Code = 0;
        std::string Id;
        std::string Error;
        std::string Semaphore;
        std::string Key;
        int64_t Rows = -1;
    };

    static void Notify(void* object, TXSQLSession& session);
    void Handle(const TEvent& e);
    void RunNext();
    void RunStep(const TStep& step);
    bool SendNextCommand(const std::string& answered, int64_t rows);
    void Apply(const TXChainStep& verdict);
    void End(TXChainEnd end, const std::string& message);
    void Release();

    TXSQLSessionGUI& mSession;
    std::vector<TStep> mSteps;
    size_t mNext = 0;
    TState mState = stIdle;
    int64_t mProjectId = 0;
    std::string mKey;
    std::string mWaitingId;       // the statement whose answer runs the next step
    std::string mStepName;        // the step being run
    bool mHolding = false;        // the semaphore is ours
    bool mAcquirePending = false; // asked for and not answered yet
    int mStaleReplies = 0;        // answers still to come to requests of chains that ended
    bool mTransaction = false;    // a transaction of the chain was started and not committed
    bool mCommitting = false;
    bool mExternal = false; // an external step runs
    bool mRegistered = false;
    TXChainResult mResult;
};
