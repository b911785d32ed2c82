/*
 * Runs the production server program as a child tied to the test and talks to it over HTTP. The
 * constructor chooses a working folder, either its own temporary one under /tmp or the given one.
 * Start spawns the program on port 0 with a port file, the fixed prefix and suffix, and any extra
 * arguments, then polls up to 20 s for the port. Request is the single libcurl path; Post, Admin,
 * Log and Script are layers over it that aim at BaseURL and the /_admin/ endpoints. Stop returns
 * and remembers the exit status, and the destructor stops the program and then removes a folder it
 * owns.
 */
#pragma once
// The production-server stand-in run by a test on a free port of 127.0.0.1 and stopped by PID, with a
// small blocking HTTP client (libcurl) for its admin interface. Header-only and without Qt.

#include "support/USpawnTied.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class ProdServerProcess {
public:
    // Passed as --prefix and --suffix on every start; they are public so that tests can build
    // expected values from the same parts.
    static constexpr const char* Prefix = "PRE-fixo";
    static constexpr const char* Suffix = "sufixo-99";

    // Starts the stand-in with the test token parts and args; waits for its port file.
    explicit ProdServerProcess(std::vector<std::string> args = {}, std::string dir = {}) {
        if (dir.empty()) {
            // A writable array, because mkdtemp replaces the X's in place.
            char tmpl[] = "/tmp/sv-prodserver-XXXXXX";
            if (!mkdtemp(tmpl))
                throw std::runtime_error("mkdtemp");
            mDir = tmpl;
            mOwnDir = true;
        } else {
            mDir = std::move(dir);
        }
        Start(std::move(args));
    }
    ProdServerProcess(const ProdServerProcess&) = delete;
    ProdServerProcess& operator=(const ProdServerProcess&) = delete;
    ~ProdServerProcess() {
        Stop();
        if (mOwnDir) {
            std::error_code ec;
            std::filesystem::remove_all(mDir, ec);
        }
    }

    static std::string Binary() {
        const char* build = std::getenv("SV_BUILD_DIR");
        if (!build || !*build)
            throw std::runtime_error("ProdServerProcess: SV_BUILD_DIR is not set");
        return std::string(build) + "/prodserver/sarvolentis-prodserver";
    }

    // Runs the program to its end (for --help and bad options); its exit code, output in out.
    static int RunToEnd(const std::vector<std::string>& args, std::string& out) {
        // Each argument is single-quoted and stderr is merged into stdout. Output is read in 4 KiB
        // chunks until EOF.
        std::string cmd = Binary();
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        out.clear();
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        const int status = pclose(p);
        // -1 when the program was ended by a signal rather than exiting.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Dir() const { return mDir; }
    uint16_t Port() const { return mPort; }
    pid_t Pid() const { return mPid; }
    std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(mPort); }

    // SIGTERM, then the waitpid status (SIGKILL after 10 s).
    int Stop() {
        // After the first Stop, later calls only return the saved status without signalling
        // anything.
        if (mPid <= 0)
            return mStatus;
        ::kill(mPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // waitpid answers 0 while the child still runs. After 10 s it gets SIGKILL and a blocking
        // wait.
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        mPid = -1;
        mStatus = status;
        return status;
    }

    // Signal 0 only tests that the pid exists. A child that has exited but has not been reaped yet
    // still answers true.
    bool Alive() const { return mPid > 0 && ::kill(mPid, 0) == 0; }

    struct Reply {
        long Status = 0;
        std::string Body;
        nlohmann::json Json; // discarded when the body is not JSON
    };

    // Sends one request with a JSON content type and an empty Expect header; the empty header
    // keeps libcurl from sending "Expect: 100-continue" and waiting for the server's go-ahead. A
    // body is attached only for POST. On a transport failure Status stays 0, and Body keeps
    // whatever had arrived.
    Reply Request(const std::string& method, const std::string& path, const std::string& body) const {
        CURL* c = curl_easy_init();
        Reply r;
        const std::string url = BaseURL() + path;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST") {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            // COPYPOSTFIELDS makes libcurl copy the body, so the string need not outlive the
            // setopt call.
            curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // The unary + turns the captureless lambda into a plain function pointer, which the
        // variadic curl_easy_setopt needs. Returning any count other than s*n would abort the
        // transfer.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
                static_cast<std::string*>(u)->append(d, s * n);
                return s * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.Body);
        if (curl_easy_perform(c) == CURLE_OK)
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        // With exceptions off, a body that is not JSON becomes a discarded value instead of
        // throwing; an empty body after a failed connection is one example.
        r.Json = nlohmann::json::parse(r.Body, nullptr, false);
        return r;
    }
    Reply Post(const std::string& path, const std::string& body) const { return Request("POST", path, body); }
    // Serialises the JSON body and returns only the parsed reply, so the status code is lost on
    // this path.
    nlohmann::json Post(const std::string& path, const nlohmann::json& body) const {
        return Post(path, body.dump()).Json;
    }
    nlohmann::json Admin(const std::string& path,
                         const nlohmann::json& body = nlohmann::json::object()) const {
        return Post("/_admin/" + path, body);
    }
    // The request log's entries.
    nlohmann::json Log() const {
        // A GET with no body; the result is null JSON when the reply has no "entries" key.
        return Request("GET", "/_admin/log", "").Json.value("entries", nlohmann::json());
    }
    // Queues a scripted reply for endpoint.
    void Script(const std::string& endpoint, nlohmann::json script) const {
        // The endpoint travels inside the script object under "endpoint". The script is taken by
        // value, so the caller's object is unchanged.
        script["endpoint"] = endpoint;
        Admin("script", script);
    }

private:
    void Start(std::vector<std::string> extra) {
        const std::string portFile = mDir + "/port";
        // A port file left in a reused folder would otherwise be taken as this start's port.
        std::filesystem::remove(portFile);
        std::vector<std::string> argv{Binary(),   "--port", "0",        "--port-file", portFile,
                                      "--prefix", Prefix,   "--suffix", Suffix};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (SpawnTied(&mPid, args.data(), environ) != 0) {
            mPid = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            std::ifstream in(portFile);
            int port = 0;
            // The port file is checked before the exit test, so a program that wrote its port and
            // then ended still counts as started.
            if (in >> port && port > 0) {
                mPort = uint16_t(port);
                return;
            }
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                mStatus = status;
                throw std::runtime_error("prodserver exited early");
            }
            // After 20 s the child is stopped, with SIGTERM first and SIGKILL if needed, before
            // the exception is thrown.
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw std::runtime_error("prodserver not ready");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string mDir;
    bool mOwnDir = false;
    pid_t mPid = -1;
    uint16_t mPort = 0;
    // The status from the last reaping, returned by Stop once the child is gone.
    int mStatus = 0;
};
