// SPDX-License-Identifier: Apache-2.0
#include "bench/delay_relay.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace orvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Turns off Nagle's algorithm, which could hold small packets back and add waiting of its own to
// the delay being simulated.
void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Loops because send may take just part of the data. MSG_NOSIGNAL makes a closed peer a false
// return here instead of a SIGPIPE that would end the process.
bool writeAll(int fd, const char* data, std::size_t size)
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

// One direction: what is read is queued with the moment it is due at the other end,
// and the sender writes it then.
struct Direction {
    int from = -1;
    int to = -1;
    std::chrono::microseconds delay{};
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::pair<Clock::time_point, std::string>> chunks;
    bool ended = false;
    std::thread reader;
    std::thread sender;

    void start()
    {
        reader = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                // Taken after recv returns, so a reader waiting for data does not keep the sender
                // from the queue.
                std::lock_guard lock(mutex);
                if (n <= 0) {
                    ended = true;
                    queued.notify_all();
                    return;
                }
                // Each chunk gets its due time on arrival, so delays overlap: with a delay of 5
                // ms, chunks read at 0 and 1 ms leave at 5 and 6 ms, not at 5 and 10.
                chunks.emplace_back(Clock::now() + delay, std::string(buffer, std::size_t(n)));
                queued.notify_all();
            }
        });
        sender = std::thread([this] {
            for (;;) {
                std::unique_lock lock(mutex);
                queued.wait(lock, [&] { return ended || !chunks.empty(); });
                // An empty queue after the wait means the reader has ended; chunks still queued at
                // that point are written out first.
                if (chunks.empty()) {
                    ::shutdown(to, SHUT_WR); // nothing more will come this way
                    return;
                }
                auto [due, bytes] = std::move(chunks.front());
                chunks.pop_front();
                // Released before the sleep, or the reader could not stamp later chunks while this
                // one waits and their delays would add up.
                lock.unlock();
                std::this_thread::sleep_until(due);
                // When the far end is gone, shutting down the reading side makes the reader's recv
                // return, so that thread ends too.
                if (!writeAll(to, bytes.data(), bytes.size())) {
                    ::shutdown(from, SHUT_RD);
                    return;
                }
            }
        });
    }
    void join()
    {
        if (reader.joinable())
            reader.join();
        if (sender.joinable())
            sender.join();
    }
};

} // namespace

struct DelayRelay::Link {
    int client = -1;
    int server = -1;
    Direction up;
    Direction down;
    // The shutdowns wake threads blocked in recv or send so that the joins can finish. The
    // descriptors are closed last, because a number freed earlier could be reused while a thread
    // still holds it.
    ~Link()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        up.join();
        down.join();
        ::close(client);
        ::close(server);
    }
};

DelayRelay::DelayRelay(const QString& host, int port, std::chrono::microseconds roundTrip)
    : m_host(host)
    , m_upstreamPort(port)
    , m_oneWay(roundTrip / 2)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one and getsockname reports it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 128) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the relay cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

DelayRelay::~DelayRelay()
{
    // Set before the shutdown that wakes accept, so that the loop sees it and returns.
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    // Once the acceptor has ended no link can be added, and clearing the list then joins the
    // threads of those there are.
    m_acceptor.join();
    ::close(m_listen);
    std::lock_guard lock(m_mutex);
    m_links.clear();
}

void DelayRelay::acceptLoop()
{
    for (;;) {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0 || m_stopping) {
            if (client >= 0)
                ::close(client);
            return;
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int server = -1;
        if (getaddrinfo(m_host.toUtf8().constData(), std::to_string(m_upstreamPort).c_str(), &hints, &found) == 0) {
            // Tries the addresses the name resolves to in turn until one connects; if none does,
            // the client is closed and the loop goes on accepting.
            for (addrinfo* a = found; a && server < 0; a = a->ai_next) {
                server = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
                if (server >= 0 && ::connect(server, a->ai_addr, a->ai_addrlen) != 0) {
                    ::close(server);
                    server = -1;
                }
            }
            freeaddrinfo(found);
        }
        if (server < 0) {
            ::close(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        // On the heap because the threads keep pointers to its two directions; moving the
        // unique_ptr into the list leaves the link where it is.
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        link->up.from = client;
        link->up.to = server;
        link->down.from = server;
        link->down.to = client;
        // A round trip of 1000 microseconds becomes 500 in each direction.
        link->up.delay = link->down.delay = m_oneWay;
        link->up.start();
        link->down.start();
        std::lock_guard lock(m_mutex);
        m_links.push_back(std::move(link));
    }
}

} // namespace orvane::bench
