// SPDX-License-Identifier: Apache-2.0
#include "tests/support/pg_relay.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

namespace orvane::test {

// One direction of a delayed connection: what its pump read, each piece with the time
// it is due at the other end, and the thread that sends it then.
struct PgRelay::Link {
    using Clock = std::chrono::steady_clock;
    // Guards the queue and the ended flag, which the pump writes and the sender reads.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<Clock::time_point, std::string>> queue;
    bool ended = false;
    std::thread sender;

    // Each piece is due one fixed delay after it was read, so the due times follow the order of
    // the queue and the sender need look only at its front.
    void push(Clock::time_point due, std::string bytes)
    {
        std::lock_guard lock(mutex);
        queue.emplace_back(due, std::move(bytes));
        ready.notify_one();
    }
    // Nothing more will come; what is queued is still delivered.
    void end()
    {
        std::lock_guard lock(mutex);
        ended = true;
        ready.notify_one();
    }
    void deliver(int to, const std::atomic<bool>& held, const std::function<void()>& close);
};

// One client's socket, the matching server socket and the threads between them: up reads the
// client, down reads the server. The flags are atomic because one direction sets them and the
// other obeys. close() only shuts the sockets down; their numbers are freed in the relay's
// destructor after the threads are joined, so none is reused under a running thread.
struct PgRelay::Connection {
    int client = -1;
    int server = -1;
    std::atomic<bool> swallowReplies{false}; // the answer to COMMIT is dropped
    std::atomic<bool> held{false};
    std::atomic<bool> silenced{false}; // nothing of the server's reaches the client
    std::thread up;
    std::thread down;
    std::unique_ptr<Link> toServer; // with a delay only
    std::unique_ptr<Link> toClient;

    // Ends both directions; the threads see their reads fail.
    void close()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
};

namespace {

// A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
// peer into an error instead of a signal that would end the test program.
bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

std::uint32_t bigEndian(const char* p)
{
    std::uint32_t v;
    // The bytes can start at any place in the buffer, so they are copied rather than read through
    // an integer pointer.
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

} // namespace

// Sends what is queued as each piece falls due; once the pump has ended and all is
// sent, or a send fails, the connection is closed as the pump alone would close it.
void PgRelay::Link::deliver(int to, const std::atomic<bool>& held, const std::function<void()>& close)
{
    // The default slack of 50 µs would add a tenth to a half millisecond.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    for (;;) {
        std::unique_lock lock(mutex);
        // An ended link still hands out what it holds: the loop leaves only when the queue is
        // empty.
        ready.wait(lock, [&] { return !queue.empty() || ended; });
        if (queue.empty())
            break;
        auto [due, bytes] = std::move(queue.front());
        queue.pop_front();
        // Released before the sleep, so that the pump can queue further pieces while this one
        // waits.
        lock.unlock();
        std::this_thread::sleep_until(due);
        if (!sendAll(to, bytes.data(), bytes.size()))
            break;
    }
    // A held connection must keep its server socket open until releaseHeld() or the destructor
    // shuts it.
    if (!held)
        close();
}

// The round trip is split evenly, so 3 ms gives 1500 µs each way. The address leaves the port at
// zero, so the system picks a free one, which getsockname reads back; the accepting thread starts
// last, once the port is known.
PgRelay::PgRelay(const QString& host, int port, std::chrono::microseconds roundTrip)
    : m_host(host),
      m_upstreamPort(port),
      m_oneWay(roundTrip / 2)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("relay: cannot listen: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// The acceptor is stopped first so that no connection is added while the list is taken down. Then
// each connection is shut, which ends its pumps, and the pumps end the links that their senders
// wait on.
PgRelay::~PgRelay()
{
    ::shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listen);
    std::lock_guard lock(m_mutex);
    for (int socket : m_stalled)
        ::close(socket);
    for (auto& c : m_connections) {
        c->close();
        c->up.join();
        c->down.join();
        for (Link* link : {c->toServer.get(), c->toClient.get()})
            if (link)
                link->sender.join();
        ::close(c->client);
        ::close(c->server);
    }
}

void PgRelay::arm(Fault fault, bool thenRefuse)
{
    m_fired = false;
    m_refuseAfter = thenRefuse;
    // Set last: inspect() acts as soon as it sees a fault, and resetting m_fired after that could
    // wipe out its report.
    m_fault = fault;
}

// While on, new clients are accepted and then left without an answer. Turning it off closes those
// waiting instead of connecting them.
void PgRelay::setStalling(bool on)
{
    m_stalling = on;
    if (on)
        return;
    std::lock_guard lock(m_mutex);
    for (int socket : m_stalled)
        ::close(socket);
    m_stalled.clear();
}

// The server now sees its client gone and rolls back the transaction, whose COMMIT was never
// passed on.
void PgRelay::releaseHeld()
{
    std::lock_guard lock(m_mutex);
    for (auto& c : m_connections)
        if (c->held)
            ::shutdown(c->server, SHUT_RDWR);
}

void PgRelay::acceptLoop()
{
    for (;;) {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return; // shut down
        // A refused client does connect for a moment and is then closed; this is tested before
        // stalling, so refusal wins when both are on.
        if (m_refusing) {
            ::close(client);
            continue;
        }
        if (m_stalling) {
            std::lock_guard lock(m_mutex);
            m_stalled.push_back(client);
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_upstreamPort));
        ::inet_pton(AF_INET, m_host.toLatin1().constData(), &address.sin_addr);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Connection>();
        c->client = client;
        c->server = server;
        Connection& ref = *c;
        if (m_oneWay.count() > 0) {
            // Made before the pumps start, because a pump looks up its link once, on entry.
            ref.toServer = std::make_unique<Link>();
            ref.toClient = std::make_unique<Link>();
            const auto close = [&ref] { ref.close(); };
            ref.toServer->sender = std::thread([&ref, close] { ref.toServer->deliver(ref.server, ref.held, close); });
            ref.toClient->sender = std::thread([&ref, close] { ref.toClient->deliver(ref.client, ref.held, close); });
        }
        // Held until the connection is in the list, so that whoever walks the list finds both
        // pumps started. Moving the pointer leaves the object in place, and the threads' reference
        // stays good.
        std::lock_guard lock(m_mutex);
        ref.up = std::thread([this, &ref] { pump(ref, true); });
        ref.down = std::thread([this, &ref] { pump(ref, false); });
        m_connections.push_back(std::move(c));
    }
}

// Cuts one direction of the stream into protocol messages, asks inspect() about each and sends on
// those that pass. A message that arrives in parts waits in the buffer until it is whole.
void PgRelay::pump(Connection& c, bool fromClient)
{
    const int from = fromClient ? c.client : c.server;
    const int to = fromClient ? c.server : c.client;
    Link* const link = fromClient ? c.toServer.get() : c.toClient.get();
    const auto forward = [&](std::string bytes) {
        if (!link)
            return sendAll(to, bytes.data(), bytes.size());
        link->push(Link::Clock::now() + m_oneWay, std::move(bytes));
        return true;
    };
    // The client's first message (the startup packet) has no type byte.
    bool typed = !fromClient;
    std::string buffer;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(from, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        buffer.append(chunk, std::size_t(n));
        std::size_t at = 0;
        bool open = true;
        // What passes goes on in one write: a message a write costs a delayed ACK each.
        std::string out;
        while (open) {
            const std::size_t header = typed ? 5 : 4;
            if (buffer.size() - at < header)
                break;
            // The length counts its own four bytes but not the type byte: a query "COMMIT" with
            // its ending zero has length 11 and takes 12 bytes here.
            const std::size_t size = (typed ? 1 : 0) + bigEndian(buffer.data() + at + (typed ? 1 : 0));
            if (buffer.size() - at < size)
                break;
            const char type = typed ? buffer[at] : '\0';
            const bool pass = !typed || inspect(c, fromClient, type, buffer.data() + at + header, size - header);
            if (pass)
                out.append(buffer, at, size);
            at += size;
            typed = true;
            if (c.held && fromClient) {
                if (link)
                    link->end();
                return; // the client's side is gone; the server's is kept as it is
            }
            // A message held back with none of these flags set means that the connection was
            // closed. When replies are swallowed or silenced, reading goes on.
            if (!pass && !c.swallowReplies && !c.held && !c.silenced)
                open = false;
        }
        if (!out.empty() && !forward(std::move(out)))
            open = false;
        buffer.erase(0, at);
        if (!open)
            break;
    }
    if (link)
        link->end(); // its sender closes once what is queued has arrived
    else if (!c.held)
        c.close();
}

// Tells whether a message goes on. From the server it only drops what an earlier fault asked for;
// from the client it looks for the message at which the armed fault fires.
bool PgRelay::inspect(Connection& c, bool fromClient, char type, const char* body, std::size_t size)
{
    if (!fromClient) {
        if (c.silenced)
            return false;
        if (!c.swallowReplies)
            return true;
        if (type == 'Z') // ready for the next query: the commit is over on the server
            c.close();
        return false;
    }
    const Fault fault = m_fault;
    // Only a simple query counts, and by its beginning, so "COMMIT;" matches too. The size is
    // tested first to keep the comparison inside the message.
    const bool commit = type == 'Q' && size >= 6 && std::strncmp(body, "COMMIT", 6) == 0;
    const bool hit = (commit
                      && (fault == Fault::DropCommit || fault == Fault::DropCommitReply || fault == Fault::HoldCommit
                          || fault == Fault::SilenceCommit))
        || (type == 'B' && fault == Fault::CloseAtFirstBind) || (type == 'd' && fault == Fault::CloseAtCopyData);
    if (!hit) {
        // Counts the binds that pass; one that sets off a fault is not among them.
        if (type == 'B')
            ++m_binds;
        return true;
    }
    // A fault fires once: the next COMMIT passes unless arm() is called again.
    m_fault = Fault::None;
    // Comes before m_fired, so that a test that waits for the fault finds new connections already
    // refused.
    if (m_refuseAfter)
        m_refusing = true;
    m_fired = true;
    switch (fault) {
    case Fault::DropCommitReply:
        // Set before the COMMIT is forwarded, so the other pump is already dropping when the reply
        // comes.
        c.swallowReplies = true;
        return true;
    case Fault::SilenceCommit:
        c.silenced = true;
        return true;
    case Fault::HoldCommit:
        // Set before the client's socket is shut, so that the threads this wakes find the flag and
        // leave the server's side open.
        c.held = true;
        ::shutdown(c.client, SHUT_RDWR);
        return false;
    default:
        c.close();
        return false;
    }
}

QString testServerHost()
{
    // Takes the host out of the connection text in the environment, "host=db port=5433" giving
    // "db"; without one, the local machine is used.
    const QRegularExpression host(QStringLiteral("host=(\\S+)"));
    const QRegularExpressionMatch m = host.match(QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG")));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("127.0.0.1");
}

int testServerPort()
{
    const QRegularExpression port(QStringLiteral("port=(\\d+)"));
    const QRegularExpressionMatch m = port.match(QString::fromLocal8Bit(qgetenv("ORVANE_TEST_PG")));
    return m.hasMatch() ? m.captured(1).toInt() : 5432;
}

QString aliasThrough(const PgRelay& relay, const QString& alias)
{
    // Encryption is turned off because the relay has to read the messages: the first one must be
    // the startup packet, and a COMMIT inside an encrypted stream could not be recognised.
    return alias + QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable gssencmode=disable").arg(relay.port());
}

} // namespace orvane::test
