// SPDX-License-Identifier: Apache-2.0
#include "server/transport.h"

#include "server/session.h"

#include <QCoreApplication>

namespace orvane::server {

Transport::~Transport() = default;

// The base class refuses this and the next two calls. LocalTransport overrides them because it
// holds the server itself; a transport that does not override them throws.
void Transport::failNextApplyAfter(int)
{
    throw EDatabaseError(QString::fromUtf8("Faults are injected only into a server in this process"));
}

void Transport::setBeforeStatement(std::function<void(int)>)
{
    throw EDatabaseError(QString::fromUtf8("Faults are injected only into a server in this process"));
}

void Transport::loseNextCommitReply(bool)
{
    throw EDatabaseError(QString::fromUtf8("Faults are injected only into a server in this process"));
}

// Takes over the server, which also holds the session. It must not be null, as every call below
// uses it unchecked.
LocalTransport::LocalTransport(std::unique_ptr<AppServer> server)
    : m_server(std::move(server))
{
}

LocalTransport::~LocalTransport() = default;

// Asks the backend directly, so it depends on no session, and neither does databaseIdentity().
QString LocalTransport::engineName() const
{
    return m_server->backend().engineName();
}

LoginOutcome LocalTransport::login(const QString& user, const QString& password)
{
    // The rules of orvane-server hold here too: an accepted login starts the session
    // (its user and type; its company and grants once one is chosen) that every later
    // call runs in. A refused one ends the session there was.
    m_server->setSession(std::nullopt);
    // Runs with the old session already cleared, so if this throws, the former user is not left
    // logged in.
    const LoginOutcome outcome = m_server->login(user, password);
    // Company 0 stands for none chosen yet; selectCompany() sets it later.
    if (outcome == LoginOutcome::Accepted)
        m_server->setSession(loadSessionInfo(m_server->backend(), user, 0));
    return outcome;
}

void LocalTransport::selectCompany(int company)
{
    m_server->selectCompany(company); // nothing to do before a login
}

void LocalTransport::logout()
{
    m_server->setSession(std::nullopt);
}

// This and the calls below pass straight to the server in this process, so arguments and answers
// are not packed for a network.
DataPacket LocalTransport::getRecords(const QString& provider, const QString& commandText, const QVariantList& params,
                                      const QStringList& keep)
{
    return m_server->getRecords(provider, commandText, params, keep);
}

int LocalTransport::aheadWindow() const
{
    return m_server->aheadWindow();
}

// How many queries may be sent before their answers are taken is told by aheadWindow(). What
// sending does is up to the backend: SQLite only keeps the query and runs it in takeAhead().
void LocalTransport::sendAhead(const QString& provider, const QString& commandText, const QVariantList& params)
{
    m_server->sendAhead(provider, commandText, params);
}

DataPacket LocalTransport::takeAhead()
{
    return m_server->takeAhead();
}

void LocalTransport::skipAhead()
{
    m_server->skipAhead();
}

void LocalTransport::dropAhead()
{
    m_server->dropAhead();
}

SaveResult LocalTransport::applyUpdates(const std::vector<Delta>& deltas, const SaveOptions& options)
{
    return m_server->applyUpdates(deltas, options);
}

CommitOutcome LocalTransport::saveOutcome(const QString& token)
{
    return m_server->saveOutcome(token);
}

QString LocalTransport::databaseIdentity()
{
    return m_server->backend().databaseIdentity();
}

void LocalTransport::loseNextCommitReply(bool committed)
{
    m_server->loseNextCommitReply(committed);
}

void LocalTransport::failNextApplyAfter(int statements)
{
    m_server->failNextApplyAfter(statements);
}

// The hook arrives by value and is moved on, which spares a second copy of what it captured. It
// must keep valid whatever it refers to for as long as the server may call it.
void LocalTransport::setBeforeStatement(std::function<void(int)> hook)
{
    m_server->setBeforeStatement(std::move(hook));
}

} // namespace orvane::server
