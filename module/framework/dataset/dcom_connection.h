// SPDX-License-Identifier: Apache-2.0
#pragma once

// The remote connection of a form: which application server object it names, and
// the server itself, running in this process over the login's database. Datasets
// reach the server only through it, and only with data packets.

#include "module/framework/export.h"
#include "platform/rtl/exception.h"
#include "server/data_packet.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

namespace server {
class Backend;
class Transport;
struct SaveOptions;
struct SaveResult;
} // namespace server

class SAskAhead;
class SClientDataSet;
class SaveJournal;
struct JournalContents;
class ServerWorker;

// A save that is not made because an earlier one is not settled: its COMMIT got
// no answer and the server cannot yet say whether it committed, or it did and the
// changes it sent have been changed again since. The message says which, whole.
class ORVANE_FRAMEWORK_EXPORT ESaveUnsettled : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~ESaveUnsettled() override;
};

// A save the database refused for one row: which dataset, which of its pending
// changes (in change-log order, see SClientDataSet::changeBookmark), why, and the
// database's own words (detail), which may name tables and columns: for a log, not
// for a clerk. message() is the whole technical text, for a programmer.
class ORVANE_FRAMEWORK_EXPORT ESaveRefused : public EDatabaseError {
public:
    // Rule: a rule of the novelties, checked again at the save, refused it; detail is
    // then the rule's own message for the clerk.
    enum class Reason { Other, MissingReference, Duplicate, MissingValue, TooLong, InvalidValue, ChangedByOther, Rule };
    ESaveRefused(const QString& message, SClientDataSet* dataSet, int changeIndex, Reason reason, QString detail);
    ~ESaveRefused() override;
    SClientDataSet* dataSet() const { return m_dataSet; }
    int changeIndex() const { return m_changeIndex; }
    Reason reason() const { return m_reason; }
    const QString& detail() const { return m_detail; }
    // Why, in the clerk's words: "otro usuario la modificó o la borró".
    QString reasonText() const;

private:
    SClientDataSet* m_dataSet;
    int m_changeIndex;
    Reason m_reason;
    QString m_detail;
};

class ORVANE_FRAMEWORK_EXPORT SDCOMConnection : public QObject {
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject* parent = nullptr);
    ~SDCOMConnection() override;

    QString serverName() const { return m_serverName; }
    void setServerName(const QString& name) { m_serverName = name; }
    QString serverGUID() const { return m_serverGuid; }
    void setServerGUID(const QString& guid) { m_serverGuid = guid; }

    // protocol "sqlite": alias is the database file. "postgresql": alias is a libpq
    // connection string or service name, server is host[:port] when given, and the
    // credentials come from libpq's password or service file. Both run the server in
    // this process. "orvane": orvane-server at server (HOST:PORT, or several separated
    // by commas, tried in turn), over TLS checked against the CA file that alias
    // names, or over plain TCP to a loopback address when alias is empty. Another
    // protocol is refused by name. Raises EDatabaseError; no message carries a password.
    void open(const QString& protocol, const QString& alias, const QString& server);
    void close();
    bool connected() const { return m_server != nullptr; }
    // The company the clerk works in from now on: the server takes writes of its rows
    // only. Raises EDatabaseError for a company that does not exist.
    void selectCompany(int company);
    // "SQLite 3.40.1", "PostgreSQL 15.18"; empty when not connected. Asks nothing of
    // the server, so that it still names the engine once the link is lost.
    QString engineName() const;
    // The database, whichever way it is reached (Backend::databaseIdentity).
    QString databaseIdentity();
    // False once a call found the server gone and could not reach it again; true
    // again after the next call that reaches it.
    bool reachable() const { return m_reachable; }

    // The rows of the provider's query; the answer of a query sent ahead for it when
    // a walk's SAskAhead sent one (see ask_ahead.h).
    // |keep| as AppServer::getRecords takes it; an answer asked ahead carries every column.
    server::DataPacket getRecords(const QString& provider, const QString& commandText, const QVariantList& params,
                                  const QStringList& keep = {});
    // How many queries a walk may have sent ahead: what the database gains from
    // (0 where nothing is gained), unless set otherwise; 0 turns asking ahead off.
    int aheadWindow() const;
    // -1: the database's own window again.
    void setAheadWindow(int window) { m_aheadWindow = window; }
    // Saves the pending changes of every dataset given in one transaction; on
    // success each merges its change log, on failure every change stays pending and
    // the error names the dataset, the row and the reason, or the lost connection.
    //
    // When the connection is lost at the commit and the server cannot tell whether
    // it committed, the changes stay pending and ESaveUnsettled is raised. Every
    // later call first asks the server about that save, and sends nothing while it
    // cannot tell (ESaveUnsettled again). Once it says aborted, the changes are sent
    // as any pending ones; once it says committed, each dataset whose changes are
    // still those that were sent merges them, and one changed since keeps refusing
    // (ESaveUnsettled) until its changes are cancelled: what it sent is saved, and
    // sending it again would write it twice. The question outlives open().
    //
    // Each save carries a token of 128 random bits, written in the save's own
    // transaction; after a lost answer the server is asked about the token, never
    // about a transaction. With a journal (useJournal), the token and the changes
    // are on disk before anything is sent, and the journal follows the outcome.
    // A row the database refused raises ESaveRefused; an error no row caused, a
    // plain EDatabaseError.
    //
    // |options| say what the server does with new novelties that repeat saved ones
    // (see AppServer::applyUpdates): by default it refuses the save with
    // server::DuplicateNovelties, which is raised here unchanged, nothing written and
    // every change pending. What the server left out is returned; those rows merge
    // with the others.
    void applyUpdates(const QList<SClientDataSet*>& dataSets);
    server::SaveResult applyUpdates(const QList<SClientDataSet*>& dataSets, const server::SaveOptions& options);

    // The journal of this connection's unsaved work; owned from now on. Any left-over
    // contents must have been taken (SaveJournal::leftOver) before.
    void useJournal(std::unique_ptr<SaveJournal> journal);
    SaveJournal* journal() const { return m_journal.get(); }
    // Writes the pending changes of |dataSets| to the journal, unless a save's
    // outcome is unsettled (the journal then keeps what that save sent). A journal
    // that cannot be written is given up, with a warning on the log: the work goes
    // on without it.
    void journalPending(const QList<SClientDataSet*>& dataSets);
    // The outcome of a save of an earlier run, asked by its token (AppServer::saveOutcome):
    // Saved, NotSaved (and never will be), or Unknown while no server can tell.
    enum class SaveOutcome { Saved, NotSaved, Unknown };
    SaveOutcome saveOutcome(const QString& token);
    // Takes on the save of an earlier run whose outcome is unknown: |sent| holds the
    // datasets its changes were put back into and those changes, which are then not
    // sent again until the token's outcome is known, as after a save of this run.
    void adoptUnsettledSave(const QString& token, const std::vector<std::pair<SClientDataSet*, server::Delta>>& sent);
    // Whether a save's outcome is not known yet.
    bool saveUnsettled() const { return m_unsettled != nullptr; }
    // For tests: the next save loses the answer to its COMMIT, after the database
    // committed it (|committed|) or not, and cannot learn its outcome then.
    void loseNextCommitReply(bool committed);
    // Checks the login against gn_usuar: empty when accepted, else what the clerk is
    // told ("Usuario o contraseña incorrectos" for an unknown user and a wrong
    // password alike). May wait a while after repeated failures.
    QString checkLogin(const QString& user, const QString& password);
    // True when the last checkLogin answered an unknown user or a wrong password: the
    // one refusal that typing again may put right.
    bool mayTryAgain() const { return m_loginMayTryAgain; }

    // Fault injection for tests: the next save fails after |statements| statements.
    void failNextApplyAfter(int statements);
    // For tests: runs |hook| before each statement of a save.
    void setBeforeStatement(std::function<void(int)> hook);
    // For tests: the database connection of a server in this process, to put it in a
    // state a test needs (a full disk); null when not connected or for orvane-server.
    // Only while no call runs.
    server::Backend* localBackend() const;

    // The datasets that name this connection as their remote server, in the order
    // in which they were attached.
    QList<SClientDataSet*> dataSets() const;
    void attach(SClientDataSet* dataSet);
    void detach(SClientDataSet* dataSet);

signals:
    // reachable() changed.
    void reachabilityChanged();

private:
    friend class SAskAhead;
    server::Transport& appServer() const;
    // Runs |job| on the server's thread (see ServerWorker), |what| shown while it waits.
    void call(const QString& what, const std::function<void()>& job);
    void setReachable(bool reachable);
    // Settles the save whose outcome was unknown, or raises ESaveUnsettled.
    void settleEarlierSave();

    struct UnsettledSave;
    std::unique_ptr<UnsettledSave> m_unsettled;
    std::unique_ptr<SaveJournal> m_journal;
    // What the journal holds of each dataset since its last whole write: how many
    // changes, at which epoch of its change log. Empty: the next write is whole.
    struct Journaled {
        QPointer<SClientDataSet> dataSet;
        std::uint64_t epoch = 0;
        int changes = 0;
    };
    std::vector<Journaled> m_journaled;
    void writeJournal(const JournalContents& contents, bool durable = false);
    // The save whose token the journal holds is settled: it holds none.
    void forgetToken();

    QString m_serverName;
    QString m_serverGuid;
    std::unique_ptr<ServerWorker> m_worker;
    std::unique_ptr<server::Transport> m_server;
    QString m_engineName;
    bool m_loginMayTryAgain = false;
    bool m_reachable = true;
    QList<SClientDataSet*> m_dataSets;
    int m_aheadWindow = -1;
    SAskAhead* m_askAhead = nullptr; // the walk asking ahead, while there is one
};

} // namespace orvane
