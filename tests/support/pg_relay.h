// SPDX-License-Identifier: Apache-2.0
#pragma once

// A TCP relay on 127.0.0.1 in front of a PostgreSQL server. It reads the protocol's
// messages as they pass, so that it can break a connection at a chosen point, as a
// faulty network or proxy would, or hold them back as a slower network would.
// Clients must connect with sslmode=disable (the relay reads the messages in the
// clear). Each connection runs on two threads of its own (four with a delay); the
// calls below may come from any thread.

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::test {

class PgRelay {
public:
    enum class Fault {
        None,
        DropCommit, // COMMIT never reaches the server; the connection is closed
        DropCommitReply, // the server commits; its answer is dropped and the connection closed
        HoldCommit, // COMMIT never reaches the server; the client's side is closed, the
                    // server's held open (its transaction stays in progress) until releaseHeld()
        CloseAtFirstBind, // closed when the first statement of the rows is bound
        CloseAtCopyData, // closed when the first rows of a COPY arrive
        SilenceCommit, // the server commits; nothing it says comes back, and the connection
                       // stays open, as behind a hung firewall
    };

    // Relays to host:port; listens on a free port of 127.0.0.1 at once. With a
    // |roundTrip|, what passes each way arrives half of it later than it was sent,
    // without waiting for what was sent before it: a network of that latency and
    // ample bandwidth, so that a client sending ahead gains as it would there.
    PgRelay(const QString& host, int port, std::chrono::microseconds roundTrip = {});
    ~PgRelay();
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;

    int port() const { return m_port; }
    // The next connection that reaches the fault's point suffers it, once. With
    // thenRefuse, every connection after it is refused until setRefusing(false).
    void arm(Fault fault, bool thenRefuse = false);
    bool fired() const { return m_fired; }
    // While on, connections are accepted and closed at once: the server cannot be reached.
    void setRefusing(bool on) { m_refusing = on; }
    // While on, connections are accepted and never answered, as by a server that hangs;
    // turned off, those are closed.
    void setStalling(bool on);
    // Closes the server's side of the connections that HoldCommit kept open.
    void releaseHeld();
    // How many statements (Bind messages) clients have sent through, all connections.
    int bindsPassed() const { return m_binds; }

private:
    struct Connection;
    struct Link;
    void acceptLoop();
    void pump(Connection& c, bool fromClient);
    // True when the message is to be passed on.
    bool inspect(Connection& c, bool fromClient, char type, const char* body, std::size_t size);

    QString m_host;
    int m_upstreamPort;
    std::chrono::microseconds m_oneWay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<Fault> m_fault{Fault::None};
    std::atomic<bool> m_refuseAfter{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<bool> m_stalling{false};
    std::vector<int> m_stalled; // under m_mutex
    std::atomic<bool> m_fired{false};
    std::atomic<int> m_binds{0};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::thread m_acceptor;
};

// The host and port of ORVANE_TEST_PG, for a relay in front of the tests' cluster.
QString testServerHost();
int testServerPort();

// |alias|, a libpq connection string, sent to |relay| instead; in the clear, since the
// relay reads the messages.
QString aliasThrough(const PgRelay& relay, const QString& alias);

} // namespace orvane::test
