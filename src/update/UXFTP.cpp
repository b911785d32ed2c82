/*
 * Runs FTP operations through libcurl easy handles that a shared multi client drives on the UI
 * thread. Each public operation checks the state, builds a Request and passes it to Start. Start
 * sets the handle's options by request kind and hands it over with a done callback, which goes to
 * Finished. Finished updates mOperation and mRemoteDir and raises the events. Connect must succeed
 * before any other operation; the others require the ready state with no request running. A
 * download is two requests, a size query and then the retrieval. mGeneration lets deferred reports
 * tell whether a newer Connect or Disconnect has replaced the session they belong to.
 */
#include "update/UXFTP.h"

#include "update/UXCurlMulti.h"
#include "update/UXRaise.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cctype>
#include <map>
#include <stdexcept>

namespace {

// Start chooses URL and options by kind and Finished dispatches on it; both downloads begin as
// frkSize and continue as frkRetrieve.
enum TXFTPRequestKind { frkConnect, frkChangeDir, frkSize, frkRetrieve };

// Percent-escapes one path segment, so "a b" becomes "a%20b"; a null result from libcurl gives an
// empty string.
std::string Escape(const std::string& segment) {
    char* e = curl_easy_escape(nullptr, segment.data(), int(segment.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

} // namespace

// The names must stay in the enum's order; values outside the enum give "?".
const char* FTPOperationName(TXFTPOperation op) {
    static const char* const names[] = {"fopDisconnected",
                                        "fopConnecting",
                                        "fopWaitingNextConnectTry",
                                        "fopReady",
                                        "fopSize",
                                        "fopDownloadingFile",
                                        "fopDownloadingStream",
                                        "fopUploadingFile",
                                        "fopUploadingStream",
                                        "fopDeleteFile",
                                        "fopChangeDir"};
    return op >= fopDisconnected && op <= fopChangeDir ? names[op] : "?";
}

// One request to the server. It lives as long as its transfer; alive turns false when the
// component drops it, so late callbacks from libcurl find nothing to report to.
struct TXFTP::Request {
    TXFTP* owner = nullptr;
    bool alive = true;
    TXFTPRequestKind kind = frkConnect;
    CURL* easy = nullptr;
    // Server dialogue: the verb of the last command and the final reply code per verb.
    std::string verb;
    // Keyed by the upper-case verb taken from Debug; Finished looks up "SIZE" here.
    std::map<std::string, int> replies;
    // The final reply code of whatever command came last; ErrorCode prefers it once it is 400 or
    // more.
    int lastReply = 0;
    // Retrieval target.
    QIODevice* stream = nullptr;
    std::unique_ptr<QFile> file;
    std::string localName;
    bool append = false;
    // Byte offset to resume at: the local file's size when the retrieval starts.
    curl_off_t resumeFrom = 0;
    // Highest byte count reported so far, so OnProgress fires only when the count grows.
    int64_t progress = 0;
    // The full target directory; Finished copies it to mRemoteDir only on success.
    std::string newDir;

    // Picks the most telling code: a server refusal (such as 550) first, then the OS errno, then
    // libcurl's result, each cut to 16 bits.
    uint16_t ErrorCode(int result) const {
        if (lastReply >= 400)
            return uint16_t(lastReply);
        long os = 0;
        if (easy && curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os) == CURLE_OK && os > 0)
            return uint16_t(os);
        return uint16_t(result);
    }

    // The file is opened lazily, on the first data or at the end. Once it is created, a failed
    // open is not retried. Append keeps existing bytes for a resume; otherwise the file is
    // truncated.
    bool OpenFile() {
        if (file)
            return file->isOpen();
        file = std::make_unique<QFile>(QString::fromLocal8Bit(localName.c_str()));
        return file->open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate);
    }

    // Outgoing header lines give the command verb: the text up to the first space or line end,
    // upper-cased, so "SIZE v.txt" gives "SIZE". libcurl requires the return value of 0.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
        auto* r = static_cast<Request*>(userp);
        if (type == CURLINFO_HEADER_OUT) {
            size_t n = 0;
            while (n < size && data[n] != ' ' && data[n] != '\r' && data[n] != '\n')
                ++n;
            r->verb.assign(data, n);
            for (auto& c : r->verb)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        } else if (type == CURLINFO_HEADER_IN) {
            // The last line of a reply is "ddd text"; continuation lines are "ddd-" or free text.
            if (size >= 4 && std::isdigit(static_cast<unsigned char>(data[0])) &&
                std::isdigit(static_cast<unsigned char>(data[1])) &&
                std::isdigit(static_cast<unsigned char>(data[2])) && data[3] == ' ') {
                // "213 1234" gives 213; this is recorded only for final lines, those with a space
                // after the three digits.
                const int code = (data[0] - '0') * 100 + (data[1] - '0') * 10 + (data[2] - '0');
                r->lastReply = code;
                if (!r->verb.empty())
                    r->replies[r->verb] = code;
            }
        }
        return 0;
    }

    // Returning fewer bytes than given makes libcurl abort with a write error; this is how a
    // dropped request or a failed write stops the transfer.
    static size_t Write(char* data, size_t, size_t n, void* userp) {
        auto* r = static_cast<Request*>(userp);
        if (!r->alive)
            return 0;
        // Size requests get the reply as header lines here too: not data.
        if (r->kind != frkRetrieve)
            return n;
        // A stream target takes precedence over the file, and a short write aborts.
        if (r->stream)
            return r->stream->write(data, qint64(n)) == qint64(n) ? n : 0;
        if (!r->OpenFile())
            return 0;
        return r->file->write(data, qint64(n)) == qint64(n) ? n : 0;
    }

    // A nonzero return aborts the transfer. It does so when the handler sets abort, or when the
    // handler dropped the request, for example by calling Disconnect.
    static int Progress(void* userp, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
        auto* r = static_cast<Request*>(userp);
        if (!r->alive)
            return 1;
        if (dlnow <= r->progress)
            return 0;
        r->progress = dlnow;
        bool abort = false;
        RaiseEvent(r->owner->OnProgress, r->owner, int64_t(dlnow), abort);
        return (abort || !r->alive) ? 1 : 0;
    }
};

// Single shot, so each failed connect arms at most one retry.
TXFTP::TXFTP(QObject* owner) : QObject(owner), mMulti(new TXCurlMulti(this)) {
    mRetryTimer.setSingleShot(true);
    connect(&mRetryTimer, &QTimer::timeout, this, &TXFTP::RetryTimerFired);
}

// The request is marked dead before the client goes, so callbacks during the teardown report
// nothing.
TXFTP::~TXFTP() {
    mRetryTimer.stop();
    if (mRequest)
        mRequest->alive = false;
    mRequest.reset();
    // The client goes with its connections, closed without a farewell.
    delete mMulti;
}

// True while connecting and during every operation, not only when ready.
bool TXFTP::HasSession() const {
    return mOperation != fopDisconnected && mOperation != fopWaitingNextConnectTry;
}

void TXFTP::RequireIdleSession() const {
    // A new command while one runs, or with no session, would leave the state to the wrong reply.
    if (mOperation != fopReady || mRequest)
        throw std::runtime_error("FTP is not ready");
}

std::string TXFTP::UrlFor(const std::string& dir, const std::string& file) const {
    std::string host = Host;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    std::string port = Port;
    while (!port.empty() && std::isspace(static_cast<unsigned char>(port.back())))
        port.pop_back();
    while (!port.empty() && std::isspace(static_cast<unsigned char>(port.front())))
        port.erase(port.begin());
    // The whole directory goes in one CWD; "%2F" in front makes it absolute.
    std::string path;
    size_t pos = 0;
    if (!dir.empty() && dir.front() == '/') {
        path = "%2F";
        pos = 1;
    }
    while (pos < dir.size()) {
        size_t slash = dir.find('/', pos);
        if (slash == std::string::npos)
            slash = dir.size();
        if (slash > pos)
            path += Escape(dir.substr(pos, slash - pos)) + "/";
        pos = slash + 1;
    }
    return "ftp://" + host + (port.empty() ? "" : ":" + port) + "/" + path + Escape(file);
}

// The done lambdas capture r, so the raw r.get() given to libcurl as callback data stays valid for
// the whole transfer.
void TXFTP::Start(std::shared_ptr<Request> r) {
    CURL* easy = curl_easy_init();
    r->owner = this;
    r->easy = easy;
    curl_easy_setopt(easy, CURLOPT_USERNAME, UserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, Password.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // With "-" libcurl uses active mode on its default address; null selects passive mode.
    curl_easy_setopt(easy, CURLOPT_FTPPORT, Passive ? nullptr : "-");
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Request::Debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, r.get());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(StallTimeoutS));
    // Together these abort a transfer that moves under one byte a second for StallTimeoutS.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(StallTimeoutS));
    if (SocksIP.empty()) {
        // An empty proxy string stops libcurl from taking a proxy from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    } else {
        const std::string proxy = "socks5://" + SocksIP + ":" + (SocksPort.empty() ? "1080" : SocksPort);
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        if (!SocksUser.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, SocksUser.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, SocksPassword.c_str());
        }
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, r.get());

    switch (r->kind) {
    case frkConnect: {
        // Log in and set the binary type; a refused TYPE shows as a quote error.
        static const char* const typeI = "TYPE I";
        curl_slist* quote = curl_slist_append(nullptr, typeI);
        curl_easy_setopt(easy, CURLOPT_URL, UrlFor("", "").c_str());
        // With no body, the request only logs in and runs the quote command.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_QUOTE, quote);
        // The list must outlive the transfer; the done callback frees it.
        auto done = [this, r, quote](CURL*, CURLcode rc) {
            curl_slist_free_all(quote);
            if (r->alive)
                Finished(r, rc);
        };
        mRequest = r;
        mMulti->Start(easy, done);
        return;
    }
    case frkChangeDir:
        curl_easy_setopt(easy, CURLOPT_URL, UrlFor(r->newDir, "").c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case frkSize:
        curl_easy_setopt(easy, CURLOPT_URL, UrlFor(mRemoteDir, mDownloadName).c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        // Only the size is wanted; the modification time is not requested.
        curl_easy_setopt(easy, CURLOPT_FILETIME, 0L);
        break;
    case frkRetrieve:
        curl_easy_setopt(easy, CURLOPT_URL, UrlFor(mRemoteDir, mDownloadName).c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Request::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, r.get());
        if (r->append)
            curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, r->resumeFrom);
        break;
    }
    mRequest = r;
    // The request is recorded before starting, so RequireIdleSession rejects new commands until
    // Finished clears it.
    mMulti->Start(easy, [this, r](CURL*, CURLcode rc) {
        if (r->alive)
            Finished(r, rc);
    });
}

// Does nothing while a session exists or a connect is running. A negative interval means no
// retries. The generation bump silences a closed-session report still pending from an earlier
// Disconnect.
void TXFTP::Connect(int retryIntervalMs) {
    if (mOperation != fopDisconnected && mOperation != fopWaitingNextConnectTry)
        return;
    if (UserName.empty())
        throw std::runtime_error("FTP User missing");
    if (Host.empty())
        throw std::runtime_error("FTP Host missing");
    mConnectRetryInterval = retryIntervalMs;
    mOperation = fopConnecting;
    mConnectErrorReported = false;
    ++mGeneration;
    mRetryTimer.stop();
    mRemoteDir.clear();
    mMulti->CloseAll();
    auto r = std::make_shared<Request>();
    r->kind = frkConnect;
    Start(r);
}

// An absolute dir replaces the current one, and an empty dir keeps it. Otherwise the two are
// joined with one slash: "/pub" and "app" give "/pub/app". With no current dir, "app" stays "app".
void TXFTP::ChangeDir(const std::string& dir) {
    RequireIdleSession();
    auto r = std::make_shared<Request>();
    r->kind = frkChangeDir;
    if (!dir.empty() && dir.front() == '/')
        r->newDir = dir;
    else if (mRemoteDir.empty() || dir.empty())
        r->newDir = mRemoteDir.empty() ? dir : mRemoteDir;
    else
        r->newDir = mRemoteDir + (mRemoteDir.back() == '/' ? "" : "/") + dir;
    mOperation = fopChangeDir;
    Start(r);
}

void TXFTP::GetFileSize(const std::string& remoteName) {
    RequireIdleSession();
    mOperation = fopSize;
    mDownloadName = remoteName;
    auto r = std::make_shared<Request>();
    r->kind = frkSize;
    Start(r);
}

// A resume is asked for only if the local file exists; the size query runs first and the retrieval
// follows from Finished.
void TXFTP::DownloadFile(const std::string& remoteName, const std::string& localFileName, bool resume) {
    RequireIdleSession();
    mOperation = fopDownloadingFile;
    mDownloadName = remoteName;
    mLocalFileName = localFileName;
    mStream = nullptr;
    mResumeDownload = resume && QFileInfo::exists(QString::fromLocal8Bit(localFileName.c_str()));
    auto r = std::make_shared<Request>();
    r->kind = frkSize;
    Start(r);
}

void TXFTP::DownloadToStream(const std::string& remoteName, QIODevice* stream) {
    RequireIdleSession();
    mOperation = fopDownloadingStream;
    mDownloadName = remoteName;
    mLocalFileName.clear();
    mStream = stream;
    mResumeDownload = false;
    auto r = std::make_shared<Request>();
    r->kind = frkSize;
    Start(r);
}

// Called from Finished after the size query; mOperation keeps the download operation, so OnDone
// reports it.
void TXFTP::StartRetrieve(bool resume) {
    auto r = std::make_shared<Request>();
    r->kind = frkRetrieve;
    r->stream = mOperation == fopDownloadingStream ? mStream : nullptr;
    r->localName = mLocalFileName;
    r->append = resume;
    if (resume)
        r->resumeFrom = QFileInfo(QString::fromLocal8Bit(mLocalFileName.c_str())).size();
    Start(r);
}

// Drops the running request without an OnError for it. A -1 interval ends retries. OnDisconnect
// comes later, and only if there was a session and no Connect or Disconnect came in between.
void TXFTP::Disconnect() {
    const bool hadSession = HasSession();
    mConnectRetryInterval = -1;
    mRetryTimer.stop();
    mOperation = fopDisconnected;
    if (mRequest)
        mRequest->alive = false;
    mRequest.reset();
    mStream = nullptr;
    mRemoteDir.clear();
    mMulti->CloseAll();
    const uint64_t gen = ++mGeneration;
    if (hadSession) {
        // The client reports the closed session from the event loop, as after any abort.
        QTimer::singleShot(0, this, [this, gen] {
            if (gen == mGeneration)
                SessionClosed(0);
        });
    }
}

// During a connect this is reported once as a connect error; otherwise it is reported as
// OnDisconnect.
void TXFTP::SessionClosed(uint16_t code) {
    if (mOperation == fopConnecting) {
        mOperation = fopDisconnected;
        if (!mConnectErrorReported) {
            mConnectErrorReported = true;
            RaiseEvent(OnConnectError, this, code);
        }
        return;
    }
    mOperation = fopDisconnected;
    RaiseEvent(OnDisconnect, this);
}

// A Connect or Disconnect made while waiting has already changed the state, and then the retry is
// dropped.
void TXFTP::RetryTimerFired() {
    if (mOperation != fopWaitingNextConnectTry)
        return;
    try {
        Connect(mConnectRetryInterval);
    } catch (const std::exception& e) {
        // The login was cleared meanwhile: stop retrying.
        mOperation = fopDisconnected;
        qWarning("FTP retry: %s", e.what());
    }
}

// The state is set to disconnected before the event, so the handler may call Connect. Without such
// a call, a non-negative interval arms the next try.
void TXFTP::ConnectFailed(uint16_t code) {
    mMulti->CloseAll();
    mOperation = fopDisconnected;
    const uint64_t gen = mGeneration;
    if (!mConnectErrorReported) {
        mConnectErrorReported = true;
        RaiseEvent(OnConnectError, this, code);
    }
    // The handler may have connected again or disconnected; only a retry left pending goes on.
    if (gen != mGeneration || mOperation != fopDisconnected)
        return;
    if (mConnectRetryInterval >= 0) {
        mOperation = fopWaitingNextConnectTry;
        mRetryTimer.start(mConnectRetryInterval);
    }
}

// The state is ready before the event is raised. Finished has already cleared mRequest, so a
// handler can start the next operation at once.
void TXFTP::Complete(bool ok, uint16_t code) {
    const TXFTPOperation op = mOperation;
    mOperation = fopReady;
    if (ok)
        RaiseEvent(OnDone, this, op);
    else
        RaiseEvent(OnError, this, op, code);
}

void TXFTP::Finished(const std::shared_ptr<Request>& r, int result) {
    if (mRequest == r)
        mRequest.reset();
    const CURLcode rc = CURLcode(result);
    switch (r->kind) {
    case frkConnect:
        if (rc == CURLE_OK) {
            mOperation = fopReady;
            RaiseEvent(OnConnect, this);
        } else if (rc == CURLE_QUOTE_ERROR) {
            // Logged in, but the binary type was refused.
            Complete(false, r->ErrorCode(rc));
        } else {
            ConnectFailed(r->ErrorCode(rc));
        }
        return;
    case frkChangeDir:
        if (rc == CURLE_OK)
            mRemoteDir = r->newDir;
        Complete(rc == CURLE_OK, r->ErrorCode(rc));
        return;
    case frkSize: {
        // -1 stays when the server gave no size.
        curl_off_t size = -1;
        if (rc == CURLE_OK)
            curl_easy_getinfo(r->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        const bool ok = rc == CURLE_OK && size >= 0;
        // A failed size query does not stop a download: the retrieval runs anyway, without a
        // resume, so the local file is rewritten from the start.
        if (mOperation == fopDownloadingFile || mOperation == fopDownloadingStream) {
            if (ok)
                mFileSize = size;
            StartRetrieve(ok && mResumeDownload);
            return;
        }
        if (mOperation == fopSize && ok)
            mFileSize = size;
        uint16_t code = r->ErrorCode(rc);
        // libcurl succeeded but gave no size; the code comes from a refused SIZE reply, else from
        // a generic retrieval failure.
        if (rc == CURLE_OK) {
            // The server answered SIZE with a refusal that libcurl tolerates.
            auto it = r->replies.find("SIZE");
            code = it != r->replies.end() && it->second >= 400 ? uint16_t(it->second)
                                                               : uint16_t(CURLE_FTP_COULDNT_RETR_FILE);
        }
        Complete(ok, code);
        return;
    }
    case frkRetrieve:
        // No data chunk arrived, so the file was never opened; opening it now creates the empty
        // file.
        if (rc == CURLE_OK && !r->stream && !r->OpenFile()) {
            // An empty remote file still gives an (empty) local file.
            Complete(false, uint16_t(CURLE_WRITE_ERROR));
            return;
        }
        if (r->file)
            r->file->close();
        Complete(rc == CURLE_OK, r->ErrorCode(rc));
        return;
    }
}
