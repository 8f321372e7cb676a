// SPDX-License-Identifier: Apache-2.0
#pragma once

// The application server object: named providers over one database connection.
// It runs in the host's process; clients reach it only through data packets.
// One AppServer is used from one thread at a time.

#include "server/backend.h"
#include "server/data_packet.h"
#include "server/export.h"
#include "server/login.h"
#include "server/session.h"
#include "platform/rtl/exception.h"

#include <QDateTime>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::server {

// A failed apply: which delta and which of its changes the database refused, why
// (refusal) and the database's own words for it (detail), which may name tables
// and columns and are for logs, not for a clerk.
class ORVANE_SERVER_EXPORT ApplyError : public EDatabaseError {
public:
    ApplyError(QString message, int deltaIndex, int changeIndex, Refusal refusal = Refusal::Other, QString detail = {});
    ~ApplyError() override;
    int deltaIndex() const { return m_deltaIndex; }
    int changeIndex() const { return m_changeIndex; }
    Refusal refusal() const { return m_refusal; }
    const QString& detail() const { return m_detail; }

private:
    int m_deltaIndex;
    int m_changeIndex;
    Refusal m_refusal;
    QString m_detail;
};

// A novelty of a save whose contract already has a saved novelty of the same company,
// concept and payment day: where it is in the deltas, and who saved the other when.
struct SavedNovelty {
    int deltaIndex = 0;
    int changeIndex = 0;
    double codEmpl = 0;
    QString nroCont;
    QString savedBy;
    QDateTime savedAt;
};

// What a save does with such novelties: refuse the whole save (DuplicateNovelties,
// nothing written), leave them out and write the others, or write them all the same.
enum class DuplicatePolicy { Refuse, Skip, Save };

struct SaveOptions {
    DuplicatePolicy duplicates = DuplicatePolicy::Refuse;
    // The client's token for the save (see applyUpdates); empty: none is written.
    QString saveToken;
};

// What a save wrote of what it was sent: the novelties it left out (DuplicatePolicy::Skip).
struct SaveResult {
    std::vector<SavedNovelty> skipped;
};

// A save refused, nothing written, because some of its novelties repeat saved ones.
class ORVANE_SERVER_EXPORT DuplicateNovelties : public EDatabaseError {
public:
    explicit DuplicateNovelties(std::vector<SavedNovelty> found);
    ~DuplicateNovelties() override;
    const std::vector<SavedNovelty>& found() const { return m_found; }

private:
    std::vector<SavedNovelty> m_found;
};

class ORVANE_SERVER_EXPORT AppServer {
public:
    explicit AppServer(std::unique_ptr<Backend> backend);
    ~AppServer();
    static std::unique_ptr<AppServer> connect(const ConnectionParams& params);

    // Runs the provider's query (its own, or commandText) with params bound by
    // position. An unknown provider or a refused query raises EDatabaseError.
    // |keep|: the columns whose values the client keeps (all when empty); see Backend::query.
    DataPacket getRecords(const QString& providerName, const QString& commandText, const QVariantList& params,
                          const QStringList& keep = {});

    // Asking ahead (see Backend): the provider's query sent now, its answer taken
    // later, answers in the order sent. sendAhead refuses an unknown provider or an
    // empty text at once; takeAhead raises what getRecords would have raised for the
    // query, when the answer is taken.
    int aheadWindow() const { return m_backend->aheadWindow(); }
    void sendAhead(const QString& providerName, const QString& commandText, const QVariantList& params);
    DataPacket takeAhead();
    void skipAhead();
    void dropAhead();

    // Applies every delta in one transaction: all of it or, on the first refused
    // change, none of it (ApplyError names the row and the reason). An error no row
    // caused (a timeout, a lock, a full disk: Refusal::WholeSave) raises a plain
    // EDatabaseError, none of it written, no row named. A connection that breaks
    // meanwhile raises ConnectionLost (none of it, no row named). Rows are found by
    // the table's key when the delta carries it, otherwise by the delta's key columns,
    // otherwise by every value as it was fetched; a modify or delete that does not
    // find exactly one row (changed or deleted by someone else) fails.
    //
    // In a login's session the save also checks, before it writes any row, every
    // novelty it inserts or changes against the rules and what the database holds
    // now (the first that fails refuses the save with ApplyError, naming its contract
    // and the rule), and holds what it read until the commit. Then, by
    // |options.duplicates|, it refuses (DuplicateNovelties), leaves out or writes the
    // inserted novelties that repeat a saved one; what it left out is returned.
    SaveResult applyUpdates(const std::vector<Delta>& deltas, const SaveOptions& options = {});
    // The same, the deltas the caller has no more use for checked in place (no copy).
    SaveResult applyUpdates(std::vector<Delta>&& deltas, const SaveOptions& options = {});
    //
    // |options.saveToken| (32 hex digits the client drew at random, or empty) is
    // written in the same transaction into orv_grabacion, with the session's user, the
    // time and the number of changes; a token written before refuses the save, nothing
    // written. When the answer to COMMIT is lost, the server that answers next is
    // asked about the token (saveOutcome): committed returns, aborted raises
    // ConnectionLost, and CommitInDoubt is raised only while that cannot be learned.

    // What became of the save of |saveToken|, on whatever server the connection
    // reaches now (after a failover, the new primary). Committed: its rows are in.
    // Aborted: they are not, and never will be, since the token is recorded as given
    // up, and a transaction still on its way with it fails at its token. Unknown: no
    // server answered, or a transaction holding the token stayed open past a few
    // seconds; ask again later. Never raises.
    CommitOutcome saveOutcome(const QString& saveToken);

    // The login of |user| (see server/login.h): Refused for an unknown user and for a
    // wrong password alike, the row's state only once the password verified. May wait
    // after repeated failures; stamps ult_entr when Accepted. A database whose schema
    // is missing, older or newer than this program's raises EDatabaseError, before
    // any password is checked, with what the administrator must run.
    // |from|: the client's address, for a login that comes over the network (see
    // checkUserLogin).
    LoginOutcome login(const QString& user, const QString& password, const QString& from = {});
    // True when login() accepts.
    bool checkLogin(const QString& user, const QString& password);
    // For tests: the clock the login reads and the wait it makes.
    void setLoginClock(LoginClock clock) { m_loginClock = std::move(clock); }

    // The session whose rules this server applies from now on (authorization.h): the
    // texts its providers answer, the rows it may write, act_usua set to its user.
    // Without one (an administrator's tool, a test of the server itself) every provider
    // answers any text, as before there were sessions.
    void setSession(std::optional<SessionInfo> session) { m_session = std::move(session); }
    const SessionInfo* session() const { return m_session ? &*m_session : nullptr; }
    // The session's company from now on, its grants read again. Raises EDatabaseError
    // for a company that does not exist, leaving the session as it was.
    void selectCompany(int company);

    Backend& backend() { return *m_backend; }
    // The user of the accepted login, whose save this server checks; empty before one.
    QString sessionUser() const { return m_sessionUser; }

    // Fault injection: the next apply fails once |statements| of its statements have
    // run (at the commit when it has no more); -1 turns it off. For tests.
    void failNextApplyAfter(int statements) { m_failAfter = statements; }
    // Called before each statement of an apply with its number (from 0); for tests
    // that need something to happen in the middle of a save.
    void setBeforeStatement(std::function<void(int)> hook) { m_beforeStatement = std::move(hook); }
    // Fault injection: the next apply with a token loses the answer to its COMMIT, as
    // a network would, after the transaction committed (|committed|) or rolled back,
    // and learns nothing more then: it raises CommitInDoubt. For tests.
    void loseNextCommitReply(bool committed) { m_loseCommit = committed ? LostCommit::Committed : LostCommit::Aborted; }

private:
    static void checkSaveToken(const SaveOptions& options);
    // applyUpdates once a session's deltas are authorized (or there is no session).
    SaveResult applyAuthorized(const std::vector<Delta>& deltas, const SaveOptions& options);

    std::unique_ptr<Backend> m_backend;
    std::deque<QString> m_aheadProviders; // of each query sent ahead, oldest first
    int m_failAfter = -1;
    enum class LostCommit { None, Committed, Aborted } m_loseCommit = LostCommit::None;
    std::function<void(int)> m_beforeStatement;
    LoginClock m_loginClock = LoginClock::system();
    QString m_sessionUser;
    std::optional<SessionInfo> m_session;
};

} // namespace orvane::server
