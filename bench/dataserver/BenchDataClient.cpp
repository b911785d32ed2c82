// A control request chained 10,000 times (CFG VERSION, each reply sends the next request) through the
// data client and the real data server, against a raw socket ping-pong of the same frame sizes.
// client_ratio: the data client against a peer that answers with ready-made VERSION frames at raw
// speed, i.e. the client's own share of the cost.
#include "dataserver/UXDataClient.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UXData.h"
#include "foundation/UXTCPPack.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include "../UBenchLogin.h"
#include "../URawChain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Times kChain chained CFG VERSION round trips three ways. The first goes through TXDataClient
// against a spawned data server. The second goes through TXDataClient against RawPeer sending
// prebuilt VERSION frames. The third goes over a bare socket against RawPeer sending filler bytes
// of the same sizes. RawPeer publishes its port atomically from its own thread, so callers poll
// Port until it is nonzero before connecting.
constexpr int kChain = 10000;
const std::string kCfg = "SARVOLENTIS";

// Answers every request of requestSize bytes with replySize bytes, on its own thread; with frames,
// the reply is a VERSION packet with the right sequence number.
class RawPeer : public QThread {
public:
    RawPeer(int requestSize, int replySize, bool frames = false)
        : mRequest(requestSize), mReply(replySize), mFrames(frames) {}
    quint16 Port() const { return mPort.load(); }
    // quit ends the thread's event loop and wait joins it, so the server and sockets, which are
    // locals of run, are gone before the peer is destroyed.
    void Stop() {
        quit();
        wait();
    }

protected:
    void run() override {
        QTcpServer server;
        // Port 0 lets the system pick a free port, which is published only after listen succeeds.
        server.listen(QHostAddress::LocalHost, 0);
        const QByteArray reply(mReply, 'r');
        // pending holds bytes received but not yet answered: with 40-byte requests, a read of 100
        // bytes sends two replies and leaves 20.
        qint64 pending = 0;
        uint16_t seq = 1;
        TXData version;
        // The VERSION payload is built once and reused for every framed reply.
        Init(version);
        PutS(version, kCfg);
        PutBool(version, true);
        PutS(version, "0.0.0");
        Finish(version);
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
                pending += s->readAll().size();
                while (pending >= mRequest) {
                    pending -= mRequest;
                    if (mFrames) {
                        // seq starts at 1 and rises by one per reply.
                        const std::string f = PackFrame(0, 0, "CFG", "VERSION", version.Data, seq++);
                        s->write(f.data(), qint64(f.size()));
                    } else {
                        s->write(reply);
                    }
                }
                s->flush();
            });
        });
        mPort = server.serverPort();
        exec();
    }

private:
    int mRequest;
    int mReply;
    bool mFrames;
    std::atomic<quint16> mPort{0};
};

// The same chain over a bare QTcpSocket: ms for kChain round trips.
double RawChain(int requestSize, int replySize) {
    RawPeer peer(requestSize, replySize);
    peer.start();
    while (peer.Port() == 0)
        QThread::msleep(1);
    const double ms = RawChainMs(peer.Port(), requestSize, replySize, kChain);
    peer.Stop();
    return ms;
}

struct TBenchClient {
    std::unique_ptr<DataServerProcess> server;
    TXTCPClientPack pack;
    TXDataClient client;

    TBenchClient() {
        // An overwrite flag of 0 keeps any SV_DATASERVER_BIN already set in the environment.
        setenv("SV_DATASERVER_BIN", SV_DATASERVER_BIN_DEFAULT, 0);
        server = std::make_unique<DataServerProcess>();
        BenchLogin(pack, client, server->Port(), kCfg);
    }

    // ms for kChain chained VERSION requests.
    double Chain() { return ChainOn(client); }

    // Replaces OnCFGVersion; each reply either quits the loop at the kChain-th answer or sends the
    // next request. The timer spans the first request to the last reply.
    static double ChainOn(TXDataClient& client) {
        int done = 0;
        QEventLoop loop;
        client.OnCFGVersion = [&](const std::string&, const TXVersion&) {
            if (++done == kChain)
                loop.quit();
            else
                client.RequestVersion(kCfg);
        };
        QElapsedTimer t;
        t.start();
        client.RequestVersion(kCfg);
        loop.exec();
        return double(t.nsecsElapsed()) / 1e6;
    }
};

// The data client against a peer that answers at raw speed.
double ClientChain(int requestSize, int replySize) {
    RawPeer peer(requestSize, replySize, true);
    peer.start();
    while (peer.Port() == 0)
        QThread::msleep(1);
    TXTCPClientPack pack;
    TXDataClient client;
    client.SetTCPClientPack(&pack);
    pack.IP = "127.0.0.1";
    pack.Port = peer.Port();
    pack.Activate(-1);
    // Waiting for the connection before ChainOn keeps connect time out of the measurement.
    WaitFor([&] { return pack.Connected(); });
    const double ms = TBenchClient::ChainOn(client);
    pack.Deactivate();
    peer.Stop();
    return ms;
}

// Returns the finished size of a TXData filled by write.
int PayloadSize(const std::function<void(TXData&)>& write) {
    TXData d;
    Init(d);
    write(d);
    Finish(d);
    return d.Size;
}

void ControlRoundTrip(benchmark::State& state) {
    TBenchClient bench;
    // Frame sizes come from the real payload sizes, padded with 'x', so the raw chains move the
    // same byte counts as the VERSION exchange.
    const int request =
        PackFrameSize("CFG", "VERSION", std::string(PayloadSize([](TXData& d) { PutS(d, kCfg); }), 'x'));
    const int reply = PackFrameSize("CFG", "VERSION",
                                    std::string(PayloadSize([](TXData& d) {
                                                    PutS(d, kCfg);
                                                    PutBool(d, true);
                                                    PutS(d, "0.0.0");
                                                }),
                                                'x'));
    bench.Chain(); // warm-up
    double protocolMs = 0;
    double rawMs = 0;
    double clientMs = 0;
    double clientRawMs = 0;
    for (auto _ : state) {
        const double p = bench.Chain();
        const double r = RawChain(request, reply);
        clientMs += ClientChain(request, reply);
        clientRawMs += RawChain(request, reply);
        protocolMs += p;
        rawMs += r;
        // Only the data-server chain is reported as iteration time; the other three chains feed
        // the counters.
        state.SetIterationTime(p / 1000.0);
    }
    state.counters["ratio"] = protocolMs / rawMs;
    state.counters["client_ratio"] = clientMs / clientRawMs;
    // Summed ms to microseconds per trip: 10,000 ms over 5 iterations of 10,000 trips gives 200.
    state.counters["protocol_us_per_trip"] =
        protocolMs * 1000.0 / (double(kChain) * double(state.iterations()));
    state.counters["raw_us_per_trip"] = rawMs * 1000.0 / (double(kChain) * double(state.iterations()));
}
BENCHMARK(ControlRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // SARVOLENTIS_HOME points at a fresh temporary directory, set before the application starts;
    // the directory is removed when main returns.
    QTemporaryDir home;
    setenv("SARVOLENTIS_HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
