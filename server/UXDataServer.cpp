/*
 * Runs a TCP server on one epoll loop that accepts connections, cuts their bytes into pack frames,
 * dispatches AUTH, CFG, SESS and ADMIN packets and queues replies in each connection's outlet. The
 * loop itself runs as a pool task: during a round, submits are held, and afterwards the held task
 * that ReleaseHeld returns is run inline on the loop's thread, while a watchdog thread hands the
 * loop to a fresh pool task under a higher holder number once such inline work runs past
 * kInlineLimit. Other threads touch loop-owned state only through Post, which queues a function
 * and writes the eventfd; workers write session replies straight into an outlet under its mutex.
 * Start must come before Run; Stop sets a flag and wakes the loop, which closes every connection,
 * after which Run joins the pool and closes the configurations.
 */
#include "server/UXDataServer.h"

#include "dataserver/UXAuthKey.h"
#include "foundation/UXCipher.h"
#include "foundation/UXData.h"
#include "foundation/UXTCPPack.h"
#include "foundation/UXVersion.h"
#include "server/UXSemaphoreTable.h"
#include "server/UXSerialQueue.h"
#include "server/UXServerConfiguration.h"
#include "server/UXServerConnection.h"
#include "server/UXServerLog.h"
#include "server/UXServerSession.h"
#include "server/UXSessRequest.h"
#include "server/UXSharedSemaphores.h"
#include "server/UXWorkerPool.h"
#include "server/engines/UXEngine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Replies waiting for a client that does not read them; beyond this the connection is closed.
constexpr size_t kMaxPendingOut = 256u * 1024 * 1024;

// Used so that configuration names, services and operation names compare without regard to case;
// the unsigned char parameter keeps toupper defined for bytes above 127.
std::string Upper(std::string_view s) {
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    return u;
}

// Reads errno when called, so it has to be called straight after the failing call, before anything
// else can change errno.
std::string SysError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Runs write between Init and Finish on a fresh TXData and moves the finished bytes out, so each
// reply payload is built in one expression.
std::string Payload(const std::function<void(TXData&)>& write) {
    TXData d;
    Init(d);
    write(d);
    Finish(d);
    return std::move(d.Data);
}

// Writes path.tmp and renames it over path, so a process watching for the file sees either no file
// or a whole line, never a partial one.
void WritePortFile(const std::string& path, uint16_t port) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << port << '\n';
        if (!out)
            throw std::runtime_error("cannot write the port file " + tmp);
    }
    // Runs after the stream's scope has ended, so the port is flushed and the file closed before
    // it gets its final name.
    std::filesystem::rename(tmp, path);
}

// A server's name among the servers of one database: new at every start.
std::string NewServerId() {
    // Each of the 24 characters is one hex digit taken as rd() % 16, giving 96 random bits per
    // start.
    std::random_device rd;
    std::string id;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 24; ++i)
        id += kHex[rd() % 16];
    return id;
}

// Known operation names of sessions.
bool KnownOp(std::string_view op) {
    // Only these two names pass, in any case; HandleSess answers UNKNOWNOP for every other
    // operation.
    const std::string u = Upper(op);
    return u == "LOGIN" || u == "GERAL";
}

} // namespace

// Each configuration is stored under its uppercased name, so two definitions that differ only in
// case end up as one entry, the later one. The fenced callback can be invoked off the loop thread,
// so it only posts DropHolders to the loop instead of running it.
TXDataServer::TXDataServer(TXServerOptions options)
    : mOptions(std::move(options)), mPool(std::make_unique<TXWorkerPool>(4, 256)),
      mSemaphores(std::make_unique<TXSemaphoreTable>()), mServerId(NewServerId()) {
    TXTierSettings tier;
    tier.serverId = mServerId;
    tier.lease = std::chrono::milliseconds(mOptions.leaseMs);
    tier.fenced = [this](const std::set<uint64_t>& owners) { Post([this, owners] { DropHolders(owners); }); };
    for (const auto& def : mOptions.configurations)
        mConfigs[Upper(def.name)] = std::make_shared<TXServerConfiguration>(def, tier);
    // A failure here is not reported yet; Start throws when mWakeFd is negative.
    mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TXDataServer::~TXDataServer() {
    // A loop still running (Run failed half-way) ends and closes its connections before the pool
    // is joined.
    Stop();
    // Joins the workers before the configurations close, so no task is still using an engine.
    mPool->Shutdown();
    // Their heartbeats call back into this server: they end first.
    for (auto& [name, cfg] : mConfigs)
        cfg->Close();
    // Connections still left here (the loop never reached CloseAll) get their outlet marked closed
    // under its mutex before the descriptor is closed, the same rule CloseConnection keeps.
    for (auto& [key, c] : mConnections) {
        std::lock_guard lock(c->outlet->mutex);
        c->outlet->fd = -1;
        if (c->fd >= 0)
            close(c->fd);
    }
    if (mListenFd >= 0)
        close(mListenFd);
    if (mEpollFd >= 0)
        close(mEpollFd);
    if (mWakeFd >= 0)
        close(mWakeFd);
}

// Opening runs on a thread of its own: a database that does not answer (a hung PostgreSQL host) must
// hold back neither the workers nor a shutdown.
void TXDataServer::StartOpen(const std::shared_ptr<TXServerConfiguration>& cfg) {
    // A thread is started only when BeginOpen returns true; it is detached and keeps the
    // configuration alive through its own shared_ptr copy.
    if (cfg->BeginOpen())
        std::thread([cfg] { cfg->OpenNow(); }).detach();
}

// Opens the configurations, waits briefly for them, then binds, listens and registers with epoll;
// every failure is a thrown runtime_error.
void TXDataServer::Start() {
    if (mWakeFd < 0)
        throw std::runtime_error(SysError("eventfd"));
    for (auto& [name, cfg] : mConfigs)
        StartOpen(cfg);
    // Give the databases a moment so that the first logins rarely meet CFGOPENING.
    const auto deadline = TXClock::now() + std::chrono::seconds(3);
    // Polls every 5 ms and stops once no configuration is Opening or 3 seconds have passed;
    // configurations still opening then are not waited for further.
    while (TXClock::now() < deadline) {
        bool opening = false;
        for (auto& [name, cfg] : mConfigs)
            opening = opening || cfg->State() == TXServerConfiguration::TXState::Opening;
        if (!opening)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(mOptions.listenPort);
    // Apart from the name localhost, only an IPv4 literal is accepted; inet_pton rejects any other
    // host name.
    const std::string host = mOptions.listenHost == "localhost" ? "127.0.0.1" : mOptions.listenHost;
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + mOptions.listenHost);
    mListenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mListenFd < 0)
        throw std::runtime_error(SysError("socket"));
    const int one = 1;
    // Lets a restarted server bind the port while sockets of the previous run are still in
    // TIME_WAIT.
    setsockopt(mListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(mListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error(
            SysError(("bind " + host + ":" + std::to_string(mOptions.listenPort)).c_str()));
    if (listen(mListenFd, 128) != 0)
        throw std::runtime_error(SysError("listen"));
    // With a listen port of 0 the kernel picks one; reading it back makes mPort, the log and the
    // port file show the port really bound.
    socklen_t len = sizeof addr;
    getsockname(mListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    mPort = ntohs(addr.sin_port);

    mEpollFd = epoll_create1(EPOLL_CLOEXEC);
    if (mEpollFd < 0)
        throw std::runtime_error(SysError("epoll_create1"));
    // Both descriptors are registered level-triggered for reading, and data.fd is what IoRound
    // uses to tell them apart from connections.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = mListenFd;
    epoll_ctl(mEpollFd, EPOLL_CTL_ADD, mListenFd, &ev);
    ev.data.fd = mWakeFd;
    epoll_ctl(mEpollFd, EPOLL_CTL_ADD, mWakeFd, &ev);

    ServerLog("server id " + mServerId);
    ServerLog("listening on " + host + ":" + std::to_string(mPort));
    for (auto& [name, cfg] : mConfigs)
        cfg->SetAddress(host + ":" + std::to_string(mPort));
    // Written last, after listen, so the file's existence means connections can already be
    // accepted.
    if (!mOptions.portFile.empty())
        WritePortFile(mOptions.portFile, mPort);
}

// The flag is tested at the top of each IoLoop round; Wake makes a blocked epoll_wait return at
// once instead of waiting out its timeout.
void TXDataServer::Stop() {
    mStopping.store(true);
    Wake();
}

// Adds 1 to the eventfd counter; many wakes before the loop reads merge into one readable event,
// which RunPosted clears.
void TXDataServer::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(mWakeFd, &one, sizeof one);
}

// Callable from any thread; fn runs later on the loop thread, and posted functions run in the
// order they were posted.
void TXDataServer::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mPostedMutex);
        mPosted.push_back(std::move(fn));
    }
    Wake();
}

// The connection is looked up by key only when the posted function runs, so a reply for a
// connection closed in between is dropped rather than sent to a reused descriptor.
void TXDataServer::SendTo(uint64_t connKey, std::string service, std::string command, std::string payload) {
    Post([this, connKey, s = std::move(service), c = std::move(command), p = std::move(payload)]() mutable {
        auto it = mConnections.find(connKey);
        if (it != mConnections.end())
            Send(*it->second, s, c, std::move(p));
    });
}

// Keeps reply order: when posted functions are waiting (a worker's earlier reply, say), this reply
// is queued behind them; the test and the push happen under one lock, so nothing can slip in
// between. With an empty queue it is sent at once.
void TXDataServer::SendAfterPosted(TXServerConnection& c, std::string service, std::string command,
                                   std::string payload) {
    {
        std::lock_guard lock(mPostedMutex);
        if (!mPosted.empty()) { // the loop is woken for those already
            mPosted.push_back([this, key = c.key, s = std::move(service), cmd = std::move(command),
                               p = std::move(payload)]() mutable {
                auto it = mConnections.find(key);
                if (it != mConnections.end())
                    Send(*it->second, s, cmd, std::move(p));
            });
            return;
        }
    }
    Send(c, service, command, std::move(payload));
}

// Reads the eventfd to reset its counter, then swaps the queue out and runs it without the lock,
// so a posted function may Post again without deadlock; such a function waits for the next wake.
void TXDataServer::RunPosted() {
    uint64_t count = 0;
    [[maybe_unused]] auto n = read(mWakeFd, &count, sizeof count);
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(mPostedMutex);
        posted.swap(mPosted);
    }
    for (auto& fn : posted)
        fn();
}

// IoLoop(1) only proceeds if mHolder equals 1; it is put at the front of the pool's queue.
void TXDataServer::Run() {
    mPool->SubmitFirst([this] { IoLoop(1); });
    std::thread watchdog([this] { WatchInline(); });
    {
        std::unique_lock lock(mInlineMutex);
        mEndedCv.wait(lock, [this] { return mLoopEnded; });
    }
    watchdog.join(); // the loop's end woke it
    // Every session's last task rolls its transaction back; wait for them before the engines go.
    mPool->Shutdown();
    for (auto& [name, cfg] : mConfigs)
        cfg->Close();
    ServerLog("stopped");
    // An exception that ended the loop is rethrown here only after shutdown has finished.
    if (mLoopError)
        std::rethrow_exception(mLoopError);
}

// Every handed-over loop task carries its holder number; a task whose number no longer matches
// mHolder returns without touching the loop.
void TXDataServer::IoLoop(uint64_t holder) {
    {
        std::lock_guard lock(mInlineMutex);
        if (mHolder != holder)
            return;
    }
    try {
        while (!mStopping.load()) {
            // Tasks submitted during the round (by dispatch, say) are held rather than queued, so
            // the one ReleaseHeld returns can run on this thread.
            mPool->HoldSubmits();
            try {
                IoRound();
            } catch (...) {
                // On an error the held task is submitted normally, so the work it carries still
                // runs.
                if (auto task = mPool->ReleaseHeld())
                    mPool->Submit(std::move(task)); // nothing gathered is lost
                throw;
            }
            // When RunInline returns false, the watchdog has already given the loop to a new pool
            // task while this one ran, so this thread simply leaves.
            if (auto task = mPool->ReleaseHeld(); task && !RunInline(holder, task))
                return; // another thread holds the loop now
        }
        // Reached only on a normal stop.
        CloseAll();
    } catch (...) {
        // Stored for Run to rethrow; the stop flag keeps any later holder from continuing, and
        // errors while closing are swallowed so the end is still signalled.
        mLoopError = std::current_exception();
        mStopping.store(true);
        try {
            CloseAll();
        } catch (...) {
        }
    }
    {
        // Not reached by a thread that gave the loop away; only the last holder marks the end and
        // wakes both Run and the watchdog.
        std::lock_guard lock(mInlineMutex);
        mLoopEnded = true;
    }
    mEndedCv.notify_all();
    mWatchCv.notify_one();
}

// Records when inline work starts and counts it, and wakes a parked watchdog so it times this run.
bool TXDataServer::RunInline(uint64_t holder, std::function<void()>& task) {
    {
        std::lock_guard lock(mInlineMutex);
        mInlineRunning = true;
        mInlineStart = TXClock::now();
        ++mInlineRuns;
        if (mWatchParked) {
            mWatchParked = false;
            mWatchCv.notify_one();
        }
    }
    RunLogged("task", task);
    std::lock_guard lock(mInlineMutex);
    // If mHolder changed, the watchdog has already cleared mInlineRunning and the loop belongs to
    // the new task; this thread must stop looping.
    if (mHolder != holder)
        return false;
    mInlineRunning = false;
    return true;
}

// Hands the loop to a worker when the piece of work its holder runs takes longer than kInlineLimit.
// It sleeps while nothing runs that way, and wakes once per limit while something does.
void TXDataServer::WatchInline() {
    std::unique_lock lock(mInlineMutex);
    uint64_t seen = mInlineRuns;
    while (!mLoopEnded) {
        const auto now = TXClock::now();
        // When inline work has run for the limit, a new loop task with the next holder number goes
        // to the front of the pool and mHolder moves to it; the old thread finishes its task and
        // then returns.
        if (mInlineRunning && now - mInlineStart >= kInlineLimit) {
            const uint64_t next = mHolder + 1;
            try {
                mPool->SubmitFirst([this, next] { IoLoop(next); });
            } catch (const std::exception& e) {
                ServerLog(std::string("cannot hand the I/O loop to another thread: ") + e.what());
                mWatchCv.wait_for(lock, kInlineLimit);
                continue;
            }
            mHolder = next;
            mInlineRunning = false;
            continue;
        }
        // Parks when nothing runs inline and no run began since the last look; RunInline clears
        // mWatchParked, which ends the wait.
        if (!mInlineRunning && mInlineRuns == seen) {
            mWatchParked = true;
            mWatchCv.wait(lock, [this] { return !mWatchParked || mLoopEnded; });
            seen = mInlineRuns;
            continue;
        }
        seen = mInlineRuns;
        // Sleeps until the current run would reach the limit, or for one limit when only finished
        // runs were seen.
        mWatchCv.wait_until(lock, mInlineRunning ? mInlineStart + kInlineLimit : now + kInlineLimit);
    }
}

// Handles at most 64 events per wait; further ready descriptors are reported again next round
// because registration is level-triggered.
void TXDataServer::IoRound() {
    epoll_event events[64];
    const int n = epoll_wait(mEpollFd, events, 64, NextTimeoutMs());
    // EINTR leaves n negative, so the event loop is skipped and only timers and flushing run; any
    // other error stops the server.
    if (n < 0 && errno != EINTR) {
        ServerLog(SysError("epoll_wait"));
        mStopping.store(true);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == mListenFd) {
            AcceptAll();
            continue;
        }
        if (fd == mWakeFd) {
            RunPosted();
            continue;
        }
        // A descriptor missing from mByFd belongs to a connection closed earlier in this round;
        // its event is skipped.
        auto byFd = mByFd.find(fd);
        if (byFd == mByFd.end())
            continue;
        const uint64_t key = byFd->second;
        TXServerConnection& c = *mConnections.at(key);
        // Hang-ups and errors go through ReadFrom, where recv returns 0 or fails and the
        // connection is closed.
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            // After a false return the connection is destroyed, so Flush must not run on it.
            if (!ReadFrom(c))
                continue; // closed
        }
        if (events[i].events & EPOLLOUT)
            Flush(c);
    }
    CheckTimers();
    // Replies queued by this round go out now.
    std::vector<uint64_t> overflowed;
    // Connections that are not waiting for EPOLLOUT get their new bytes sent now; overflowed ones
    // are only collected, because CloseConnection erases from mConnections during this iteration.
    for (auto& [key, c] : mConnections) {
        std::lock_guard lock(c->outlet->mutex);
        if (c->outlet->outPos < c->outlet->out.size() && !c->outlet->wantWrite)
            FlushLocked(*c->outlet);
        if (c->outlet->overflow)
            overflowed.push_back(key);
    }
    for (uint64_t key : overflowed)
        CloseConnection(key, "the client does not read its replies");
}

// Keys are copied first because CloseConnection erases entries from mConnections.
void TXDataServer::CloseAll() {
    ServerLog("stopping: closing " + std::to_string(mConnections.size()) + " connection(s)");
    std::vector<uint64_t> keys;
    for (auto& [key, c] : mConnections)
        keys.push_back(key);
    for (uint64_t key : keys)
        CloseConnection(key, "server stopping");
}

int TXDataServer::NextTimeoutMs() const {
    if (mConnections.empty())
        return 1000;
    const auto now = TXClock::now();
    auto next = now + std::chrono::seconds(1);
    const auto idle = std::chrono::milliseconds(mOptions.idleTimeoutMs);
    for (const auto& [key, c] : mConnections) {
        next = std::min(next, c->nextKeepAlive);
        next = std::min(next, c->lastReceived + idle);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 1000));
}

// Idle connections are collected and closed after the iteration and get no keep-alive; the
// keep-alive is the empty-service $LIB$WARNING, which Dispatch also drops when a client sends it.
void TXDataServer::CheckTimers() {
    const auto now = TXClock::now();
    const auto idle = std::chrono::milliseconds(mOptions.idleTimeoutMs);
    const auto every = std::chrono::milliseconds(mOptions.keepAliveMs);
    std::vector<uint64_t> idleKeys;
    for (auto& [key, c] : mConnections) {
        if (now - c->lastReceived >= idle) {
            idleKeys.push_back(key);
            continue;
        }
        if (now >= c->nextKeepAlive) {
            Send(*c, "", "$LIB$WARNING", {});
            c->nextKeepAlive = now + every;
        }
    }
    for (uint64_t key : idleKeys)
        CloseConnection(key, "no packet for " + std::to_string(mOptions.idleTimeoutMs) + " ms");
}

// Builds the set of ids in use and tries up to 65536 successors of mNextId; 0 is skipped because
// it is returned to mean no id is free.
uint16_t TXDataServer::NewConnectionId() {
    std::set<uint16_t> used;
    for (auto& [key, c] : mConnections)
        used.insert(c->id);
    for (int tries = 0; tries < 65536; ++tries) {
        ++mNextId;
        if (mNextId != 0 && !used.count(mNextId))
            return mNextId;
    }
    return 0;
}

// Accepts until accept would block, so a burst of connections is drained in one event; EINTR also
// ends the loop, and the still-readable listener is seen again next round.
void TXDataServer::AcceptAll() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd =
            accept4(mListenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                ServerLog(SysError("accept"));
            return;
        }
        const uint16_t id = NewConnectionId();
        if (id == 0) {
            ServerLog("refusing a connection: no connection id free");
            close(fd);
            continue;
        }
        const int one = 1;
        // Frames are small, so they are sent without Nagle's delay.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<TXServerConnection>();
        c->key = mNextKey++;
        c->id = id;
        c->fd = fd;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        c->peer = std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));
        c->lastReceived = TXClock::now();
        c->nextKeepAlive = c->lastReceived + std::chrono::milliseconds(mOptions.keepAliveMs);
        // Per-connection work such as version reads and FREESEQUENCE runs through this queue on
        // the pool in posting order.
        c->control = TXSerialQueue::Create(*mPool);
        // The outlet is shared with the sessions' send callbacks, so workers can still lock it
        // after the connection has gone; fd -1 marks it closed.
        c->outlet = std::make_shared<TXServerOutlet>();
        c->outlet->fd = fd;
        c->outlet->id = id;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(mEpollFd, EPOLL_CTL_ADD, fd, &ev);
        ServerLog("connection " + std::to_string(id) + " from " + c->peer + " accepted");
        // Taken before the move; moving the unique_ptr leaves the connection object at the same
        // address.
        TXServerConnection& ref = *c;
        mByFd[fd] = c->key;
        mConnections[c->key] = std::move(c);
        // Each connection's first frame is $ID carrying its id, flushed straight away rather than
        // at the end of the round.
        Send(ref, "", "$ID", std::to_string(id));
        Flush(ref);
    }
}

// Reads until the socket would block; a read shorter than the buffer is taken as drained, since
// level-triggered epoll reports the socket again if more arrives.
bool TXDataServer::ReadFrom(TXServerConnection& c) {
    const uint64_t key = c.key;
    char buf[65536];
    for (;;) {
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.in.append(buf, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buf)
                break;
            continue;
        }
        if (n == 0) {
            CloseConnection(key, "closed by the client");
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        CloseConnection(key, SysError("recv"));
        return false;
    }
    // Frames are parsed from the offset at and dispatched one by one; consumed bytes are erased
    // once at the end, and a partial frame stays in c.in for the next read.
    size_t at = 0;
    for (;;) {
        TXTCPPack p;
        const TXPackParseResult r = ParsePackFrame(std::string_view(c.in).substr(at), p, mOptions.maxPacket);
        if (r.status == TXPackParse::NeedMore)
            break;
        if (r.status == TXPackParse::Malformed) {
            CloseConnection(key, "bad packet: " + r.error);
            return false;
        }
        at += r.consumed;
        // The idle timer restarts on each complete packet, not on each recv.
        c.lastReceived = TXClock::now();
        // An exception while handling one packet closes the whole connection with its service and
        // command in the reason.
        try {
            Dispatch(c, p);
        } catch (const std::exception& e) {
            CloseConnection(key, "bad " + p.Service + " " + p.Command + " packet: " + e.what());
            return false;
        }
        // Handling may have closed the connection, leaving c destroyed; it must not be touched
        // after this.
        if (!mConnections.count(key))
            return false;
    }
    c.in.erase(0, at);
    return true;
}

void TXDataServer::Flush(TXServerConnection& c) {
    std::lock_guard lock(c.outlet->mutex);
    FlushLocked(*c.outlet);
}

// Callers hold the outlet mutex. Sends until the socket would block; on another error or a zero
// return the unsent bytes are dropped and the reader side closes the connection.
void TXDataServer::FlushLocked(TXServerOutlet& c) {
    if (c.fd < 0)
        return;
    while (c.outPos < c.out.size()) {
        const ssize_t n = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The reader side notices the broken connection and closes it.
        c.out.clear();
        c.outPos = 0;
        return;
    }
    if (c.outPos >= c.out.size()) {
        c.out.clear();
        c.outPos = 0;
    } else if (c.outPos > (1u << 20)) {
        c.out.erase(0, c.outPos);
        c.outPos = 0;
    }
    // EPOLLOUT is asked for only while bytes remain, and epoll is changed only when that need
    // changes.
    const bool want = !c.out.empty();
    if (want != c.wantWrite) {
        epoll_event ev{};
        ev.events = EPOLLIN | (want ? EPOLLOUT : 0u);
        ev.data.fd = c.fd;
        epoll_ctl(mEpollFd, EPOLL_CTL_MOD, c.fd, &ev);
        c.wantWrite = want;
    }
}

void TXDataServer::AppendLocked(TXServerOutlet& o, std::string_view service, std::string_view command,
                                std::string payload) {
    // The send counter rises once per frame appended to this outlet; overflow counts only bytes
    // not yet sent, against 256 MiB.
    AppendPackFrame(o.out, o.id, 0, service, command, payload, o.sendSeq++);
    if (o.out.size() - o.outPos > kMaxPendingOut)
        o.overflow = true;
}

// Only queues; the bytes leave at the end of the round or when EPOLLOUT comes. Used on the loop
// thread.
void TXDataServer::Send(TXServerConnection& c, std::string_view service, std::string_view command,
                        std::string payload) {
    std::lock_guard lock(c.outlet->mutex);
    AppendLocked(*c.outlet, service, command, std::move(payload));
}

// For worker threads: appends under the outlet's mutex and tries one send itself, since the loop's
// end-of-round flush may not come soon.
void TXDataServer::SendDirect(TXServerOutlet& o, std::string_view service, std::string_view command,
                              std::string payload) {
    bool overflowed = false;
    {
        std::lock_guard lock(o.mutex);
        if (o.fd < 0)
            return; // the connection has gone
        AppendLocked(o, service, command, std::move(payload));
        // Behind bytes the socket did not take yet, the I/O thread sends it when EPOLLOUT comes.
        if (!o.wantWrite)
            FlushLocked(o);
        overflowed = o.overflow;
    }
    if (overflowed)
        Wake(); // the I/O thread closes it
}

// The connection leaves the maps first and is held by c until the end, so its lock queues and
// sessions can still be cleaned up from it.
void TXDataServer::CloseConnection(uint64_t key, const std::string& reason) {
    auto it = mConnections.find(key);
    if (it == mConnections.end())
        return;
    TXConnPtr c = std::move(it->second);
    mConnections.erase(it);
    mByFd.erase(c->fd);
    ServerLog("connection " + std::to_string(c->id) + " (" + c->peer + ") closed: " + reason);
    {
        // Workers stop writing to it before the descriptor can be reused.
        std::lock_guard lock(c->outlet->mutex);
        c->outlet->fd = -1;
        c->outlet->out.clear();
        c->outlet->outPos = 0;
    }
    LeaveLockQueues(*c);
    for (auto& [ssid, s] : c->sessions)
        s->Close();
    c->sessions.clear();
    // Removed from epoll before close, while the descriptor still names this socket.
    epoll_ctl(mEpollFd, EPOLL_CTL_DEL, c->fd, nullptr);
    close(c->fd);
}

// For each configuration whose lock queue holds this connection, it is removed; if it was at the
// head, the next waiter is granted.
void TXDataServer::LeaveLockQueues(TXServerConnection& c) {
    for (auto& [name, cfg] : mConfigs) {
        auto& q = cfg->lockQueue;
        auto pos = std::find(q.begin(), q.end(), c.key);
        if (pos == q.end())
            continue;
        const bool wasHead = pos == q.begin();
        q.erase(pos);
        LeftLockQueue(cfg, c.key, c.control);
        mLockNames.erase({name, c.key});
        if (wasHead)
            GrantHead(cfg, name);
    }
}

// Case-insensitive lookup; nullptr for an unknown name.
std::shared_ptr<TXServerConfiguration> TXDataServer::FindCfg(std::string_view name) const {
    auto it = mConfigs.find(Upper(name));
    return it == mConfigs.end() ? nullptr : it->second;
}

void TXDataServer::SendErr(TXServerConnection& c, std::string_view code, std::string payload) {
    Send(c, "ERR", code, std::move(payload));
}

// logins holds uppercased names; the MUSTBELOGGED reply carries the name as the client sent it.
bool TXDataServer::RequireLogin(TXServerConnection& c, std::string_view cfgName) {
    if (c.logins.count(Upper(cfgName)))
        return true;
    ServerLog("connection " + std::to_string(c.id) + ": not logged in configuration " + std::string(cfgName));
    SendErr(c, "MUSTBELOGGED", Payload([&](TXData& d) { PutS(d, cfgName); }));
    return false;
}

void TXDataServer::Dispatch(TXServerConnection& c, TXTCPPack& p) {
    // A mismatch is only logged: recvSeq does not advance, so later packets in the original
    // sequence also mismatch.
    if (p.Seq == c.recvSeq) {
        ++c.recvSeq;
    } else {
        // Reported like the client does: the packet is still handled and the counter kept.
        ServerLog("connection " + std::to_string(c.id) + ": wrong package id " + std::to_string(p.Seq) +
                  " must be " + std::to_string(c.recvSeq));
    }
    const std::string service = Upper(p.Service);
    // Transport commands have an empty service; they never get an answer.
    if (service.empty()) {
        if (p.Command == "$LIB$WARNING")
            return;
        if (p.Command == "$UNKNOWNSERVICE") {
            ServerLog("connection " + std::to_string(c.id) + ": the client does not know the service " +
                      p.Payload);
            return;
        }
        ServerLog("connection " + std::to_string(c.id) + ": ignored transport command " + p.Command);
        return;
    }
    if (service == "AUTH")
        HandleAuth(c, p);
    else if (service == "CFG")
        HandleCfg(c, p);
    else if (service == "SESS")
        HandleSess(c, p);
    else if (service == "ADMIN")
        HandleAdmin(c, p);
    else if (service == "ERR")
        ServerLog("connection " + std::to_string(c.id) + ": ignored ERR " + p.Command + " from the client");
    else
        Send(c, "", "$UNKNOWNSERVICE", p.Service);
}

void TXDataServer::HandleAuth(TXServerConnection& c, const TXTCPPack& p) {
    // Logout ends the logins of every configuration on this connection at once.
    if (p.Command == "LOGOUT") {
        c.logins.clear();
        ServerLog("connection " + std::to_string(c.id) + ": logout");
        return;
    }
    if (p.Command != "CHECK") {
        ServerLog("connection " + std::to_string(c.id) + ": ignored AUTH " + p.Command);
        return;
    }
    TXData d;
    Load(d, p.Payload);
    const std::string cfgName = GetS(d);
    const std::string scrambled = GetS(d);
    auto answer = [&](bool ok) {
        Send(c, "AUTH", "CHECK", Payload([&](TXData& o) {
                 PutS(o, cfgName);
                 PutS(o, "");
                 PutBool(o, ok);
             }));
    };
    const auto cfg = FindCfg(cfgName);
    // The password is unscrambled with the key for this connection's id; an unknown configuration
    // and a wrong password both get the same false answer, differing only in the log.
    if (!cfg || !cfg->CheckPassword(Unscramble(scrambled, AuthKeyFor(c.id)))) {
        ServerLog("connection " + std::to_string(c.id) + ": check of configuration " + cfgName +
                  (cfg ? " failed: wrong password" : " failed: unknown configuration"));
        answer(false);
        return;
    }
    std::string error;
    // Only an Open configuration logs the client in; Closed and Failed start another open, so a
    // later login may succeed.
    switch (cfg->State(&error)) {
    case TXServerConfiguration::TXState::Open:
        c.logins.insert(Upper(cfg->Name()));
        ServerLog("connection " + std::to_string(c.id) + ": logged in configuration " + cfg->Name());
        answer(true);
        return;
    case TXServerConfiguration::TXState::Opening:
        SendErr(c, "CFGOPENING", {});
        return;
    case TXServerConfiguration::TXState::Closed:
        StartOpen(cfg);
        SendErr(c, "CFGOPENING", {});
        return;
    case TXServerConfiguration::TXState::Failed:
        SendErr(c, "CFGERROR", Payload([&](TXData& o) {
                    PutS(o, cfgName);
                    PutS(o, error);
                }));
        StartOpen(cfg); // the next login tries again
        return;
    }
}

void TXDataServer::HandleCfg(TXServerConnection& c, const TXTCPPack& p) {
    const std::string& cmd = p.Command;
    const bool known = cmd == "VERSION" || cmd == "LOCK" || cmd == "UNLOCK" || cmd == "SETVERSION" ||
                       cmd == "UPGRADEBEGIN" || cmd == "UPGRADEEND";
    if (!known) {
        ServerLog("connection " + std::to_string(c.id) + ": ignored CFG " + cmd);
        return;
    }
    TXData d;
    Load(d, p.Payload);
    const std::string cfgName = GetS(d);
    // The login check comes first, so a client that is not logged in learns nothing about the
    // command.
    if (!RequireLogin(c, cfgName))
        return;
    const auto cfg = FindCfg(cfgName);
    const std::string canon = Upper(cfg->Name());
    const uint64_t key = c.key;

    if (cmd == "VERSION") {
        // A database without a stored version is reported as 0.0.0, so the client upgrades it.
        auto versionReply = [cfgName](const TXVersion& v, std::string& text) {
            text = v.Invalid ? "0.0.0" : VersionToStr(v);
            return Payload([&](TXData& o) {
                PutS(o, cfgName);
                PutBool(o, true);
                PutS(o, text);
            });
        };
        // Known: answered here, without two thread hand-offs per request — unless this connection's
        // own queue still has work (a FREESEQUENCE, say), which a reply must not overtake; nor may
        // it overtake a reply of that work still on its way out (a SETVERSION's, say).
        if (TXVersion v; c.control->Idle() && cfg->CachedVersion(v)) {
            std::string text;
            std::string reply = versionReply(v, text);
            c.seenVersions[canon] = StrToVersion(text);
            SendAfterPosted(c, "CFG", "VERSION", std::move(reply));
            return;
        }
        // Slow path on the connection's queue: the stamp is read before the stored version, and
        // both go to OfferVersion; the reply and seenVersions update are then posted to the loop.
        c.control->Post([this, key, cfg, cfgName, versionReply] {
            auto engine = cfg->Engine();
            try {
                if (!engine)
                    throw std::runtime_error("the database is not open");
                const uint64_t stamp = cfg->VersionStamp();
                TXVersion v = engine->StoredVersion();
                cfg->OfferVersion(stamp, v);
                std::string text;
                std::string reply = versionReply(v, text);
                // Remembered before the reply leaves, so an upgrade can tell what this client was told.
                Post([this, key, cfg, seen = StrToVersion(text), reply = std::move(reply)]() mutable {
                    auto it = mConnections.find(key);
                    if (it == mConnections.end())
                        return;
                    it->second->seenVersions[Upper(cfg->Name())] = seen;
                    Send(*it->second, "CFG", "VERSION", std::move(reply));
                });
            } catch (const std::exception& e) {
                ServerLog("configuration " + cfg->Name() + ": cannot read the version: " + e.what());
                // The error is sent through SendTo, so it reaches the connection via the loop
                // thread.
                SendTo(key, "ERR", "CFGERROR", Payload([&](TXData& o) {
                           PutS(o, cfgName);
                           PutS(o, e.what());
                       }));
            }
        });
    } else if (cmd == "LOCK") {
        // A repeated LOCK does not queue the connection twice. Every LOCK is answered true; the
        // grant follows only when the entry is new and at the head. With queue [A], B's LOCK gives
        // [A, B] and B waits until A leaves.
        auto& q = cfg->lockQueue;
        const bool queued = std::find(q.begin(), q.end(), key) != q.end();
        if (!queued) {
            q.push_back(key);
            // Keeps the name in the client's spelling, keyed by the uppercased name and
            // connection.
            mLockNames[{canon, key}] = cfgName;
        }
        Send(c, "CFG", "LOCK", Payload([&](TXData& o) {
                 PutS(o, cfgName);
                 PutBool(o, true);
             }));
        if (!queued && q.front() == key)
            GrantHead(cfg, canon);
    } else if (cmd == "UNLOCK") {
        // The reply says whether the connection was queued at all, head or not.
        auto& q = cfg->lockQueue;
        const bool held = std::find(q.begin(), q.end(), key) != q.end();
        Send(c, "CFG", "UNLOCK", Payload([&](TXData& o) {
                 PutS(o, cfgName);
                 PutBool(o, held);
             }));
        if (held) {
            // Leaving this one queue promotes the next waiter, as a dropped connection does.
            const bool wasHead = q.front() == key;
            q.erase(std::find(q.begin(), q.end(), key));
            LeftLockQueue(cfg, key, c.control);
            mLockNames.erase({canon, key});
            if (wasHead)
                GrantHead(cfg, canon);
        }
    } else { // UPGRADEBEGIN, UPGRADEEND, SETVERSION
        HandleUpgrade(c, p, d, cfgName, cfg);
    }
}

void TXDataServer::HandleSess(TXServerConnection& c, const TXTCPPack& p) {
    // An unknown kind throws, which makes ReadFrom close the connection.
    TXSessRequest r = ReadSessRequest(p.Command, p.Payload);
    if (r.kind == TXSessKind::Unknown)
        throw std::runtime_error("unknown command");

    if (r.kind == TXSessKind::Create) {
        const auto cfg = FindCfg(r.cfg);
        // An unknown configuration is answered before the login check, with UNKNOWNCFG.
        if (!cfg) {
            Send(c, "SESS", "UNKNOWNCFG", {});
            return;
        }
        if (!RequireLogin(c, r.cfg))
            return;
        if (!KnownOp(r.op)) {
            Send(c, "SESS", "UNKNOWNOP", Payload([&](TXData& o) {
                     PutI(o, r.csid);
                     PutS(o, r.op);
                 }));
            return;
        }
        // Session ids count up per connection and are not reused within it.
        const int32_t ssid = c.nextSsid++;
        // Session replies go through SendDirect on the shared outlet, so workers send them without
        // the loop, and after a close they are dropped because the fd is -1.
        auto send = [this, outlet = c.outlet](std::string_view command, std::string payload) {
            SendDirect(*outlet, "SESS", command, std::move(payload));
        };
        const std::string holder = "connection " + std::to_string(c.id) + " (" + c.peer + "), session " +
                                   std::to_string(ssid) + " " + r.op;
        c.sessions[ssid] = std::make_shared<TXServerSession>(mNextSessionOwner++, r.csid, ssid, cfg,
                                                             *mSemaphores, *mPool, send, holder);
        Send(c, "SESS", "CREATE", Payload([&](TXData& o) {
                 PutI(o, r.csid);
                 PutS(o, r.cfg);
                 PutS(o, r.op);
                 PutBool(o, true);
                 PutI(o, ssid);
             }));
        return;
    }
    if (!RequireLogin(c, r.cfg))
        return;
    // Runs on the connection's queue so it keeps order with that connection's version reads; a
    // failure is only logged and the client gets no reply.
    if (r.kind == TXSessKind::FreeSequence) {
        const auto cfg = FindCfg(r.cfg);
        c.control->Post([cfg, r] {
            try {
                if (auto engine = cfg->Engine())
                    engine->SequenceFree(r.table, r.field, r.value, r.quantity);
            } catch (const std::exception& e) {
                ServerLog("configuration " + cfg->Name() + ": cannot free " + r.table + "." + r.field + ": " +
                          e.what());
            }
        });
        return;
    }
    // The session must match its ssid, the client's csid and the configuration name in any case;
    // otherwise UNKNOWNSESS.
    auto it = c.sessions.find(r.ssid);
    if (it == c.sessions.end() || it->second->Csid() != r.csid ||
        Upper(it->second->Configuration().Name()) != Upper(r.cfg)) {
        Send(c, "SESS", "UNKNOWNSESS", {});
        return;
    }
    // Free closes the session and forgets it without a reply.
    if (r.kind == TXSessKind::Free) {
        it->second->Close();
        c.sessions.erase(it);
        return;
    }
    // Every other session request is queued on that session.
    it->second->Enqueue(std::move(r));
}
