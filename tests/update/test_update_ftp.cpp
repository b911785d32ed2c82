/*
 * Tests the TXFTP client against local Python FTP server processes. A shared Peers fixture serves
 * one folder through three servers: a normal one that logs logins, one that refuses SIZE and one
 * that refuses TYPE. It also keeps a free port on which no server is started. Recorder wraps one
 * TXFTP and turns each callback into an event string. From inside that callback it runs the next
 * scripted step, so a script advances one step per event. A table of FtpCase entries drives a
 * parameterized test that compares the recorded events with an expected list; separate tests cover
 * misuse, repeated connects, single login, progress abort and disconnect, active mode, a SOCKS5
 * proxy and the stall timeout.
 */
#include "update/UXFTP.h"

#include "UEventWait.h"
#include "USharedPeersTest.h"
#include "UTempFolder.h"
#include "support/UPeerProcess.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two lines of text; its length is the expected remote size, and the resume case keeps only its
// first six bytes locally.
const std::string kHello = "Hello, transfer!\nsecond line\n";
const std::string kInner = "inner file";

// Builds 8 MiB of letters. Each byte is 'a' + (7i + i/4096) mod 26. For example, i=0 gives 'a',
// i=1 gives 'h', and i=4096 gives (28672+1) mod 26 = 21, which is 'v'. The file is large enough
// that a download reports progress before it ends.
std::string BigContent() {
    std::string s(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char('a' + (i * 7 + i / 4096) % 26);
    return s;
}

// Chooses which port a Recorder connects to. pClosedPort has no server behind it, so connecting
// there is refused.
enum Peer { pNormal, pRefuseSize, pRefuseType, pClosedPort };

// The FTP peers, shared by the tests of this program.
struct Peers {
    // Members initialize in declaration order: dir and log are built from root, so root must stay
    // declared first.
    TempFolder root;
    std::string dir = root / "srv";
    std::string log = root / "normal.log";
    std::string big = BigContent();
    std::unique_ptr<PeerProcess> normal, refuseSize, refuseType;
    uint16_t closedPort = 0;

    // The files are written before any server starts, so every server sees the same tree under
    // dir.
    Peers() {
        WriteFile(dir + "/hello.txt", kHello);
        WriteFile(dir + "/sub/inner.txt", kInner);
        WriteFile(dir + "/empty.txt", "");
        WriteFile(dir + "/big.bin", big);
        // Only the normal server gets --log; Logins() reads that file.
        normal = Start("normal", {"--log", log});
        refuseSize = Start("size", {"--refuse", "SIZE"});
        refuseType = Start("type", {"--refuse", "TYPE"});
        // No server is started on this port, so a connect to it fails.
        closedPort = FreePort();
    }

    // The same name.port path goes to the server as --port-file and to PeerProcess. Extra flags
    // are appended after the common ones.
    std::unique_ptr<PeerProcess> Start(const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> argv = {
            "/usr/bin/python3",     std::string(SV_TEST_DIR) + "/ftp_server.py", "--dir", dir, "--port-file",
            root / (name + ".port")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<PeerProcess>(argv, root / (name + ".port"));
    }

    // Maps a Peer to its live port. The final return 0 only covers values outside the enum.
    uint16_t Port(Peer p) const {
        switch (p) {
        case pNormal:
            return normal->Port();
        case pRefuseSize:
            return refuseSize->Port();
        case pRefuseType:
            return refuseType->Port();
        case pClosedPort:
            return closedPort;
        }
        return 0;
    }

    // Counts occurrences of "logged in" in the normal server's log. pos advances by 9, the length
    // of that phrase, so each match is counted once. The log is shared by all tests, so callers
    // compare a before and after count.
    size_t Logins() const {
        const std::string text = ReadFile(log);
        size_t n = 0;
        for (size_t pos = 0; (pos = text.find("logged in", pos)) != std::string::npos; pos += 9)
            ++n;
        return n;
    }
};

// Recorder and the checks dereference this, so it must point at a Peers before any test body runs.
Peers* gPeers = nullptr;

class FtpTest : public SharedPeersTest<Peers, gPeers> {};

// Records the events of one component, as "connect", "error:fopSize:550" and so on; progress
// notices are counted apart. After each recorded event the next scripted step runs, from inside the
// handler as the real callers do.
struct Recorder {
    using Step = std::function<void(TXFTP&)>;
    TXFTP ftp;
    TempFolder local;
    QBuffer stream;
    // Ordered event strings, plus "throw:" entries for steps that raised.
    std::vector<std::string> events;
    std::vector<Step> steps;
    // Index of the next step to run. It only moves forward while a script runs.
    size_t nextStep = 0;
    int progressCount = 0;
    // Largest progress count seen, checked to never go down.
    int64_t lastProgress = 0;
    // Optional per-test hook that can set abort or call into the client during a transfer.
    std::function<void(TXFTP&, int64_t, bool&)> onProgress;

    explicit Recorder(Peer peer, const std::string& password = "pass") {
        ftp.Host = "127.0.0.1";
        ftp.Port = std::to_string(gPeers->Port(peer));
        ftp.Passive = true;
        ftp.UserName = "user";
        ftp.Password = password;
        // Opened for read and write so DownloadToStream can append to it and Stream() can read it
        // back.
        stream.open(QIODevice::ReadWrite);
        ftp.OnConnect = [this](TXFTP*) { Note("connect"); };
        ftp.OnConnectError = [this](TXFTP*, uint16_t e) { Note("connecterror:" + std::to_string(e)); };
        ftp.OnDisconnect = [this](TXFTP*) { Note("disconnect"); };
        ftp.OnDone = [this](TXFTP*, TXFTPOperation op) { Note(std::string("done:") + FTPOperationName(op)); };
        ftp.OnError = [this](TXFTP*, TXFTPOperation op, uint16_t e) {
            Note(std::string("error:") + FTPOperationName(op) + ":" + std::to_string(e));
        };
        // Progress notices are not added to events, so the expected lists never depend on how many
        // chunks arrive.
        ftp.OnProgress = [this](TXFTP*, int64_t count, bool& abort) {
            ++progressCount;
            EXPECT_GE(count, lastProgress);
            lastProgress = count;
            if (onProgress)
                onProgress(ftp, count, abort);
        };
    }

    // Each recorded event triggers at most one step, so a script of n steps needs n events to
    // finish.
    void Note(const std::string& e) {
        events.push_back(e);
        RunStep();
    }

    // If a step throws, no event will follow it, so the failure is recorded and the next step runs
    // at once. In SecondDownloadWhileBusyIsRefused, the step throws after starting the big
    // download. That adds "throw:..." after "connect", and then "done:fopDownloadingFile" arrives
    // later from the running transfer.
    void RunStep() {
        if (nextStep >= steps.size())
            return;
        try {
            steps[nextStep++](ftp);
        } catch (const std::exception& ex) {
            events.push_back(std::string("throw:") + ex.what());
            RunStep();
        }
    }

    // Runs the script and waits for count events (and whatever is already posted after them).
    bool Run(std::vector<Step> script, size_t count) {
        // Replaces any previous script. Events are not cleared here, so callers that run twice
        // clear them themselves.
        steps = std::move(script);
        nextStep = 0;
        // Only the first step runs directly; every later step runs from an event handler.
        RunStep();
        // Waits until both conditions hold: enough events and every step consumed. A script that
        // stalls early ends in a timeout, not a false pass.
        const bool ok = WaitFor([&] { return events.size() >= count && nextStep >= steps.size(); });
        // Lets events already posted after the last awaited one arrive, so unexpected extra events
        // show up in the comparison.
        Settle();
        return ok;
    }

    std::string Stream() const { return stream.data().toStdString(); }
};

using Step = Recorder::Step;
// A retry of -1 is what the tests pass for no retry timer; RetryTimerConnectsAgain passes 10.
Step Connect(int retry = -1) {
    return [retry](TXFTP& f) { f.Connect(retry); };
}
Step ChangeDir(std::string d) {
    return [d](TXFTP& f) { f.ChangeDir(d); };
}
Step Size(std::string n) {
    return [n](TXFTP& f) { f.GetFileSize(n); };
}

// The script receives the Recorder so steps can capture its stream and local folder. The size of
// expected is the event count Run waits for, and check runs after the comparison.
struct FtpCase {
    std::string name;
    Peer peer;
    std::string password;
    std::function<std::vector<Step>(Recorder&)> script;
    std::vector<std::string> expected;
    std::function<void(Recorder&)> check;
};

std::vector<FtpCase> Cases() {
    return {
        {"ConnectLogsInAndSetsBinary",
         pNormal,
         "pass",
         [](Recorder&) { return std::vector<Step>{Connect()}; },
         {"connect"},
         [](Recorder& r) {
             EXPECT_EQ(r.ftp.Operation(), fopReady);
             EXPECT_FALSE(r.ftp.ConnectErrorReported());
         }},
        {"WrongPasswordReportsOnceThenConnects",
         pNormal,
         "bad",
         [](Recorder&) {
             // Runs from the connecterror handler, with the client already disconnected. It fixes
             // the password and connects again from inside the handler.
             return std::vector<Step>{Connect(), [](TXFTP& f) {
                                          EXPECT_EQ(f.Operation(), fopDisconnected);
                                          EXPECT_TRUE(f.ConnectErrorReported());
                                          f.Password = "pass";
                                          f.Connect(-1);
                                      }};
         },
         {"connecterror:530", "connect"},
         [](Recorder& r) { EXPECT_EQ(r.ftp.Operation(), fopReady); }},
        {"RefusedConnectionIsAConnectError",
         pClosedPort,
         "pass",
         [](Recorder&) { return std::vector<Step>{Connect()}; },
         {"connecterror:111"},
         [](Recorder& r) { EXPECT_EQ(r.ftp.Operation(), fopDisconnected); }},
        {"RetryTimerConnectsAgain",
         pNormal,
         "bad",
         [](Recorder&) {
             // This step only fixes the password; the second connect comes from the retry timer,
             // not from the script.
             return std::vector<Step>{Connect(10), [](TXFTP& f) {
                                          // The retry is armed after the handler returns.
                                          EXPECT_EQ(f.Operation(), fopDisconnected);
                                          f.Password = "pass";
                                      }};
         },
         {"connecterror:530", "connect"},
         [](Recorder& r) {
             EXPECT_EQ(r.ftp.Operation(), fopReady);
             EXPECT_EQ(r.ftp.ConnectRetryInterval(), 10);
         }},
        {"ChangeDirThenDownloadToStream",
         pNormal,
         "pass",
         [](Recorder& r) {
             // The download starts from the ChangeDir done handler, so it uses the new remote
             // directory.
             return std::vector<Step>{Connect(), ChangeDir("sub"),
                                      [&r](TXFTP& f) { f.DownloadToStream("inner.txt", &r.stream); }};
         },
         {"connect", "done:fopChangeDir", "done:fopDownloadingStream"},
         [](Recorder& r) {
             EXPECT_EQ(r.Stream(), kInner);
             EXPECT_EQ(r.ftp.RemoteDir(), "sub");
             EXPECT_EQ(r.ftp.FileSize(), int64_t(kInner.size()));
         }},
        {"ChangeDirUpAndAbsolute",
         pNormal,
         "pass",
         [](Recorder&) {
             // A failed ChangeDir("nope") leaves RemoteDir at "/sub", so the following Size on
             // inner.txt still succeeds.
             return std::vector<Step>{Connect(),         ChangeDir("sub"),  ChangeDir(".."),
                                      Size("hello.txt"), ChangeDir("/sub"), Size("inner.txt"),
                                      ChangeDir("nope"), Size("inner.txt")};
         },
         {"connect", "done:fopChangeDir", "done:fopChangeDir", "done:fopSize", "done:fopChangeDir",
          "done:fopSize", "error:fopChangeDir:550", "done:fopSize"},
         [](Recorder& r) {
             EXPECT_EQ(r.ftp.RemoteDir(), "/sub");
             EXPECT_EQ(r.ftp.FileSize(), int64_t(kInner.size()));
         }},
        {"SizeThenMissingSizeKeepsTheLastOne",
         pNormal,
         "pass",
         [](Recorder&) {
             // After the 550 error on the missing file, FileSize keeps the value from hello.txt
             // and the client returns to ready.
             return std::vector<Step>{Connect(), Size("hello.txt"), Size("missing.txt")};
         },
         {"connect", "done:fopSize", "error:fopSize:550"},
         [](Recorder& r) {
             EXPECT_EQ(r.ftp.FileSize(), int64_t(kHello.size()));
             EXPECT_EQ(r.ftp.Operation(), fopReady);
         }},
        {"DownloadWholeFileWithProgress",
         pNormal,
         "pass",
         [](Recorder& r) {
             return std::vector<Step>{Connect(),
                                      [&r](TXFTP& f) { f.DownloadFile("big.bin", r.local / "big", false); }};
         },
         {"connect", "done:fopDownloadingFile"},
         [](Recorder& r) {
             EXPECT_TRUE(ReadFile(r.local / "big") == gPeers->big);
             EXPECT_EQ(r.ftp.FileSize(), int64_t(gPeers->big.size()));
             EXPECT_GT(r.progressCount, 0);
             EXPECT_EQ(r.lastProgress, int64_t(gPeers->big.size()));
             EXPECT_FALSE(r.ftp.ResumeDownload());
         }},
        {"ResumeContinuesFromTheLocalLength",
         pNormal,
         "pass",
         [](Recorder& r) {
             // A 6-byte local file makes the resumed transfer start at offset 6. The result is the
             // local six bytes followed by hello.txt from byte 6 onward.
             WriteFile(r.local / "hello", "XXXXXX");
             return std::vector<Step>{
                 Connect(), [&r](TXFTP& f) { f.DownloadFile("hello.txt", r.local / "hello", true); }};
         },
         {"connect", "done:fopDownloadingFile"},
         [](Recorder& r) {
             EXPECT_EQ(ReadFile(r.local / "hello"), "XXXXXX" + kHello.substr(6));
             EXPECT_TRUE(r.ftp.ResumeDownload());
         }},
        {"ResumeWithoutLocalFileFetchesAll",
         pNormal,
         "pass",
         [](Recorder& r) {
             return std::vector<Step>{Connect(),
                                      [&r](TXFTP& f) { f.DownloadFile("hello.txt", r.local / "new", true); }};
         },
         {"connect", "done:fopDownloadingFile"},
         [](Recorder& r) {
             EXPECT_EQ(ReadFile(r.local / "new"), kHello);
             EXPECT_FALSE(r.ftp.ResumeDownload());
         }},
        {"WholeDownloadReplacesALocalFile",
         pNormal,
         "pass",
         [](Recorder& r) {
             // Without resume, the 200-byte file is replaced, not kept as a prefix.
             WriteFile(r.local / "old", std::string(200, 'o'));
             return std::vector<Step>{
                 Connect(), [&r](TXFTP& f) { f.DownloadFile("hello.txt", r.local / "old", false); }};
         },
         {"connect", "done:fopDownloadingFile"},
         [](Recorder& r) { EXPECT_EQ(ReadFile(r.local / "old"), kHello); }},
        {"EmptyRemoteFileGivesEmptyLocalFile",
         pNormal,
         "pass",
         [](Recorder& r) {
             return std::vector<Step>{Connect(),
                                      [&r](TXFTP& f) { f.DownloadFile("empty.txt", r.local / "e", false); }};
         },
         {"connect", "done:fopDownloadingFile"},
         [](Recorder& r) {
             EXPECT_TRUE(std::filesystem::exists(r.local / "e"));
             EXPECT_EQ(ReadFile(r.local / "e"), "");
         }},
        {"MissingRemoteFileLeavesNoLocalFile",
         pNormal,
         "pass",
         [](Recorder& r) {
             return std::vector<Step>{
                 Connect(), [&r](TXFTP& f) { f.DownloadFile("missing.txt", r.local / "m", false); }};
         },
         {"connect", "error:fopDownloadingFile:550"},
         [](Recorder& r) {
             EXPECT_FALSE(std::filesystem::exists(r.local / "m"));
             EXPECT_EQ(r.ftp.Operation(), fopReady);
         }},
        {"RefusedSizeStillDownloads",
         pRefuseSize,
         "pass",
         [](Recorder& r) {
             // The SIZE refusal gives 502 and leaves FileSize at 0. The download that follows,
             // with resume on and no local file, still fetches the whole file.
             return std::vector<Step>{Connect(), Size("hello.txt"),
                                      [&r](TXFTP& f) { f.DownloadFile("hello.txt", r.local / "h", true); }};
         },
         {"connect", "error:fopSize:502", "done:fopDownloadingFile"},
         [](Recorder& r) {
             EXPECT_EQ(ReadFile(r.local / "h"), kHello);
             EXPECT_EQ(r.ftp.FileSize(), 0);
         }},
        {"RefusedBinaryTypeIsAnErrorWhileConnecting",
         pRefuseType,
         "pass",
         [](Recorder&) { return std::vector<Step>{Connect()}; },
         {"error:fopConnecting:504"},
         [](Recorder& r) { EXPECT_EQ(r.ftp.Operation(), fopReady); }},
        {"DisconnectWhenReady",
         pNormal,
         "pass",
         [](Recorder&) {
             // Disconnecting while ready gives one disconnect event and clears the retry interval
             // to -1.
             return std::vector<Step>{Connect(), [](TXFTP& f) { f.Disconnect(); }};
         },
         {"connect", "disconnect"},
         [](Recorder& r) {
             EXPECT_EQ(r.ftp.Operation(), fopDisconnected);
             EXPECT_EQ(r.ftp.ConnectRetryInterval(), -1);
         }},
        {"DisconnectWhileDownloadingAbortsIt",
         pNormal,
         "pass",
         [](Recorder& r) {
             // The disconnect comes in the same step as the download starts, so the download
             // reports neither done nor error.
             return std::vector<Step>{Connect(), [&r](TXFTP& f) {
                                          f.DownloadFile("big.bin", r.local / "big", false);
                                          f.Disconnect();
                                      }};
         },
         {"connect", "disconnect"},
         [](Recorder& r) { EXPECT_EQ(r.ftp.Operation(), fopDisconnected); }},
        {"SecondDownloadWhileBusyIsRefused",
         pNormal,
         "pass",
         [](Recorder& r) {
             // The second call throws while the first download is still running. That download
             // still completes, and the stream stays empty.
             return std::vector<Step>{Connect(), [&r](TXFTP& f) {
                                          f.DownloadFile("big.bin", r.local / "big", false);
                                          f.DownloadToStream("hello.txt", &r.stream);
                                      }};
         },
         {"connect", "throw:FTP is not ready", "done:fopDownloadingFile"},
         [](Recorder& r) {
             EXPECT_TRUE(ReadFile(r.local / "big") == gPeers->big);
             EXPECT_EQ(r.Stream(), "");
         }},
    };
}

class FtpCaseTest : public FtpTest, public ::testing::WithParamInterface<FtpCase> {};

TEST_P(FtpCaseTest, EventsInOrder) {
    const FtpCase& c = GetParam();
    Recorder r(c.peer, c.password);
    auto script = c.script(r);
    // Fails with "timed out" if fewer events than expected arrive; extra events are caught by the
    // comparison below.
    EXPECT_TRUE(r.Run(std::move(script), c.expected.size())) << "timed out";
    EXPECT_EQ(r.events, c.expected);
    if (c.check)
        c.check(r);
}

// Each case name becomes the test name, so names must be unique and valid as test identifiers.
INSTANTIATE_TEST_SUITE_P(Ftp, FtpCaseTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Uses a bare TXFTP with no server. Each call fails before any network activity, and the state
// stays disconnected.
TEST_F(FtpTest, MisuseRaisesAndKeepsTheState) {
    TXFTP ftp;
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    ftp.Host = "127.0.0.1";
    // With Host set but UserName empty, the user check is the one reported.
    EXPECT_EQ(message([&] { ftp.Connect(-1); }), "FTP User missing");
    ftp.UserName = "user";
    ftp.Host.clear();
    EXPECT_EQ(message([&] { ftp.Connect(-1); }), "FTP Host missing");
    EXPECT_EQ(ftp.Operation(), fopDisconnected);
    QBuffer b;
    // Both download forms raise while disconnected.
    EXPECT_EQ(message([&] { ftp.DownloadFile("a", "b", false); }), "FTP is not ready");
    EXPECT_EQ(message([&] { ftp.DownloadToStream("a", &b); }), "FTP is not ready");
    EXPECT_EQ(ftp.Operation(), fopDisconnected);
    // Nothing to close: no event.
    bool any = false;
    ftp.OnDisconnect = [&](TXFTP*) { any = true; };
    ftp.Disconnect();
    // Lets any posted callback run before checking that none fired.
    Settle();
    EXPECT_FALSE(any);
}

// Each repeated Connect is ignored, both while connecting and once ready. Only one connect event
// appears, and the size request after it still succeeds.
TEST_F(FtpTest, ConnectWhileConnectedIsIgnored) {
    Recorder r(pNormal);
    ASSERT_TRUE(r.Run({[](TXFTP& f) {
                           f.Connect(-1);
                           f.Connect(-1); // while connecting
                       },
                       [](TXFTP& f) {
                           f.Connect(-1); // while ready
                           f.GetFileSize("hello.txt");
                       }},
                      2));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "done:fopSize"}));
}

TEST_F(FtpTest, LogsInOnceForAllCommands) {
    // Counts only logins made after this point, since the log is shared with other tests.
    const size_t before = gPeers->Logins();
    Recorder r(pNormal);
    ASSERT_TRUE(r.Run({Connect(), ChangeDir("sub"), Size("inner.txt"),
                       [&r](TXFTP& f) { f.DownloadFile("inner.txt", r.local / "i1", false); },
                       [&r](TXFTP& f) { f.DownloadToStream("inner.txt", &r.stream); }},
                      5));
    EXPECT_EQ(r.events.back(), "done:fopDownloadingStream");
    EXPECT_EQ(ReadFile(r.local / "i1"), kInner);
    EXPECT_EQ(r.Stream(), kInner);
    // Five commands over one session log in exactly once.
    EXPECT_EQ(gPeers->Logins() - before, 1u);
}

// Setting abort on the first progress notice ends the download with error 42 and leaves a shorter
// file. The client then accepts a Size request.
TEST_F(FtpTest, AbortFromProgressEndsTheDownloadInError) {
    Recorder r(pNormal);
    r.onProgress = [](TXFTP&, int64_t, bool& abort) { abort = true; };
    ASSERT_TRUE(r.Run(
        {Connect(), [&r](TXFTP& f) { f.DownloadFile("big.bin", r.local / "big", false); }, Size("hello.txt")},
        3));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "error:fopDownloadingFile:42", "done:fopSize"}));
    // After the abort no further progress notices arrive.
    EXPECT_EQ(r.progressCount, 1);
    EXPECT_LT(std::filesystem::file_size(r.local / "big"), gPeers->big.size());
}

TEST_F(FtpTest, DisconnectFromProgressHandler) {
    Recorder r(pNormal);
    // Disconnecting from inside the progress handler gives one progress call and a disconnect
    // event, with no error for the download.
    r.onProgress = [](TXFTP& f, int64_t, bool&) { f.Disconnect(); };
    ASSERT_TRUE(r.Run({Connect(), [&r](TXFTP& f) { f.DownloadFile("big.bin", r.local / "big", false); }}, 2));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(r.progressCount, 1);
    EXPECT_EQ(r.ftp.Operation(), fopDisconnected);
    // The component connects again afterwards.
    r.events.clear();
    ASSERT_TRUE(r.Run({Connect(), Size("big.bin")}, 2));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "done:fopSize"}));
}

TEST_F(FtpTest, ActiveModeDataConnection) {
    Recorder r(pNormal);
    // Active mode makes the server open the data connection back to the client.
    r.ftp.Passive = false;
    ASSERT_TRUE(r.Run({Connect(), [&r](TXFTP& f) { f.DownloadToStream("hello.txt", &r.stream); }}, 2));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "done:fopDownloadingStream"}));
    EXPECT_EQ(r.Stream(), kHello);
}

TEST_F(FtpTest, ThroughSocks5Proxy) {
    const uint16_t port = FreePort();
    // microsocks gets an empty port-file path, and the port is given to PeerProcess directly.
    auto socks = std::make_unique<PeerProcess>(
        std::vector<std::string>{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)}, "",
        port);
    Recorder r(pNormal);
    // Only the proxy settings differ from a direct connection. The FTP host and port still point
    // at the normal server.
    r.ftp.SocksIP = "127.0.0.1";
    r.ftp.SocksPort = std::to_string(port);
    ASSERT_TRUE(r.Run({Connect(), [&r](TXFTP& f) { f.DownloadToStream("hello.txt", &r.stream); }}, 2));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "done:fopDownloadingStream"}));
    EXPECT_EQ(r.Stream(), kHello);

    // With the proxy gone the same settings cannot reach the server: the proxy was in the path.
    socks->Stop();
    // A new client with the same proxy settings now gets a connect error; only the prefix is
    // checked, not the code.
    Recorder r2(pNormal);
    r2.ftp.SocksIP = "127.0.0.1";
    r2.ftp.SocksPort = std::to_string(port);
    ASSERT_TRUE(r2.Run({Connect()}, 1));
    ASSERT_EQ(r2.events.size(), 1u);
    EXPECT_EQ(r2.events[0].rfind("connecterror:", 0), 0u) << r2.events[0];
}

} // namespace

// A server that accepts the connection but never greets: the stall limit ends the attempt as a
// connection failure instead of leaving it open for good.
TEST_F(FtpTest, SilentServerEndsInAConnectErrorAfterTheStallLimit) {
    // Binds a loopback listener to port 0 so the system picks the port, which getsockname reads
    // back. Connections complete through the listen backlog but are never accepted, so no greeting
    // is sent.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    Recorder r(pNormal);
    r.ftp.Port = std::to_string(ntohs(a.sin_port));
    // A one-second stall limit keeps the wait short.
    r.ftp.StallTimeoutS = 1;
    const bool ended = r.Run({[](TXFTP& f) { f.Connect(-1); }}, 1);
    ::close(s);
    // The socket is closed before the asserts so a failing assert does not leave it open.
    ASSERT_TRUE(ended);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].rfind("connecterror:", 0), 0u) << r.events[0];
    EXPECT_EQ(r.ftp.Operation(), fopDisconnected);
}
