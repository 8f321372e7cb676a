// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/ask_ahead.h"
#include "server/transport.h"

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dataset/server_worker.h"
#include "platform/rtl/exception.h"
#include "server/app_server.h"

#include <algorithm>

namespace orvane {

namespace {
const QString kReading = QStringLiteral("Leyendo datos del servidor…");
}

SAskAhead::SAskAhead(SClientDataSet& dataSet, int steps, ParamsOf paramsOf)
    : m_provider(dataSet.providerName())
    , m_commandText(dataSet.commandText())
    , m_steps(steps)
    , m_paramsOf(std::move(paramsOf))
{
    SDCOMConnection* connection = dataSet.remoteServer();
    // One walk at a time asks ahead on a connection.
    if (!connection || !connection->connected() || connection->m_askAhead)
        return;
    m_window = connection->aheadWindow();
    if (m_window <= 0)
        return;
    m_connection = connection;
    m_connection->m_askAhead = this;
    m_depth = m_window;
}

SAskAhead::~SAskAhead()
{
    try {
        dropAll();
    } catch (...) {
        // What was sent is the server's to forget; the walk is over either way.
    }
    if (m_connection)
        m_connection->m_askAhead = nullptr;
}

void SAskAhead::forgetServer()
{
    m_sent.clear();
    m_window = 0;
}

void SAskAhead::dropAll()
{
    // Also with nothing in flight: the server may hold a read open for the walk.
    if (m_window > 0) {
        server::Transport& server = m_connection->appServer();
        m_connection->call(kReading, [&] { server.dropAhead(); });
    }
    m_sent.clear();
}

void SAskAhead::giveUp()
{
    // The server's queue is emptied before anything that can fail.
    try {
        dropAll();
    } catch (...) {
    }
    m_sent.clear();
    m_window = 0;
}

void SAskAhead::reach(int step)
{
    m_current = step;
    if (m_window <= 0)
        return;
    server::Transport& server = m_connection->appServer();
    try {
        int skip = 0;
        while (!m_sent.empty() && m_sent.front().step < step) {
            m_sent.pop_front();
            ++skip;
        }
        m_next = std::max(m_next, step);
        // The parameters are gathered here, on the form's thread; only the sending
        // goes to the server's. Each call there is a crossing between threads, so the
        // window is filled again once half of it is taken, not at every step.
        std::vector<std::pair<int, QVariantList>> more;
        const bool refill = int(m_sent.size()) <= m_depth / 2;
        while (refill && int(m_sent.size() + more.size()) < m_depth && m_next < m_steps) {
            const int at = m_next++;
            std::optional<QVariantList> params = m_paramsOf(at);
            if (params)
                more.emplace_back(at, std::move(*params));
        }
        if (skip == 0 && more.empty())
            return;
        std::size_t sent = 0;
        try {
            m_connection->call(kReading, [&] {
                for (int i = 0; i < skip; ++i)
                    server.skipAhead();
                for (const auto& [at, params] : more) {
                    server.sendAhead(m_provider, m_commandText, params);
                    ++sent;
                }
                if (!more.empty())
                    server.flushAhead();
            });
        } catch (...) {
            for (std::size_t i = 0; i < sent; ++i)
                m_sent.push_back({more[i].first, std::move(more[i].second)});
            throw;
        }
        for (auto& [at, params] : more)
            m_sent.push_back({at, std::move(params)});
    } catch (const EConnectionLost&) {
        giveUp();
        throw;
    } catch (const EDatabaseError&) {
        // Each step asks for itself from here on, and is told what went wrong.
        giveUp();
    }
}

void SAskAhead::pause()
{
    if (m_window <= 0)
        return;
    try {
        dropAll();
    } catch (const EDatabaseError&) {
        giveUp();
        return;
    }
    m_depth = 1;
    m_next = m_current + 1;
}

std::optional<server::DataPacket> SAskAhead::answerFor(const QString& provider, const QString& commandText,
                                                      const QVariantList& params)
{
    if (m_window <= 0 || m_sent.empty() || m_sent.front().step != m_current || provider != m_provider
        || commandText != m_commandText)
        return std::nullopt;
    server::Transport& server = m_connection->appServer();
    if (m_sent.front().params != params) {
        m_sent.pop_front();
        try {
            m_connection->call(kReading, [&] { server.skipAhead(); });
        } catch (const EConnectionLost&) {
            giveUp();
            throw;
        } catch (const EDatabaseError&) {
            giveUp();
        }
        return std::nullopt;
    }
    m_sent.pop_front();
    m_depth = std::min(m_window, m_depth + 1);
    server::DataPacket answer;
    m_connection->call(kReading, [&] { answer = server.takeAhead(); });
    return answer;
}

} // namespace orvane
