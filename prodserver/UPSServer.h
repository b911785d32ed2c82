#pragma once
// The stand-in's HTTP side: the four operations, the admin interface, the request log and the scripted
// faults. Requests are served by a thread pool and serialised on the order store.

#include "UPSOptions.h"
#include "UPSOrderStore.h"
#include "UPSRequestCheck.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

class TPSServer {
public:
    struct Reply {
        int Status = 200;
        std::string Body;
        std::string ContentType = "application/json";
    };

    explicit TPSServer(TPSOptions options);
    ~TPSServer();
    TPSServer(const TPSServer&) = delete;
    TPSServer& operator=(const TPSServer&) = delete;

    // Loads the state file and binds; the port in use, or -1 with error.
    int Bind(std::string& error);
    // Serves until Stop.
    bool Run();
    // Safe from any thread.
    void Stop();

    // One request as the HTTP layer hands it over; local: it came from the loopback address.
    Reply Handle(const std::string& method, const std::string& path, const std::string& body, bool local);

private:
    Reply Operation(const std::string& path, const std::string& body);
    Reply Admin(const std::string& method, const std::string& path, const std::string& body);
    void Log(const std::string& method, const std::string& path, const std::string& body, const Reply& reply);
    void SaveState();

    TPSOptions mOptions;
    TPSRequestCheck mCheck;
    std::unique_ptr<httplib::Server> mServer;
    std::mutex mMutex; // store, scripts, log
    TPSOrderStore mStore;
    std::map<std::string, std::deque<nlohmann::json>> mScripts;
    std::deque<nlohmann::json> mLog;
    int64_t mLogCount = 0;
};
