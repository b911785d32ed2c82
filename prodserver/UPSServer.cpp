#include "UPSServer.h"

#include "foundation/UXText.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using json = nlohmann::json;

namespace {

// Order matters, because Operation dispatches by index: 0 and 1 are production, 2 and 3 are merge.
const char* const cEndpoints[] = {"/production_order/create", "/production_order/results",
                                  "/merge_order/create", "/merge_order/results"};
// Only the newest 10000 log entries stay in memory. The log file, when set, receives every entry.
constexpr size_t cLogKept = 10000;
// The scripted delay may be at most 600000 ms, ten minutes. The limit is checked when the script
// is queued, not when it fires.
constexpr int cMaxDelayMs = 600000;

TPSServer::Reply JsonReply(const json& body, int status = 200) {
    TPSServer::Reply r;
    r.Status = status;
    // The reply is indented by two spaces and non-ASCII text stays UTF-8. Invalid UTF-8 is
    // replaced instead of making dump throw.
    r.Body = body.dump(2, ' ', false, json::error_handler_t::replace);
    return r;
}

// A refusal keeps HTTP 200 unless a status is given, so the client reads success false from an
// otherwise normal reply.
TPSServer::Reply Refusal(const std::string& reason, int status = 200) {
    return JsonReply(json{{"success", false}, {"reason", reason}}, status);
}

// The order a request is about: its production or merge order sequence (the first package's for a
// merge create); -1 when it names none.
int64_t RequestSequence(const std::string& body) {
    // Parsing throws no exceptions. Bad JSON gives a discarded value, which is not an object, so
    // the result is -1.
    const json r = json::parse(body, nullptr, false);
    if (!r.is_object())
        return -1;
    const json* holder = &r;
    if (const auto orders = r.find("merge_order");
        orders != r.end() && orders->is_array() && !orders->empty())
        holder = &(*orders)[0];
    // merge_order_sequence is tried before production_order_sequence, and the number is truncated.
    // For {"merge_order":[{"merge_order_sequence":7},{"merge_order_sequence":8}]} the result is 7.
    for (const char* name : {"merge_order_sequence", "production_order_sequence"})
        if (const auto v = holder->find(name); v != holder->end() && v->is_number())
            return int64_t(v->get<double>());
    return -1;
}

bool IsEndpoint(const std::string& path) {
    for (const char* e : cEndpoints)
        if (path == e)
            return true;
    return false;
}

// The text is written in full to path.tmp and only then renamed onto path, so path itself is never
// opened for writing. Returns false when either the write or the rename fails.
bool WriteAtomically(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

TPSServer::TPSServer(TPSOptions options)
    : mOptions(std::move(options)), mCheck(mOptions.Prefix, mOptions.Suffix),
      mServer(std::make_unique<httplib::Server>()), mStore(mOptions) {
    httplib::Server& s = *mServer;
    s.set_payload_max_length(mOptions.MaxBodyBytes);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        // Only loopback callers count as local, whether the address is IPv4, IPv6 or IPv4-mapped
        // IPv6.
        const bool local = req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" ||
                           req.remote_addr == "::ffff:127.0.0.1";
        const Reply r = Handle(req.method, req.path, req.body, local);
        res.status = r.Status;
        res.set_content(r.Body, r.ContentType.c_str());
    };
    // Every path with these four methods reaches Handle. Unknown paths and wrong methods therefore
    // get Handle's JSON refusals instead of httplib's plain replies.
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
    // Whatever the HTTP layer refuses itself (an oversized body, a bad request line) still gets JSON.
    s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // A body that is already set, such as a JSON refusal from Handle with an error status, is
        // kept. Only empty error replies get a JSON reason here.
        if (!res.body.empty())
            return;
        const std::string reason =
            res.status == 413
                ? "Corpo da requisição grande demais."
                : "Requisição recusada (HTTP " + std::to_string(res.status) + ") [" + req.path + "].";
        res.set_content(json{{"success", false}, {"reason", reason}}.dump(2), "application/json");
    });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        // Any exception that escapes a handler becomes a 500 with a generic JSON reason.
        res.status = 500;
        res.set_content(json{{"success", false}, {"reason", "Erro interno do servidor."}}.dump(2),
                        "application/json");
    });
}

TPSServer::~TPSServer() = default;

int TPSServer::Bind(std::string& error) {
    // The state is loaded before binding, so a bad state file stops startup before any socket
    // listens. A missing or unopenable file starts the server empty. A file that is not JSON, or
    // that FromJson refuses, is reported and is not overwritten, because no SaveState runs.
    if (!mOptions.StateFile.empty()) {
        std::ifstream in(mOptions.StateFile, std::ios::binary);
        if (in) {
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const json state = json::parse(text, nullptr, false);
            if (state.is_discarded() || !mStore.FromJson(state)) {
                error =
                    "state file " + mOptions.StateFile + " is not a state of this program; left untouched";
                return -1;
            }
        }
    }
    int port = mOptions.Port;
    // Port 0 binds any free port. The port actually bound is returned and written to PortFile, for
    // example "51234\n".
    if (port == 0) {
        port = mServer->bind_to_any_port(mOptions.Listen);
    } else if (!mServer->bind_to_port(mOptions.Listen, port)) {
        port = -1;
    }
    // bind_to_any_port gives -1 on failure, and a failed fixed port is mapped to -1 above, so both
    // cases end here.
    if (port <= 0) {
        error = "cannot listen on " + mOptions.Listen + ":" + std::to_string(mOptions.Port);
        return -1;
    }
    if (!mOptions.PortFile.empty() && !WriteAtomically(mOptions.PortFile, std::to_string(port) + "\n")) {
        error = "cannot write " + mOptions.PortFile;
        return -1;
    }
    return port;
}

bool TPSServer::Run() {
    // Blocks while serving until Stop is called from another thread.
    return mServer->listen_after_bind();
}

void TPSServer::Stop() {
    mServer->stop();
}

TPSServer::Reply TPSServer::Handle(const std::string& method, const std::string& path,
                                   const std::string& body, bool local) {
    Reply reply;
    // A disabled admin interface answers 404 before a non-local caller could get 403.
    if (path.rfind("/_admin/", 0) == 0) {
        if (!mOptions.Admin)
            reply = Refusal("Interface de administração desligada.", 404);
        else if (!local)
            reply = Refusal("Interface de administração só em 127.0.0.1.", 403);
        else
            reply = Admin(method, path, body);
        return reply; // admin calls stay out of the request log
    }
    // The path is checked before the method, so a GET on an unknown path gives 404, not 405.
    if (!IsEndpoint(path))
        reply = Refusal("Caminho [" + path + "] desconhecido.", 404);
    else if (method != "POST")
        reply = Refusal("Use POST em [" + path + "].", 405);
    else
        reply = Operation(path, body);
    // Every non-admin request is logged, refusals included, once its reply is final. Log takes the
    // mutex itself.
    Log(method, path, body, reply);
    return reply;
}

TPSServer::Reply TPSServer::Operation(const std::string& path, const std::string& body) {
    json script;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Scripts queue per endpoint and each is used once, taken in the order it was added.
        auto it = mScripts.find(path);
        if (it != mScripts.end() && !it->second.empty()) {
            // A script naming a sequence waits for the request of that order (a merge order's package).
            const int64_t sequence = RequestSequence(body);
            for (auto s = it->second.begin(); s != it->second.end(); ++s) {
                // A script without sequence matches any request. A script with sequence matches
                // only a request whose RequestSequence equals it, so it can stay queued while
                // later unsequenced scripts are used first.
                if (s->contains("sequence") &&
                    (!(*s)["sequence"].is_number() || int64_t((*s)["sequence"].get<double>()) != sequence))
                    continue;
                script = std::move(*s);
                it->second.erase(s);
                break;
            }
        }
    }
    // The script is applied after the lock is released, so a delay does not hold up other requests
    // or admin calls.
    if (script.is_object()) {
        const std::string kind = script.value("kind", "");
        if (kind == "delay") {
            // A delay only postpones the reply. The request is then checked and processed as
            // usual.
            std::this_thread::sleep_for(std::chrono::milliseconds(script.value("delay_ms", 0)));
        } else if (kind == "refuse") {
            return Refusal(script.value("reason", ""));
        } else if (kind == "error") {
            // This imitates a failure reply: an empty reason, with the scripted errors placed
            // under data.error.
            return JsonReply(json{{"success", false},
                                  {"reason", ""},
                                  {"data", {{"error", script.value("errors", json::array())}}}});
        } else if (kind == "unknown_error") {
            return Refusal("Unknown Error");
        } else if (kind == "http_status") {
            Reply r;
            r.Status = script.value("status", 500);
            r.Body = script.value("body", "");
            r.ContentType = "text/plain";
            return r;
        } else if (kind == "not_json") {
            Reply r;
            r.Body = "<html><body>Service Unavailable</body></html>";
            r.ContentType = "text/html";
            return r;
        } else if (kind == "empty") {
            Reply r;
            r.Body.clear();
            return r;
        } else if (kind == "reply") {
            return JsonReply(script.value("body", json::object()));
        }
    }

    // This point is reached when there is no script or when the script was a delay. An empty body
    // and non-JSON text get different reasons.
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded())
        return Refusal(body.empty() ? "Corpo da requisição vazio."
                                    : "Corpo da requisição não é JSON válido.");
    std::string reason;
    // The final else is merge results, because Handle calls Operation only for the four endpoints.
    if (path == cEndpoints[0])
        reason = mCheck.ProductionCreate(request);
    else if (path == cEndpoints[1])
        reason = mCheck.ProductionResults(request);
    else if (path == cEndpoints[2])
        reason = mCheck.MergeCreate(request);
    else
        reason = mCheck.MergeResults(request);
    if (!reason.empty())
        return Refusal(reason);

    json result;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The checks above guarantee the sequences are whole numbers from 1 to 1e15, so the
        // conversion to int64_t is exact.
        if (path == cEndpoints[0])
            result = mStore.ProductionCreate(request);
        else if (path == cEndpoints[1])
            result = mStore.ProductionResults(int64_t(request["production_order_sequence"].get<double>()));
        else if (path == cEndpoints[2])
            result = mStore.MergeCreate(request);
        else
            result = mStore.MergeResults(int64_t(request["merge_order_sequence"].get<double>()));
        // State is saved after every store call, results calls included, while the lock is still
        // held so the file matches the store.
        SaveState();
    }
    return JsonReply(result);
}

TPSServer::Reply TPSServer::Admin(const std::string& method, const std::string& path,
                                  const std::string& body) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (method == "GET" && path == "/_admin/log") {
        json entries = json::array();
        for (const json& e : mLog)
            entries.push_back(e);
        return JsonReply(json{{"success", true}, {"entries", entries}});
    }
    if (method == "GET" && path == "/_admin/state")
        return JsonReply(json{{"success", true}, {"state", mStore.ToJson()}});
    if (method != "POST")
        return Refusal("Caminho [" + path + "] desconhecido.", 404);
    // An empty body counts as {}, so a POST with no body, such as a reset, is accepted.
    const json r = body.empty() ? json::object() : json::parse(body, nullptr, false);
    if (!r.is_object())
        return Refusal("Corpo da requisição não é um objeto JSON.");
    const json ok{{"success", true}};
    std::string error;
    try {
        if (path == "/_admin/reset") {
            mStore.Reset();
            mScripts.clear();
            mLog.clear();
            mLogCount = 0;
            SaveState();
            return JsonReply(ok);
        }
        // The order kind is chosen by which sequence member is present. With neither member,
        // production sequence 0 is used.
        const bool merge = r.contains("merge_order_sequence");
        const int64_t seq = int64_t(
            r.value(merge ? "merge_order_sequence" : "production_order_sequence", json(0)).get<double>());
        if (path == "/_admin/plates") {
            TPSOrderStore::Naming n;
            n.PlateNames = r.value("plate_names", std::vector<std::string>());
            n.SmtIds = r.value("smt_ids", std::vector<std::string>());
            n.Wells = r.value("wells", std::vector<std::string>());
            // Rows and cols default to 0, which together with empty lists leaves the store's
            // default rule. The bounds below allow at most 64 x 96 = 6144 wells.
            n.Rows = r.value("rows", 0);
            n.Cols = r.value("cols", 0);
            // Plates are laid out again on every results call: keep them plate-sized.
            if (n.Rows < 0 || n.Rows > 64 || n.Cols < 0 || n.Cols > 96 || n.Wells.size() > 6144)
                return Refusal("rows (0 a 64), cols (0 a 96) ou wells (até 6144) fora da faixa.");
            mStore.SetNaming(seq, std::move(n));
        } else if (path == "/_admin/advance") {
            if (!mStore.Advance(merge, seq, error))
                return Refusal(error);
        } else if (path == "/_admin/status") {
            if (!mStore.SetStatus(merge, seq, r.value("status", ""), r.value("pin", true), error))
                return Refusal(error);
        } else if (path == "/_admin/merge_failures") {
            if (!mStore.SetMergeFailures(seq, r.value("seeds", json::array()), error))
                return Refusal(error);
        } else if (path == "/_admin/script") {
            const std::string endpoint = r.value("endpoint", "");
            if (!IsEndpoint(endpoint))
                return Refusal("endpoint [" + endpoint + "] desconhecido.");
            static const char* const kinds[] = {"refuse",   "error", "unknown_error", "http_status",
                                                "not_json", "empty", "delay",         "reply"};
            const std::string kind = r.value("kind", "");
            bool known = false;
            for (const char* k : kinds)
                known = known || kind == k;
            if (!known)
                return Refusal("kind [" + kind + "] desconhecido.");
            if (kind == "delay" && (r.value("delay_ms", 0) < 0 || r.value("delay_ms", 0) > cMaxDelayMs))
                return Refusal("delay_ms fora da faixa.");
            // The whole request object is queued, so kind, reason, errors, status, body, delay_ms
            // and sequence are read from it when it fires. Scripts are not part of the saved
            // state, so this branch returns before SaveState.
            mScripts[endpoint].push_back(r);
            return JsonReply(ok);
        } else {
            return Refusal("Caminho [" + path + "] desconhecido.", 404);
        }
    } catch (const json::exception& e) {
        return Refusal(std::string("Valor inválido: ") + e.what());
    }
    SaveState();
    return JsonReply(ok);
}

void TPSServer::Log(const std::string& method, const std::string& path, const std::string& body,
                    const Reply& reply) {
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string time = NowText();
    // n counts every logged request since start or since the last reset, so it keeps growing after
    // old entries are dropped.
    mLog.push_back(json{{"n", ++mLogCount},
                        {"time", time},
                        {"method", method},
                        {"path", path},
                        {"request", body},
                        {"status", reply.Status},
                        {"reply", reply.Body}});
    if (mLog.size() > cLogKept)
        mLog.pop_front();
    if (mOptions.LogFile.empty())
        return;
    // The file is opened in append mode for each entry and closed again. A failed write is not
    // reported.
    std::ofstream out(mOptions.LogFile, std::ios::binary | std::ios::app);
    out << time << ' ' << method << ' ' << path << " -> HTTP " << reply.Status << "\n> " << body << "\n< "
        << reply.Body << "\n\n";
}

void TPSServer::SaveState() {
    // A failed save is ignored, and the store in memory is unaffected.
    if (!mOptions.StateFile.empty())
        WriteAtomically(mOptions.StateFile, mStore.ToJson().dump(2) + "\n");
}
