#pragma once
// Keys of the data server's generators as a step of a project chain: the chain waits, holding the
// project, until the keys (or the server's refusal) arrive.

#include <cstdint>
#include <functional>
#include <string>

class TXProjectChain;
class TXSQLSession;
class TXSQLSessionGUI;

class TXChainSequence {
public:
    using TGotProc = std::function<void(int64_t first)>;

    TXChainSequence(TXSQLSessionGUI& session, TXProjectChain& chain);
    ~TXChainSequence();
    TXChainSequence(const TXChainSequence&) = delete;
    TXChainSequence& operator=(const TXChainSequence&) = delete;

    // A step named name asking for quantity keys of table.field; got receives the first.
    void Add(const std::string& name, const std::string& table, const std::string& field, int32_t quantity,
             TGotProc got, const std::string& wait = {});

private:
    static void Notify(void* object, TXSQLSession& session);

    TXSQLSessionGUI& mSession;
    TXProjectChain& mChain;
    std::string mWaiting; // the step's id while its keys are asked for
    TGotProc mGot;
};
