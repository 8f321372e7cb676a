#include "tests/support/pg_relay.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane::test {

struct PgRelay::Connection {
    int client = -1;
    int server = -1;
    std::atomic<bool> swallowReplies{false}; // the answer to COMMIT is dropped
    std::atomic<bool> held{false};
    std::thread up;
    std::thread down;

    // Ends both directions; the threads see their reads fail.
    void close()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
};

namespace {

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
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

} // namespace

PgRelay::PgRelay(const QString& host, int port)
    : m_host(host)
    , m_upstreamPort(port)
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

PgRelay::~PgRelay()
{
    ::shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listen);
    std::lock_guard lock(m_mutex);
    for (auto& c : m_connections) {
        c->close();
        c->up.join();
        c->down.join();
        ::close(c->client);
        ::close(c->server);
    }
}

void PgRelay::arm(Fault fault, bool thenRefuse)
{
    m_fired = false;
    m_refuseAfter = thenRefuse;
    m_fault = fault;
}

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
        if (m_refusing) {
            ::close(client);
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
        std::lock_guard lock(m_mutex);
        ref.up = std::thread([this, &ref] { pump(ref, true); });
        ref.down = std::thread([this, &ref] { pump(ref, false); });
        m_connections.push_back(std::move(c));
    }
}

void PgRelay::pump(Connection& c, bool fromClient)
{
    const int from = fromClient ? c.client : c.server;
    const int to = fromClient ? c.server : c.client;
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
            const std::size_t size = (typed ? 1 : 0) + bigEndian(buffer.data() + at + (typed ? 1 : 0));
            if (buffer.size() - at < size)
                break;
            const char type = typed ? buffer[at] : '\0';
            const bool pass = !typed || inspect(c, fromClient, type, buffer.data() + at + header, size - header);
            if (pass)
                out.append(buffer, at, size);
            at += size;
            typed = true;
            if (c.held && fromClient)
                return; // the client's side is gone; the server's is kept as it is
            if (!pass && !c.swallowReplies && !c.held)
                open = false;
        }
        if (!out.empty() && !sendAll(to, out.data(), out.size()))
            open = false;
        buffer.erase(0, at);
        if (!open)
            break;
    }
    if (!c.held)
        c.close();
}

bool PgRelay::inspect(Connection& c, bool fromClient, char type, const char* body, std::size_t size)
{
    if (!fromClient) {
        if (!c.swallowReplies)
            return true;
        if (type == 'Z') // ready for the next query: the commit is over on the server
            c.close();
        return false;
    }
    const Fault fault = m_fault;
    const bool commit = type == 'Q' && size >= 6 && std::strncmp(body, "COMMIT", 6) == 0;
    const bool hit = (commit && (fault == Fault::DropCommit || fault == Fault::DropCommitReply || fault == Fault::HoldCommit))
        || (type == 'B' && fault == Fault::CloseAtFirstBind) || (type == 'd' && fault == Fault::CloseAtCopyData);
    if (!hit) {
        if (type == 'B')
            ++m_binds;
        return true;
    }
    m_fault = Fault::None;
    if (m_refuseAfter)
        m_refusing = true;
    m_fired = true;
    switch (fault) {
    case Fault::DropCommitReply:
        c.swallowReplies = true;
        return true;
    case Fault::HoldCommit:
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

} // namespace orvane::test
