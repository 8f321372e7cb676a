#pragma once

// How a client's connection reaches the application server: in this process (an
// AppServer over its own database connection) or across the network (orvane-server,
// server/remote/). The calls, and what they raise, are AppServer's; the connection
// and its datasets do not know which one they use.

#include "server/app_server.h"
#include "server/backend.h"
#include "server/data_packet.h"
#include "server/export.h"
#include "server/login.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvane::server {

class ORVANE_SERVER_EXPORT Transport {
public:
    virtual ~Transport();

    virtual QString engineName() const = 0;
    // The login; Accepted starts the session that every later call runs in.
    virtual LoginOutcome login(const QString& user, const QString& password) = 0;
    // The session's company from now on (the company the clerk works in).
    virtual void selectCompany(int company) = 0;
    // Ends the session; harmless without one.
    virtual void logout() = 0;

    virtual DataPacket getRecords(const QString& provider, const QString& commandText, const QVariantList& params,
                                  const QStringList& keep) = 0;
    virtual int aheadWindow() const = 0;
    virtual void sendAhead(const QString& provider, const QString& commandText, const QVariantList& params) = 0;
    virtual DataPacket takeAhead() = 0;
    // The queries sent ahead so far may leave now: a transport that carries several
    // in one exchange gathers them until this, or until the first of them is taken.
    virtual void flushAhead() {}
    virtual void skipAhead() = 0;
    virtual void dropAhead() = 0;

    // Raises ApplyError, DuplicateNovelties, ConnectionLost or CommitInDoubt as
    // AppServer::applyUpdates, and returns what it left out.
    virtual SaveResult applyUpdates(const std::vector<Delta>& deltas, const SaveOptions& options) = 0;
    // What became of the save sent with |token| (AppServer::saveOutcome).
    virtual CommitOutcome saveOutcome(const QString& token) = 0;
    // Backend::databaseIdentity of the database behind the server.
    virtual QString databaseIdentity() = 0;

    // Asks the call in progress, if any, to stop: it raises EDatabaseError, and a save
    // cut short so is rolled back unless it had already committed. From any thread;
    // a server in this process runs its calls to their end.
    virtual void cancel() {}

    // The database connection of a server in this process, for the caller's thread to
    // interrupt a call and watch its locks (a call's wait on orvane-server is bounded
    // by its deadline); null for orvane-server.
    virtual Backend* localBackend() { return nullptr; }

    // Fault injection of the in-process server, for tests; elsewhere refused.
    virtual void failNextApplyAfter(int statements);
    virtual void setBeforeStatement(std::function<void(int)> hook);
    virtual void loseNextCommitReply(bool committed);
};

// The application server in this process, over |params|' database. After an
// accepted login it applies the same rules as orvane-server (authorization.h) to the
// session of that login; before one, none (an administrator's tool, a test).
class ORVANE_SERVER_EXPORT LocalTransport : public Transport {
public:
    explicit LocalTransport(std::unique_ptr<AppServer> server);
    ~LocalTransport() override;

    QString engineName() const override;
    LoginOutcome login(const QString& user, const QString& password) override;
    void selectCompany(int company) override;
    void logout() override;
    DataPacket getRecords(const QString& provider, const QString& commandText, const QVariantList& params,
                          const QStringList& keep) override;
    int aheadWindow() const override;
    void sendAhead(const QString& provider, const QString& commandText, const QVariantList& params) override;
    DataPacket takeAhead() override;
    void skipAhead() override;
    void dropAhead() override;
    SaveResult applyUpdates(const std::vector<Delta>& deltas, const SaveOptions& options) override;
    CommitOutcome saveOutcome(const QString& token) override;
    QString databaseIdentity() override;
    void loseNextCommitReply(bool committed) override;
    void failNextApplyAfter(int statements) override;
    void setBeforeStatement(std::function<void(int)> hook) override;
    Backend* localBackend() override { return &m_server->backend(); }

    AppServer& appServer() { return *m_server; }

private:
    std::unique_ptr<AppServer> m_server;
};

} // namespace orvane::server
