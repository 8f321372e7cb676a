// SPDX-License-Identifier: Apache-2.0
#pragma once

// A TCP relay on 127.0.0.1 that holds back every byte by half a round trip each way,
// without waiting for what was sent before it: a network of that latency and ample
// bandwidth between a client and a server of any protocol (gRPC, here), on this
// machine alone. Each connection runs on four threads of its own.

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::bench {

class DelayRelay {
public:
    // Relays to host:port; listens on a free port of 127.0.0.1 at once. Raises
    // std::runtime_error when it cannot.
    DelayRelay(const QString& host, int port, std::chrono::microseconds roundTrip);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return m_port; }

private:
    struct Link;
    void acceptLoop();

    QString m_host;
    int m_upstreamPort;
    std::chrono::microseconds m_oneWay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Link>> m_links;
    std::thread m_acceptor;
};

} // namespace orvane::bench
