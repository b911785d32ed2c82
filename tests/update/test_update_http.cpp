#include "update/UXHTTP.h"
#include "update/UXIPSeek.h"

#include "UEventWait.h"
#include "USharedPeersTest.h"
#include "UTempFolder.h"
#include "support/UPeerProcess.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kHello = "Hello, transfer!\nsecond line\n";
const std::string kList =
    "010.001.000.255\r\nbad line\n256.1.1.1\n  192.168.0.1  \n1.2.3\n1.2.3.4.5\n\n7.7.7.07";

struct Peers {
    TempFolder root;
    std::string dir = root / "srv";
    std::string ftpDir = root / "ftpsrv";
    std::string log = root / "http.log";
    std::unique_ptr<PeerProcess> http, ftp;
    uint16_t closedPort = FreePort();

    Peers() {
        WriteFile(dir + "/hello.txt", kHello);
        WriteFile(dir + "/sub/list.txt", "10.0.0.1\n");
        WriteFile(dir + "/sub/ips.txt", kList);
        WriteFile(ftpDir + "/ftponly/ips.txt", "1.1.1.1\n");
        WriteFile(ftpDir + "/sub/ips.txt", "2.2.2.2\n");
        WriteFile(dir + "/sub/none.txt", "nothing here\n");
        WriteFile(log, "");
        const std::string scripts = SV_TEST_DIR;
        http = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3", scripts + "/http_server.py", "--dir", dir,
                                     "--port-file", root / "http.port", "--log", log},
            root / "http.port");
        ftp = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3", scripts + "/ftp_server.py", "--dir", ftpDir,
                                     "--port-file", root / "ftp.port"},
            root / "ftp.port");
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(http->Port()); }

    // Requests the HTTP peer saw since the last call: "path auth" or "path -".
    std::vector<std::string> TakeRequests() {
        std::istringstream in(ReadFile(log));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        WriteFile(log, "");
        return out;
    }
};

Peers* gPeers = nullptr;

class HttpTest : public SharedPeersTest<Peers, gPeers> {
protected:
    void SetUp() override { gPeers->TakeRequests(); }
};

// Events of one TXHTTP as "size:N", "progress" (a run of them counts once), "end:ID", "error:ID",
// "abort:ID", "alldone".
struct Recorder {
    std::unique_ptr<TXHTTP> http = std::make_unique<TXHTTP>();
    std::vector<std::string> events;
    std::map<std::string, std::unique_ptr<QBuffer>> streams;
    std::map<std::string, TXHTTPGetItem> finals; // copies of the items at their final event
    std::function<void(TXHTTPGetItem*)> onProgress;

    Recorder() {
        http->OnGetSize = [this](TXHTTP*, TXHTTPGetItem* g) { Note("size:" + std::to_string(g->Size)); };
        http->OnGetProgress = [this](TXHTTP*, TXHTTPGetItem* g) {
            if (events.empty() || events.back() != "progress")
                Note("progress");
            if (onProgress)
                onProgress(g);
        };
        http->OnGetEnd = [this](TXHTTP*, TXHTTPGetItem* g) { Final("end:", g); };
        http->OnGetError = [this](TXHTTP*, TXHTTPGetItem* g) { Final("error:", g); };
        http->OnGetAbort = [this](TXHTTP*, TXHTTPGetItem* g) { Final("abort:", g); };
        http->OnGetAllDone = [this](TXHTTP*) { Note("alldone"); };
    }

    void Note(const std::string& e) { events.push_back(e); }
    void Final(const std::string& kind, TXHTTPGetItem* g) {
        Note(kind + g->Id);
        TXHTTPGetItem copy;
        copy.Id = g->Id;
        copy.FileName = g->FileName;
        copy.Received = g->Received;
        copy.Size = g->Size;
        copy.AuthRetried = g->AuthRetried;
        copy.StatusCode = g->StatusCode;
        finals[g->Id] = copy;
    }

    void Get(const std::string& id, const std::string& file) {
        auto& s = streams[id];
        s = std::make_unique<QBuffer>();
        s->open(QIODevice::WriteOnly);
        http->Get(id, file, s.get());
    }
    std::string Body(const std::string& id) { return streams[id]->data().toStdString(); }

    bool WaitAllDone(int count = 1) {
        const bool ok = WaitFor([&] { return std::count(events.begin(), events.end(), "alldone") >= count; });
        Settle();
        return ok;
    }
};

std::string Fill(std::string text) {
    const std::string key = "{port}";
    for (size_t p; (p = text.find(key)) != std::string::npos;)
        text.replace(p, key.size(), std::to_string(gPeers->http->Port()));
    const std::string closed = "{closed}";
    for (size_t p; (p = text.find(closed)) != std::string::npos;)
        text.replace(p, closed.size(), std::to_string(gPeers->closedPort));
    return text;
}

struct HttpCase {
    std::string name;
    std::string url;
    std::string file;
    std::vector<std::string> events; // "size:*" matches any announced size
    std::string normalised;          // URL after the request; empty: not checked
    std::vector<std::string> requests;
    std::string body; // checked when the item ends
    bool authRetried = false;
};

const std::vector<HttpCase> kCases = {
    {"HostAndDirectoryGetSchemeAndSlash",
     "  127.0.0.1:{port}/sub ",
     "list.txt",
     {"size:9", "progress", "end:A", "alldone"},
     "http://127.0.0.1:{port}/sub/",
     {"/sub/list.txt -"},
     "10.0.0.1\n"},
    {"CapitalSchemeGetsOnlyTheSlash",
     "HTTP://127.0.0.1:{port}",
     "hello.txt",
     {"size:29", "progress", "end:A", "alldone"},
     "HTTP://127.0.0.1:{port}/",
     {"/hello.txt -"},
     kHello},
    {"NotFoundIsAnError",
     "127.0.0.1:{port}/",
     "missing.txt",
     {"size:*", "progress", "error:A", "alldone"},
     "",
     {"/missing.txt -"},
     ""},
    {"ShortBodyIsAnError",
     "127.0.0.1:{port}",
     "short",
     {"size:100", "progress", "error:A", "alldone"},
     "",
     {"/short -"},
     ""},
    {"LongBodyIsAnError",
     "127.0.0.1:{port}",
     "long",
     {"size:5", "progress", "error:A", "alldone"},
     "",
     {"/long -"},
     ""},
    {"ServerErrorIsAnError",
     "127.0.0.1:{port}",
     "error",
     {"size:5", "progress", "error:A", "alldone"},
     "",
     {"/error -"},
     ""},
    {"UnauthorizedThenCredentialsFromTheAddress",
     "user:pass@127.0.0.1:{port}/auth",
     "hello.txt",
     {"size:29", "progress", "end:A", "alldone"},
     "http://user:pass@127.0.0.1:{port}/auth/",
     {"/auth/hello.txt -", "/auth/hello.txt auth"},
     kHello,
     true},
    {"WrongCredentialsFailAfterOneRetry",
     "user:bad@127.0.0.1:{port}/auth",
     "hello.txt",
     {"error:A", "alldone"},
     "",
     {"/auth/hello.txt -", "/auth/hello.txt auth"},
     "",
     true},
    {"NoCredentialsFailAtOnce",
     "127.0.0.1:{port}/auth",
     "hello.txt",
     {"error:A", "alldone"},
     "",
     {"/auth/hello.txt -"},
     "",
     true},
    {"RefusedConnectionIsAnError", "127.0.0.1:{closed}", "hello.txt", {"error:A", "alldone"}, "", {}, ""},
};

class HttpCaseTest : public HttpTest, public ::testing::WithParamInterface<HttpCase> {};

TEST_P(HttpCaseTest, EventsInOrder) {
    const HttpCase& c = GetParam();
    Recorder r;
    r.http->URL = Fill(c.url);
    r.Get("a", c.file);
    ASSERT_TRUE(r.WaitAllDone());
    ASSERT_EQ(r.events.size(), c.events.size()) << ::testing::PrintToString(r.events);
    for (size_t i = 0; i < c.events.size(); ++i) {
        const std::string& want = c.events[i];
        if (!want.empty() && want.back() == '*') {
            EXPECT_EQ(r.events[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << r.events[i];
        } else {
            EXPECT_EQ(r.events[i], want);
        }
    }
    if (!c.normalised.empty()) {
        EXPECT_EQ(r.http->URL, Fill(c.normalised));
    }
    EXPECT_EQ(gPeers->TakeRequests(), c.requests);
    if (r.events[r.events.size() - 2] == "end:A") {
        EXPECT_EQ(r.Body("a"), c.body);
    }
    EXPECT_EQ(r.finals["A"].AuthRetried, c.authRetried);
    EXPECT_EQ(r.http->CurrentItem(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Http, HttpCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(HttpTest, SecondGetWaitsAndAllDoneComesOnce) {
    Recorder r;
    r.http->URL = gPeers->Host();
    r.Get("a", "hello.txt");
    r.Get("b", "sub/list.txt");
    ASSERT_NE(r.http->CurrentItem(), nullptr);
    EXPECT_EQ(r.http->CurrentItem()->Id, "A");
    EXPECT_EQ(r.http->QueuedCount(), 1u);
    ASSERT_TRUE(r.WaitAllDone());
    EXPECT_EQ(r.events, (std::vector<std::string>{"size:29", "progress", "end:A", "size:9", "progress",
                                                  "end:B", "alldone"}));
    EXPECT_EQ(r.Body("a"), kHello);
    EXPECT_EQ(r.Body("b"), "10.0.0.1\n");
}

TEST_F(HttpTest, CancelQueuedAbortsOnlyThatItem) {
    Recorder r;
    r.http->URL = gPeers->Host();
    r.Get("a", "hello.txt");
    r.Get("b", "hello.txt");
    r.Get("c", "sub/list.txt");
    r.http->Cancel("B");
    EXPECT_EQ(r.events, std::vector<std::string>{"abort:B"});
    r.http->Cancel("nothing");
    EXPECT_EQ(r.http->QueuedCount(), 1u);
    ASSERT_TRUE(r.WaitAllDone());
    EXPECT_EQ(r.events, (std::vector<std::string>{"abort:B", "size:29", "progress", "end:A", "size:9",
                                                  "progress", "end:C", "alldone"}));
    EXPECT_EQ(gPeers->TakeRequests(), (std::vector<std::string>{"/hello.txt -", "/sub/list.txt -"}));
}

TEST_F(HttpTest, CancelCurrentWhileReceivingEndsItAndGoesOn) {
    Recorder r;
    r.http->URL = gPeers->Host();
    r.onProgress = [&](TXHTTPGetItem* g) {
        if (g->Id == "A")
            r.http->Cancel("a");
    };
    r.Get("a", "slow");
    r.Get("b", "hello.txt");
    ASSERT_TRUE(r.WaitAllDone());
    EXPECT_EQ(r.events, (std::vector<std::string>{"size:65536", "progress", "error:A", "size:29", "progress",
                                                  "end:B", "alldone"}));
    EXPECT_LT(r.finals["A"].Received, 65536);
    EXPECT_EQ(r.Body("b"), kHello);
}

TEST_F(HttpTest, CancelAllAndDestruction) {
    Recorder r;
    r.http->URL = gPeers->Host();
    r.Get("a", "slow");
    r.Get("b", "hello.txt");
    r.Get("c", "hello.txt");
    r.http->CancelAll();
    EXPECT_EQ(r.events, (std::vector<std::string>{"error:A", "abort:B", "abort:C", "alldone"}));
    EXPECT_EQ(r.http->CurrentItem(), nullptr);
    EXPECT_EQ(r.http->QueuedCount(), 0u);

    // Destroying the component cancels what is left, without an "all done".
    r.events.clear();
    r.Get("d", "slow");
    r.Get("e", "hello.txt");
    r.http.reset();
    EXPECT_EQ(r.events, (std::vector<std::string>{"error:D", "abort:E"}));
    Settle();
}

TEST_F(HttpTest, GetFromTheEndHandlerRunsNext) {
    Recorder r;
    r.http->URL = gPeers->Host();
    r.http->OnGetEnd = [&](TXHTTP* h, TXHTTPGetItem* g) {
        r.Final("end:", g);
        if (g->Id == "A")
            h->Get("b", "sub/list.txt", r.streams["a"].get());
    };
    r.Get("a", "hello.txt");
    ASSERT_TRUE(r.WaitAllDone());
    EXPECT_EQ(r.events, (std::vector<std::string>{"size:29", "progress", "end:A", "size:9", "progress",
                                                  "end:B", "alldone"}));
    EXPECT_EQ(r.Body("a"), kHello + "10.0.0.1\n");
}

struct IpCase {
    std::string text;
    bool valid;
    std::string normalised;
};

TEST(IPSeekAddress, ValidationAndNormalisation) {
    const std::vector<IpCase> cases = {
        {"10.0.0.1", true, "10.0.0.1"},
        {"010.001.000.255", true, "10.1.0.255"},
        {"0.0.0.0", true, "0.0.0.0"},
        {"00000000012.1.1.1", true, "12.1.1.1"},
        {"256.1.1.1", false, ""},
        {"1.2.3", false, ""},
        {"1.2.3.4.5", false, ""},
        {"1..2.3", false, ""},
        {"1.2.3.4.", false, ""},
        {"-1.2.3.4", false, ""},
        {"1.2.3.a", false, ""},
        {" 1.2.3.4", false, ""},
        {"", false, ""},
        {"999999999999.1.1.1", false, ""},
    };
    for (const auto& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(NormalizeIPv4(c.text, out), c.valid) << c.text;
        EXPECT_EQ(out, c.valid ? c.normalised : "untouched") << c.text;
    }
    EXPECT_EQ(TXIPSeek::ParseAddresses(kList),
              (std::vector<std::string>{"10.1.0.255", "192.168.0.1", "7.7.7.7"}));
}

struct SeekRun {
    TXIPSeek seek;
    std::vector<bool> ends;

    SeekRun(const std::string& host, const std::string& file, const std::string& password = "pass") {
        seek.Host = host;
        seek.UserName = "user";
        seek.Password = password;
        seek.FileName = file;
        seek.FTPPort = std::to_string(gPeers->ftp->Port());
        seek.OnSeekEnd = [this](TXIPSeek*, bool ok) { ends.push_back(ok); };
    }
    bool Run() {
        seek.Start();
        const bool ok = WaitFor([&] { return !ends.empty(); });
        Settle();
        return ok;
    }
};

TEST_F(HttpTest, IPSeekOverHttp) {
    SeekRun s(gPeers->Host() + "/sub", "ips.txt");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.ends, std::vector<bool>{true});
    EXPECT_EQ(s.seek.Source(), "http");
    EXPECT_EQ(s.seek.Addresses(), (std::vector<std::string>{"10.1.0.255", "192.168.0.1", "7.7.7.7"}));
    EXPECT_FALSE(s.seek.Running());
}

TEST_F(HttpTest, IPSeekFallsBackToFtp) {
    // Not found over HTTP: the FTP peer has it.
    SeekRun s(gPeers->Host() + "/ftponly", "ips.txt");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.ends, std::vector<bool>{true});
    EXPECT_EQ(s.seek.Source(), "ftp");
    EXPECT_EQ(s.seek.Addresses(), std::vector<std::string>{"1.1.1.1"});
    // HTTP unreachable; FTP on the same host, in the same folder.
    SeekRun f("127.0.0.1:" + std::to_string(gPeers->closedPort) + "/sub", "ips.txt");
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.ends, std::vector<bool>{true});
    EXPECT_EQ(f.seek.Source(), "ftp");
    EXPECT_EQ(f.seek.Addresses(), std::vector<std::string>{"2.2.2.2"});
}

TEST_F(HttpTest, IPSeekFileWithoutAddressesIsASuccess) {
    SeekRun s(gPeers->Host() + "/sub", "none.txt");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.ends, std::vector<bool>{true});
    EXPECT_TRUE(s.seek.Addresses().empty());
}

TEST_F(HttpTest, IPSeekFailsWhenNeitherHasTheFile) {
    SeekRun s(gPeers->Host() + "/sub", "missing.txt");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.ends, std::vector<bool>{false});
    EXPECT_TRUE(s.seek.Addresses().empty());
    EXPECT_EQ(s.seek.Source(), "");
    // A wrong FTP password fails the same way.
    SeekRun w("127.0.0.1:" + std::to_string(gPeers->closedPort) + "/sub", "ips.txt", "bad");
    ASSERT_TRUE(w.Run());
    EXPECT_EQ(w.ends, std::vector<bool>{false});
}

TEST_F(HttpTest, IPSeekRefusesASecondStart) {
    SeekRun s(gPeers->Host() + "/sub", "ips.txt");
    s.seek.Start();
    try {
        s.seek.Start();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "IPSeek atualmente em operação");
    }
    ASSERT_TRUE(WaitFor([&] { return !s.ends.empty(); }));
    EXPECT_EQ(s.ends, std::vector<bool>{true});
    // Once ended it starts again.
    s.ends.clear();
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.ends, std::vector<bool>{true});
}

} // namespace
