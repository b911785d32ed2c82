/*
 * Keeps one TCP connection to a data server, either direct or through a SOCKS handshake run on the
 * same socket before the session counts as connected. Activate starts an attempt,
 * OnSocketConnected ends it directly or drives the handshake through StartSocks and FeedSocks, and
 * SessionConnected closes every attempt, good or failed. A single-shot connect timer bounds the
 * whole attempt and a retry timer starts the next one. mConnecting and mConnected hold the state,
 * and mGeneration changes on every open or close. mSendQueue, under mSendLock, is drained by
 * WriteQueued either at once or by the 1 ms send timer.
 */
#include "dataserver/UXCustomTCPClient.h"

#include "foundation/UXAppFolder.h"
#include "foundation/UXMainExec.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#endif

namespace {

// Socket errors are reported as the classic socket error numbers the logs have always shown.
int SocketErrorCode(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    default:
        // An error not listed maps to 10001 plus its enum value, so enum value 12 gives 10013.
        return 10000 + int(e) + 1;
    }
}

// Bytes the socket may hold unsent before the pump waits for it.
constexpr qint64 kSocketWriteLimit = 4 * 1024 * 1024;

} // namespace

// Counts how deep the calls inside a kind of event are nested.
struct TXCustomTCPClient::TDepthScope {
    // The counter goes down again on every exit from the scope, exceptions included.
    explicit TDepthScope(int& d) : depth(d) { ++depth; }
    ~TDepthScope() { --depth; }
    int& depth;
};

TXLogFile& TXCustomTCPClient::Log() {
    // Opened on first use and shared by every client in the process.
    static TXLogFile log(AppFolder() + "TCPLog.txt");
    return log;
}

TXCustomTCPClient::TXCustomTCPClient(QObject* parent) : QObject(parent), mSocket(this) {
    // No Qt proxy is used, because SOCKS is done by this class's own handshake.
    mSocket.setProxy(QNetworkProxy::NoProxy);
    mConnectTimer.setSingleShot(true);
    mRetryTimer.setSingleShot(true);
    mSendTimer.setInterval(kSendIntervalMs);
    connect(&mSocket, &QTcpSocket::connected, this, &TXCustomTCPClient::OnSocketConnected);
    connect(&mSocket, &QTcpSocket::errorOccurred, this, &TXCustomTCPClient::OnSocketError);
    connect(&mSocket, &QTcpSocket::disconnected, this, &TXCustomTCPClient::OnSocketDisconnected);
    connect(&mSocket, &QTcpSocket::readyRead, this, &TXCustomTCPClient::OnSocketReadyRead);
    connect(&mConnectTimer, &QTimer::timeout, this, &TXCustomTCPClient::OnConnectTimer);
    connect(&mRetryTimer, &QTimer::timeout, this, &TXCustomTCPClient::OnRetryTimer);
    connect(&mSendTimer, &QTimer::timeout, this, &TXCustomTCPClient::OnSendTimer);
}

TXCustomTCPClient::~TXCustomTCPClient() {
    // The flags are cleared and the signals cut before abort, so aborting cannot run the
    // disconnect handlers on a half-destroyed object.
    mConnected = mConnecting = false;
    mSocket.disconnect(this);
    mSocket.abort();
}

void TXCustomTCPClient::Activate(int retryIntervalMs) {
    Guarded("C.Activate", true, [&] {
        // From inside our own error or disconnect events the flags still describe the failing attempt:
        // the new one starts after the event has returned.
        if (mEventDepth > 0) {
            // The interval is stored at once, so a retry already scheduled uses the new value.
            mRetryInterval = retryIntervalMs;
            TXMainExec::Instance().Post(
                0, [this, retryIntervalMs] { Activate(retryIntervalMs); }, this);
            return;
        }
        if (mConnected || mConnecting)
            return;
        mRetryInterval = retryIntervalMs;
        // A socket that is still closing cannot connect yet, so the call is posted again until it
        // reaches UnconnectedState.
        if (mSocket.state() != QAbstractSocket::UnconnectedState) {
            TXMainExec::Instance().Post(
                0, [this, retryIntervalMs] { Activate(retryIntervalMs); }, this);
            return;
        }
        StartAttempt();
    });
}

void TXCustomTCPClient::StartAttempt() {
    // Handshake state and bytes left from an earlier attempt are dropped.
    mSocks.reset();
    mSocksIn.clear();
    QString host = QString::fromStdString(IP);
    quint16 port = quint16(Port);
    // In SOCKS mode the socket connects to the proxy, and IP:Port travel inside the handshake.
    if (ConnectMode != cmDirect) {
        mSocks =
            std::make_unique<TXSocksHandshake>(ConnectMode, IP, uint16_t(Port), SocksUser, SocksPassword);
        host = QString::fromStdString(SocksIP);
        port = quint16(SocksPort);
    }
    mConnecting = true;
    mRetryTimer.stop();
    // The timer runs until SessionConnected, so it covers the SOCKS handshake as well as the TCP
    // connect.
    mConnectTimer.start(ConnectTimeoutMs);
    mSocket.connectToHost(host, port);
}

void TXCustomTCPClient::Deactivate() {
    Guarded("C.Deactivate", true, [&] {
        mRetryTimer.stop();
        if (mConnected) {
            // What a packet's handler sent just before ending the connection still leaves.
            std::lock_guard lock(mSendLock);
            // Written without a flush, and before the flags are cleared.
            WriteQueued(false);
        }
        if (mConnected || mConnecting) {
            mConnectTimer.stop();
            mConnected = mConnecting = false;
        }
        if (mLookupId >= 0) {
            QHostInfo::abortHostLookup(mLookupId);
            mLookupId = -1;
        }
        mSocks.reset();
        if (mSocket.state() != QAbstractSocket::UnconnectedState)
            mSocket.abort();
        // Deactivate changes the generation even when nothing was open.
        ++mGeneration;
    });
}

void TXCustomTCPClient::ScheduleRetry() {
    // With a zero or negative interval a failed attempt is final.
    if (mRetryInterval > 0)
        mRetryTimer.start(mRetryInterval);
}

void TXCustomTCPClient::SessionConnected(std::string error) {
    if (!mConnecting)
        return;
    mRetryTimer.stop();
    mConnectTimer.stop();
    if (!error.empty()) {
        mSocks.reset();
        // The handler runs while mConnecting is still true, and its mEventDepth makes a nested
        // Activate post itself instead of seeing a live attempt.
        DoConnectError(error);
        mConnecting = false;
        ScheduleRetry();
        // When the TCP link is up but the handshake failed, the socket is aborted so the next
        // attempt finds it unconnected.
        if (!mConnected && mSocket.state() != QAbstractSocket::UnconnectedState)
            mSocket.abort();
        return;
    }
    mSocks.reset();
    mConnected = true;
    ++mGeneration;
    {
        std::lock_guard lock(mSendLock);
        // Bytes queued for an earlier connection never reach the new one.
        mSendQueue.Clear();
    }
    mReceiveQueue.Clear();
    // DoConnect runs before mConnecting is cleared, so inside OnConnect both Connected() and
    // Connecting() are true.
    DoConnect();
    mConnecting = false;
}

void TXCustomTCPClient::SessionClosed() {
    if (mConnected || mConnecting) {
        mConnectTimer.stop();
        // Only a session that had connected reports a disconnect; an attempt that fails here is
        // closed silently.
        if (mConnected)
            DoDisconnect();
        mConnected = mConnecting = false;
    }
    ++mGeneration;
    std::lock_guard lock(mSendLock);
    mSendQueue.Clear();
}

void TXCustomTCPClient::OnSocketConnected() {
    Guarded("C.SocketClientOnSessionConnected", false, [&] {
        if (!mConnecting)
            return;
        // Packets are whole frames written at once: no reason to hold them back for coalescing.
        mSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!mSocks) {
            SessionConnected({});
            return;
        }
        // Some handshakes need the target as an address: the IP is resolved here and its first
        // IPv4 address is used; with none, the attempt fails as host not found.
        if (mSocks->NeedsResolvedAddress()) {
            mLookupId =
                QHostInfo::lookupHost(QString::fromStdString(IP), this, [this](const QHostInfo& info) {
                    mLookupId = -1;
                    // The attempt may have ended while the lookup ran.
                    if (!mSocks || !mConnecting)
                        return;
                    for (const QHostAddress& a : info.addresses()) {
                        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                            mSocks->SetResolvedAddress(a.toString().toStdString());
                            StartSocks();
                            return;
                        }
                    }
                    SessionConnected(std::to_string(SocketErrorCode(QAbstractSocket::HostNotFoundError)));
                });
            return;
        }
        StartSocks();
    });
}

void TXCustomTCPClient::StartSocks() {
    const std::string hello = mSocks->Begin();
    if (mSocks->Failed()) {
        SessionConnected(mSocks->Error());
        return;
    }
    mSocket.write(hello.data(), qint64(hello.size()));
    mSocket.flush();
    // Bytes that arrived before the greeting was written are fed now.
    if (mSocket.bytesAvailable() > 0)
        FeedSocks();
}

void TXCustomTCPClient::FeedSocks() {
    const QByteArray bytes = mSocket.readAll();
    mSocksIn.append(bytes.constData(), size_t(bytes.size()));
    std::string out;
    const auto step = mSocks->Feed(mSocksIn, out);
    if (step == TXSocksHandshake::TStep::Failed) {
        SessionConnected(mSocks->Error());
        return;
    }
    if (!out.empty()) {
        mSocket.write(out.data(), qint64(out.size()));
        mSocket.flush();
    }
    if (step == TXSocksHandshake::TStep::Done) {
        // The bytes are moved out and then cleared, because a moved-from string has unspecified
        // contents.
        const std::string early = std::move(mSocksIn);
        mSocksIn.clear();
        SessionConnected({});
        // What the server sent right behind the proxy's reply belongs to the packet stream.
        if (mConnected && !early.empty()) {
            mReceiveQueue.Write(early.data(), int32_t(early.size()));
            DoDataAvailable();
        }
    }
}

void TXCustomTCPClient::OnSocketError(QAbstractSocket::SocketError error) {
    Guarded("C.SocketClientOnDataAvailable", false, [&] {
        if (mConnecting && !mConnected) {
            SessionConnected(std::to_string(SocketErrorCode(error)));
            return;
        }
        // A peer that closes is reported by the disconnect notification that follows.
        if (mConnected && error != QAbstractSocket::RemoteHostClosedError) {
            DoError(std::to_string(SocketErrorCode(error)));
            CloseSocket();
        }
    });
}

void TXCustomTCPClient::OnSocketDisconnected() {
    Guarded("C.SocketClientOnSessionClosed", false, [&] {
        // A proxy that hangs up during the handshake is a failed attempt, not a silent one.
        if (mConnecting && !mConnected) {
            SessionConnected(std::to_string(SocketErrorCode(QAbstractSocket::RemoteHostClosedError)));
            return;
        }
        SessionClosed();
    });
}

void TXCustomTCPClient::OnSocketReadyRead() {
    Guarded("C.SocketClientOnDataAvailable", false, [&] {
        if (mConnected) {
            // What the handlers of these packets send goes out together once they are done (or with
            // the pump, should one of them wait in an event loop of its own).
            {
                // mReceiving holds QueueAppended back, so replies sent by the handlers are batched
                // into one write here.
                TDepthScope receiving(mReceiving);
                DoDataAvailable();
            }
            std::lock_guard lock(mSendLock);
            if (mConnected && !mSendQueue.Empty()) {
                WriteQueued(true);
                if (mSendQueue.Empty())
                    mSendTimer.stop();
            }
        } else if (mConnecting && mSocks) {
            FeedSocks();
        } else {
            // Bytes arriving with no session and no handshake are thrown away.
            mSocket.readAll();
        }
    });
}

void TXCustomTCPClient::OnConnectTimer() {
    Guarded("C.TimerActivateIntervalOnTimer", false, [&] {
        mConnectTimer.stop();
        if (!mConnecting)
            return;
        // The handler runs first, then Deactivate aborts the socket and stops the retry timer. The
        // retry is scheduled only after that, or Deactivate would cancel it.
        DoConnectError("TimeOut");
        mConnecting = false;
        Deactivate();
        ScheduleRetry();
    });
}

void TXCustomTCPClient::OnRetryTimer() {
    Guarded("C.TimerActivateIntervalOnTimer", false, [&] {
        mRetryTimer.stop();
        Activate(mRetryInterval);
    });
}

void TXCustomTCPClient::OnSendTimer() {
    Guarded("C.TimerTrySendOnTimer", false, [&] {
        std::lock_guard lock(mSendLock);
        // When the connection is gone, bytes still queued are dropped instead of waiting for the
        // next one.
        if (mConnected)
            WriteQueued(false);
        else
            mSendQueue.Clear();
        if (mSendQueue.Empty())
            mSendTimer.stop();
    });
}

void TXCustomTCPClient::WriteQueued(bool flush) {
#if defined(Q_OS_UNIX)
    // Straight to the kernel while Qt holds nothing back: a buffered QTcpSocket write switches the
    // write notifier on and off again, two event-loop wake-ups for every packet. What the kernel
    // does not take goes through the socket below, which then keeps the order.
    const qintptr fd = mSocket.socketDescriptor();
    // Runs only while Qt holds nothing unsent; otherwise the kernel would get new bytes ahead of
    // older ones. For example, with 100 bytes still in QTcpSocket, every byte goes through the Qt
    // path below.
    while (fd != -1 && !mSendQueue.Empty() && mSocket.bytesToWrite() == 0) {
        const ssize_t n = ::send(int(fd), mSendQueue.Peek(), size_t(mSendQueue.ContiguousReadable()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break; // full, or an error the socket reports on its own write below
        mSendQueue.Consume(int32_t(n));
    }
#endif
    while (!mSendQueue.Empty()) {
        // The socket never holds more than 4 MiB unsent. With 3 MiB waiting, at most 1 MiB is
        // added.
        const qint64 room = kSocketWriteLimit - mSocket.bytesToWrite();
        if (room <= 0)
            break;
        // Only the contiguous part of the queue is taken in each pass, and the loop goes on for
        // the rest.
        const qint64 n = std::min<qint64>(mSendQueue.ContiguousReadable(), room);
        const qint64 written = mSocket.write(mSendQueue.Peek(), n);
        if (written <= 0)
            break;
        mSendQueue.Consume(int32_t(written));
        // A short write means the socket took all it would, so the remaining bytes wait for the
        // pump.
        if (written < n)
            break;
    }
    if (flush)
        mSocket.flush();
}

void TXCustomTCPClient::QueueAppended(bool wasEmpty) {
    // An immediate write happens only on the first frame in an empty queue outside packet
    // handling; anything else waits for a batch or the timer.
    if (wasEmpty && mConnected && mReceiving == 0)
        WriteQueued(true);
    if (!mSendQueue.Empty() && !mSendTimer.isActive())
        mSendTimer.start();
}

void TXCustomTCPClient::CloseSocket() {
    if (mSocket.state() != QAbstractSocket::UnconnectedState)
        mSocket.abort();
}

void TXCustomTCPClient::DoConnect() {
    if (OnConnect)
        OnConnect();
}

void TXCustomTCPClient::DoConnectError(const std::string& msg) {
    TDepthScope scope(mEventDepth);
    if (OnConnectError)
        OnConnectError(msg);
}

void TXCustomTCPClient::DoDisconnect() {
    TDepthScope scope(mEventDepth);
    if (OnDisconnect)
        OnDisconnect();
}

void TXCustomTCPClient::DoError(const std::string& msg) {
    TDepthScope scope(mEventDepth);
    if (OnError)
        OnError(msg);
}

// The base class does nothing with received data.
void TXCustomTCPClient::DoDataAvailable() {}
