#pragma once
// PostgreSQL engine over libpq: sessions in client_encoding WIN1252 so text bytes pass unchanged;
// :name parameters rewritten to $n and sent as text of unknown type (blobs as binary bytea).

#include "server/engines/UXEngineBase.h"

#include <chrono>
#include <mutex>

class TXEnginePostgres : public TXEngineBase {
public:
    explicit TXEnginePostgres(std::string conninfo);
    ~TXEnginePostgres() override;
    std::string_view EngineName() const override { return "postgres"; }

    // A connection that broke under its request counts that request as refused.
    void Release(std::unique_ptr<TXEngineConnection> c) override;
    // Not counted among the clients' refused requests.
    std::unique_ptr<TXEngineConnection> OpenOwn() override;

protected:
    std::unique_ptr<TXEngineConnection> Connect() override;
    bool Usable(TXEngineConnection& c) override;
    void LockForCreate(TXEngineConnection& c) override;
    std::vector<std::string> ColumnsOf(TXEngineConnection& c, const std::string& table) override;

private:
    // PostgreSQL went away (first failure) or answers again; refused counts the requests that found
    // no connection meanwhile.
    void Lost(const std::string& why);
    void Answered();

    std::string mConninfo;
    std::mutex mHealthMutex;
    bool mDown = false;
    std::chrono::steady_clock::time_point mDownSince;
    uint64_t mRefused = 0;
};
