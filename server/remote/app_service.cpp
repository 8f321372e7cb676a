/*
 * Answers gRPC calls by running each on an AppServer borrowed from a fixed pool of database
 * connections. Login checks the user's code and password and creates a session; the other calls go
 * through withSession, which turns the client's token into a SessionInfo, sets it on the borrowed
 * server and runs the call's body. Both paths end in run, which takes the lease and turns an
 * escaping exception into a status through failure. Calls share the pool, a short-lived cache of
 * sessions and the deadline of a background thread that returns freed heap memory, each under its
 * own mutex.
 */
#include "server/remote/app_service.h"

#include "platform/rtl/conversions.h"
#include "server/app_server.h"
#include "server/authorization.h"
#include "server/remote/codec.h"
#include "server/remote/orvane.grpc.pb.h"
#include "server/schema/schema_version.h"
#include "server/session.h"
#include "server/sessions.h"

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <condition_variable>
#include <thread>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::server::remote {

namespace {

grpc::Status status(grpc::StatusCode code, const QString& message)
{
    return grpc::Status(code, message.toStdString());
}

// A fixed set of connected servers: take hands one to a single call at a time and the lease's
// destructor puts it back, so an AppServer is not used by two calls at once. The pool must outlive
// its leases, which hold a reference to it.
class Pool {
public:
    explicit Pool(const ServiceOptions& options)
    {
        // At least one connection is made even when the options ask for zero or fewer, since an
        // empty pool would make each call wait its full time and fail. An exception here leaves
        // the constructor, so the service is not created.
        for (int i = 0; i < std::max(1, options.connections); ++i) {
            auto server = AppServer::connect(options.database);
            requireCurrentSchema(server->backend());
            // The slow-down after failed logins is waited out by Login before it takes a
            // connection (below): one guesser must not hold the pool's connections asleep.
            server->setLoginClock({[] { return orvane::now(); }, [](std::chrono::milliseconds) {}});
            m_free.push_back(std::move(server));
        }
    }

    // A connection for one call, given back when the lease ends.
    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<AppServer> server)
            : m_pool(pool)
            , m_server(std::move(server))
        {
        }
        // Runs however the call ended, exceptions included. The session is cleared so that the
        // next borrower does not inherit this user's identity, and the statement hook because it
        // may hold a pointer to the gRPC context of a call that is over. Both must happen before
        // giveBack, after which another thread may own the server.
        ~Lease()
        {
            m_server->setSession(std::nullopt);
            m_server->setBeforeStatement({});
            m_pool.giveBack(std::move(m_server));
        }
        AppServer* operator->() { return m_server.get(); }
        AppServer& operator*() { return *m_server; }

    private:
        Pool& m_pool;
        std::unique_ptr<AppServer> m_server;
    };

    // Waits up to 30 seconds for a free connection and returns an empty optional when none came.
    std::optional<Lease> take()
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked again under the lock at each wake-up, so a spurious one, or a
        // connection already taken by another call, just continues the wait.
        if (!m_ready.wait_for(lock, std::chrono::seconds(30), [&] { return !m_free.empty(); }))
            return std::nullopt;
        auto server = std::move(m_free.back());
        m_free.pop_back();
        // Built in place because a Lease can be neither copied nor moved: it owns a unique_ptr and
        // declares a destructor. That leaves one object, hence one giveBack per connection taken.
        return std::optional<Lease>(std::in_place, *this, std::move(server));
    }

private:
    void giveBack(std::unique_ptr<AppServer> server)
    {
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(server));
        }
        // Notified after the lock is released, so the woken call does not run straight into a held
        // mutex. One is enough, as one connection came back.
        m_ready.notify_one();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::unique_ptr<AppServer>> m_free;
};

// gRPC may run these methods on several threads at once, so whatever they share beyond the pool is
// guarded by m_cacheMutex or m_trimMutex. Refusals that the client is expected to handle, such as
// a wrong password or a rejected save, travel in the reply with an OK status; other failures
// become the status itself.
class Service final : public AppService::Service {
public:
    // A missing log function is replaced by one that does nothing, so the call sites need no test.
    explicit Service(const ServiceOptions& options)
        : m_pool(options)
        , m_log(options.log ? options.log : [](const QString&) {})
        , m_trimmer([this] { trimLoop(); })
    {
    }

    ~Service() override
    {
        {
            // The flag is set under the mutex the loop waits with; otherwise the loop could test
            // it, miss the notification and sleep on, and the join would never return.
            std::lock_guard lock(m_trimMutex);
            m_stopping = true;
        }
        m_trimWake.notify_all();
        // Joined here, while the members the loop uses still exist; destroying a thread that is
        // still joinable would end the process.
        m_trimmer.join();
    }

    // Works in three steps: read the delay this user and host owe, wait it out holding no
    // connection, then borrow one again for the login itself.
    grpc::Status Login(grpc::ServerContext* context, const LoginRequest* request, LoginReply* reply) override
    {
        const QString user = QString::fromStdString(request->user());
        const QString peer = QString::fromStdString(context->peer());
        std::chrono::milliseconds delay{0};
        // The connection goes back to the pool when this run returns; only the delay is kept,
        // written through the captured reference.
        const grpc::Status read = run(context, [&](AppServer& server) {
            delay = loginDelay(server.backend(), user, clientHost(peer), orvane::now());
            return grpc::Status::OK;
        });
        if (!read.ok())
            return read;
        // Sleeps in slices of at most 100 ms so that a cancelled call is noticed soon: a delay of
        // 250 ms is slept as about 100, 100 and 50. A zero delay skips the loop.
        for (const auto until = std::chrono::steady_clock::now() + delay; std::chrono::steady_clock::now() < until;) {
            if (context->IsCancelled())
                return grpc::Status::CANCELLED;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - std::chrono::steady_clock::now(),
                                                                                        std::chrono::milliseconds(100)));
        }
        return run(context, [&](AppServer& server) {
            const LoginOutcome outcome = server.login(user, QString::fromStdString(request->password()), clientHost(peer));
            if (outcome != LoginOutcome::Accepted) {
                // The exact reason goes to the log. The reply tells apart only blocked, not yet
                // active and expired; any other outcome reaches the client as REFUSED.
                m_log(QStringLiteral("login refused user=%1 peer=%2 reason=%3").arg(printable(user), peer, loginMessage(outcome)));
                reply->set_outcome(outcome == LoginOutcome::Blocked        ? LoginReply::BLOCKED
                                   : outcome == LoginOutcome::NotYetActive ? LoginReply::NOT_YET_ACTIVE
                                   : outcome == LoginOutcome::Expired      ? LoginReply::EXPIRED
                                                                           : LoginReply::REFUSED);
                return grpc::Status::OK;
            }
            // One reading of the clock serves both the clean-up of expired sessions and the start
            // of the new one.
            const QDateTime now = orvane::now();
            dropExpiredSessions(server.backend(), now);
            reply->set_outcome(LoginReply::ACCEPTED);
            reply->set_session(createSession(server.backend(), user, now).toStdString());
            reply->set_engine(server.backend().engineName().toStdString());
            reply->add_features("questions");
            reply->add_features("inserted-rows");
            m_log(QStringLiteral("login user=%1 peer=%2").arg(user, peer));
            return grpc::Status::OK;
        });
    }

    // Ends the stored session; withSession then drops the token from the cache, recognising this
    // call by the text "logout".
    grpc::Status Logout(grpc::ServerContext* context, const SessionRequest* request, Empty*) override
    {
        return withSession(context, request->session(), "logout", [&](AppServer& server, const QString& token) {
            endSession(server.backend(), token);
            m_log(QStringLiteral("logout user=%1").arg(server.session()->user));
            return grpc::Status::OK;
        });
    }

    grpc::Status SelectCompany(grpc::ServerContext* context, const CompanyRequest* request, Empty*) override
    {
        return withSession(context, request->session(), "company", [&](AppServer& server, const QString& token) {
            // Must come before the session is updated: when it raises, the stored session keeps
            // its previous company.
            server.selectCompany(request->company()); // raises for a company that does not exist
            setSessionCompany(server.backend(), token, request->company());
            return grpc::Status::OK;
        });
    }

    grpc::Status GetRecords(grpc::ServerContext* context, const RecordsRequest* request, Packet* reply) override
    {
        return withSession(context, request->session(), "read", [&](AppServer& server, const QString&) {
            QVariantList params;
            for (const Value& v : request->params())
                params << fromWire(v);
            QStringList keep;
            for (const std::string& name : request->keep())
                keep << QString::fromStdString(name);
            toWire(server.getRecords(QString::fromStdString(request->provider()), QString::fromStdString(request->command_text()),
                                     params, keep),
                   reply);
            // Counted on the packet as sent, so large reads schedule a heap trim just as large
            // saves do.
            if (reply->rows() >= kManyRows)
                manyRowsMoved();
            return grpc::Status::OK;
        });
    }

    // Answers a batch of questions in the order asked, keeping up to a window of them in flight. A
    // question that fails puts its code and message in its own answer and the rest go on; only a
    // cancellation ends the batch early.
    grpc::Status GetRecordsAhead(grpc::ServerContext* context, const QuestionsRequest* request, AnswersReply* reply) override
    {
        return withSession(context, request->session(), "read", [&](AppServer& server, const QString&) {
            // Whatever ends the batch, nothing of it stays queued on the connection.
            struct DropAhead {
                AppServer& server;
                ~DropAhead()
                {
                    // A destructor that lets an exception out ends the process, and this one may
                    // run while another exception is unwinding, so whatever dropAhead raises is
                    // swallowed.
                    try {
                        server.dropAhead();
                    } catch (...) {
                    }
                }
            } dropAhead{server};
            const int count = request->questions_size();
            // The database connection's own window: questions go to it ahead of their
            // answers, as a direct client sends them, and are answered in order.
            const int window = std::max(1, server.aheadWindow());
            // Holds, per question, the failure met while sending it, until its turn to be answered
            // comes.
            std::vector<std::optional<grpc::Status>> refused(static_cast<std::size_t>(count));
            int sent = 0;
            // With 3 questions and a window of 2, the first turn sends 0 and 1 and takes 0, the
            // second sends 2 and takes 1, and the third only takes 2.
            for (int taken = 0; taken < count; ++taken) {
                if (context->IsCancelled()) {
                    m_log(QStringLiteral("read ahead cancelled by the client after %1 of %2 questions").arg(taken).arg(count));
                    return grpc::Status::CANCELLED;
                }
                for (; sent < count && sent - taken < window; ++sent) {
                    const Question& q = request->questions(sent);
                    try {
                        QVariantList params;
                        for (const Value& v : q.params())
                            params << fromWire(v);
                        server.sendAhead(QString::fromStdString(q.provider()), QString::fromStdString(q.command_text()), params);
                    } catch (const std::exception&) {
                        // Kept rather than answered at once, because answers must stay in the
                        // order of the questions and earlier ones may still be in flight. The call
                        // belongs inside the handler, since failure rethrows the current
                        // exception.
                        refused[std::size_t(sent)] = failure(context, server);
                    }
                }
                Answer* answer = reply->add_answers();
                std::optional<grpc::Status>& early = refused[std::size_t(taken)];
                // A question refused while being sent has no answer queued, so takeAhead must be
                // skipped for it; calling it would take the next question's answer and shift all
                // that follow.
                if (!early) {
                    try {
                        toWire(server.takeAhead(), answer->mutable_packet());
                        continue;
                    } catch (const std::exception&) {
                        early = failure(context, server);
                    }
                    // Discards whatever part of the packet was filled before the exception, so a
                    // failed answer carries only a code and a message.
                    answer->clear_packet();
                }
                answer->set_code(int(early->error_code()));
                answer->set_message(early->error_message());
            }
            return grpc::Status::OK;
        });
    }

    // Saves a set of changes and reports how it ended in the reply's result. Access refusals and
    // exceptions not listed below leave through run and become the call's status.
    grpc::Status ApplyUpdates(grpc::ServerContext* context, const ApplyRequest* request, ApplyReply* reply) override
    {
        return withSession(context, request->session(), "save", [&](AppServer& server, const QString&) {
            std::vector<server::Delta> deltas;
            std::size_t rows = 0;
            for (const remote::ChangeSet& d : request->deltas()) {
                deltas.push_back(fromWire(d));
                rows += deltas.back().changes.size();
            }
            if (rows >= std::size_t(kManyRows))
                manyRowsMoved();
            // Put together before the save, because the deltas are moved into applyUpdates and the
            // row count could not be taken from them afterwards.
            const QString who = QStringLiteral("user=%1 company=%2 rows=%3").arg(server.session()->user).arg(server.session()->company).arg(rows);
            // A client that gave up (cancelled, or past its deadline) has its save
            // rolled back at the next statement rather than written unseen.
            server.setBeforeStatement([context](int) {
                if (context->IsCancelled())
                    throw EDatabaseError(QCoreApplication::translate("AppService", "The client cancelled the save"));
            });
            server::SaveOptions options;
            options.saveToken = QString::fromStdString(request->save_token());
            switch (request->duplicates()) {
            case remote::SKIP: options.duplicates = server::DuplicatePolicy::Skip; break;
            case remote::SAVE: options.duplicates = server::DuplicatePolicy::Save; break;
            // A value this server does not know is treated as the strictest policy, so repeated
            // novelties are not saved or skipped unless the client asked for it.
            default: options.duplicates = server::DuplicatePolicy::Refuse; break;
            }
            try {
                const server::SaveResult result = server.applyUpdates(std::move(deltas), options);
                reply->set_result(ApplyReply::SAVED);
                for (const server::SavedNovelty& n : result.skipped)
                    toWire(n, reply->add_novelties());
                m_log(QStringLiteral("save %1 token=%2 left_out=%3").arg(who, options.saveToken).arg(result.skipped.size()));
            } catch (const EAccessRefused&) {
                // Passed on so that failure logs it and answers PERMISSION_DENIED, as for the
                // other calls.
                throw;
            } catch (const DuplicateNovelties& e) {
                reply->set_result(ApplyReply::DUPLICATES);
                reply->set_message(e.message().toStdString());
                for (const server::SavedNovelty& n : e.found())
                    toWire(n, reply->add_novelties());
                m_log(QStringLiteral("save refused as repeating saved novelties %1: %2").arg(who).arg(e.found().size()));
            } catch (const ApplyError& e) {
                reply->set_result(ApplyReply::REFUSED);
                reply->set_message(e.message().toStdString());
                // The pair points the client at the refused row: which delta of the request, and
                // which change within it.
                reply->set_delta_index(e.deltaIndex());
                reply->set_change_index(e.changeIndex());
                m_log(QStringLiteral("save refused by the database %1: %2").arg(who, e.message()));
            } catch (const CommitInDoubt& e) {
                // The commit's fate is unknown, which differs from a refusal: the save may have
                // been written. The client can ask again with the same token through SaveOutcome.
                reply->set_result(ApplyReply::IN_DOUBT);
                reply->set_message(e.message().toStdString());
                m_log(QStringLiteral("save in doubt %1 token=%2").arg(who, options.saveToken));
            } catch (const ConnectionLost& e) {
                // Answered in the reply here, whereas the same exception in other calls becomes an
                // UNAVAILABLE status.
                reply->set_result(ApplyReply::CONNECTION_LOST);
                reply->set_message(e.message().toStdString());
                m_log(QStringLiteral("save lost %1: %2").arg(who, e.message()));
            }
            return grpc::Status::OK;
        });
    }

    grpc::Status DatabaseIdentity(grpc::ServerContext* context, const SessionRequest* request, IdentityReply* reply) override
    {
        return withSession(context, request->session(), "identity", [&](AppServer& server, const QString&) {
            reply->set_identity(server.backend().databaseIdentity().toStdString());
            return grpc::Status::OK;
        });
    }

    // Tells a client what became of an earlier save, looked up by the token it sent with that
    // save.
    grpc::Status SaveOutcome(grpc::ServerContext* context, const OutcomeRequest* request, OutcomeReply* reply) override
    {
        return withSession(context, request->session(), "outcome", [&](AppServer& server, const QString&) {
            switch (server.saveOutcome(QString::fromStdString(request->save_token()))) {
            case CommitOutcome::Committed: reply->set_outcome(OutcomeReply::COMMITTED); break;
            case CommitOutcome::Aborted: reply->set_outcome(OutcomeReply::ABORTED); break;
            case CommitOutcome::Unknown: reply->set_outcome(OutcomeReply::UNKNOWN); break;
            }
            return grpc::Status::OK;
        });
    }

private:
    // "ipv4:127.0.0.1:40312" → "127.0.0.1", "ipv6:[::1]:40312" → "::1": the machine,
    // not its connection, is what a count of failures follows.
    static QString clientHost(const QString& peer)
    {
        // Drops the scheme before the first colon. IPv6 hosts contain colons themselves, so the
        // bracketed form is handled before the port is cut at the last one. An address with no
        // further colon, such as "unix:/tmp/s", is returned whole as "/tmp/s".
        QString host = peer.section(QLatin1Char(':'), 1);
        if (host.startsWith(QLatin1Char('[')))
            return host.mid(1, host.indexOf(QLatin1Char(']')) - 1);
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        return colon > 0 ? host.left(colon) : host;
    }

    // A typed code as the log shows it: what an attacker typed stays one short line.
    static QString printable(const QString& text)
    {
        // Keeps 16 characters and replaces the unprintable ones, so a line break typed into the
        // user field cannot start a log line of its own: "ab", a newline and "cd" show as "ab?cd".
        QString shown = text.left(16);
        for (QChar& c : shown)
            if (!c.isPrint())
                c = QLatin1Char('?');
        return shown;
    }

    // Borrows a connection for the length of the body. The lease is declared outside the try block
    // so that failure can still read the server's session for its log line before the lease clears
    // it.
    template <typename Body>
    grpc::Status run(grpc::ServerContext* context, Body&& body)
    {
        std::optional<Pool::Lease> server = m_pool.take();
        if (!server)
            return status(grpc::StatusCode::UNAVAILABLE, QCoreApplication::translate("AppService", "Every database connection of the server is busy"));
        // The wait for a connection may have lasted longer than the client's patience, so
        // cancellation is checked before any work is done.
        if (context->IsCancelled())
            return grpc::Status::CANCELLED;
        try {
            return body(**server);
        } catch (const std::exception&) {
            return failure(context, **server);
        }
    }

    // The status of the exception being handled, logged: a refusal, a lost database, or
    // anything else it said. A call's and each question of a batch's alike.
    grpc::Status failure(grpc::ServerContext* context, AppServer& server)
    {
        // The bare throw raises the current exception again so that the handlers below can sort it
        // by type. It is valid only while a handler is active; called elsewhere it would end the
        // process. The general handler stays last because handlers are tried in order.
        try {
            throw;
        } catch (const EAccessRefused& e) {
            m_log(QStringLiteral("refused peer=%1 user=%2: %3")
                      .arg(QString::fromStdString(context->peer()), server.session() ? server.session()->user : QString(), e.message()));
            return status(grpc::StatusCode::PERMISSION_DENIED, e.message());
        } catch (const ConnectionLost& e) {
            m_log(QStringLiteral("error: %1").arg(e.message()));
            return status(grpc::StatusCode::UNAVAILABLE, e.message());
        } catch (const std::exception& e) {
            const QString message = messageOf(e);
            m_log(QStringLiteral("error peer=%1: %2").arg(QString::fromStdString(context->peer()), message));
            return status(grpc::StatusCode::INTERNAL, message);
        }
    }

    // Resolves the token from the cache, or else from the database, and runs the body with that
    // session set. The text in what is more than a log label: "company" and "logout" also make the
    // cached entry be dropped, so renaming either at its call would leave stale session data in
    // use.
    template <typename Body>
    grpc::Status withSession(grpc::ServerContext* context, const std::string& wire, const char* what, Body&& body)
    {
        const QString token = QString::fromStdString(wire);
        return run(context, [&](AppServer& server) {
            std::optional<SessionInfo> info = cachedSession(token);
            if (!info) {
                const std::optional<StoredSession> stored = findSession(server.backend(), token, orvane::now());
                if (!stored) {
                    m_log(QStringLiteral("refused %1 peer=%2: no valid session").arg(QLatin1String(what), QString::fromStdString(context->peer())));
                    return status(grpc::StatusCode::UNAUTHENTICATED, QCoreApplication::translate("AppService", "No session, or one that has ended or expired: log in again"));
                }
                // The user and company come from the stored session, not from the request, so a
                // client cannot choose them by what it sends.
                info = loadSessionInfo(server.backend(), stored->user, stored->company);
                cacheSession(token, *info);
            }
            // Moved only after cacheSession has stored its own copy.
            server.setSession(std::move(*info));
            const grpc::Status result = body(server, token);
            // What the call changed of the session (its company, its end) is read again next time.
            if (std::string_view(what) == "company" || std::string_view(what) == "logout")
                forgetSession(token);
            return result;
        });
    }

    // A session read from the database serves the calls of the next few seconds
    // without being read again: a walk of many contracts asks once per contract. A
    // session ended on another server is refused here that much later at most.
    static constexpr auto kSessionCacheTime = std::chrono::seconds(5);

    // Returns a copy, because another call may erase or replace the entry as soon as the mutex is
    // released.
    std::optional<SessionInfo> cachedSession(const QString& token)
    {
        std::lock_guard lock(m_cacheMutex);
        const auto found = m_sessions.find(token);
        if (found == m_sessions.end())
            return std::nullopt;
        // The age runs from the database read and a hit does not renew it, so even a session in
        // constant use is read again once its entry is older than five seconds.
        if (std::chrono::steady_clock::now() - found->second.loaded > kSessionCacheTime) {
            m_sessions.erase(found);
            return std::nullopt;
        }
        return found->second.info;
    }

    void cacheSession(const QString& token, const SessionInfo& info)
    {
        std::lock_guard lock(m_cacheMutex);
        const auto now = std::chrono::steady_clock::now();
        // Stale entries go as new ones come: the cache holds the sessions of the last seconds.
        std::erase_if(m_sessions, [&](const auto& entry) { return now - entry.second.loaded > kSessionCacheTime; });
        // Two calls that both missed the cache may both get here with the same token; the later
        // one simply replaces the entry.
        m_sessions[token] = {info, now};
    }

    void forgetSession(const QString& token)
    {
        std::lock_guard lock(m_cacheMutex);
        m_sessions.erase(token);
    }

    struct CachedSession {
        // The session as loaded, including the company chosen at that time.
        SessionInfo info;
        // On the steady clock, so that changes to the system time neither prolong nor cut short an
        // entry.
        std::chrono::steady_clock::time_point loaded;
    };

    // A call that moved many rows leaves the heap with room malloc keeps for this
    // process; once the server has been quiet a moment it is given back, so that what
    // an idle server holds is its clerks' sessions and connections, not its busiest
    // minute.
    static constexpr qsizetype kManyRows = 5000;
    static constexpr auto kQuietBeforeTrim = std::chrono::seconds(2);

    // Sets the trim deadline two seconds from now, replacing an earlier one, and wakes the
    // trimming thread.
    void manyRowsMoved()
    {
        {
            std::lock_guard lock(m_trimMutex);
            m_trimDue = std::chrono::steady_clock::now() + kQuietBeforeTrim;
        }
        m_trimWake.notify_all();
    }

    void trimLoop()
    {
        std::unique_lock lock(m_trimMutex);
        for (;;) {
            // Sleeps without a time limit until a trim is due or the service is stopping, so an
            // idle server does no periodic work.
            m_trimWake.wait(lock, [&] { return m_stopping || m_trimDue; });
            if (m_stopping)
                return;
            // Each call that moves many rows puts the trim off again.
            while (!m_stopping && m_trimDue && std::chrono::steady_clock::now() < *m_trimDue)
                m_trimWake.wait_until(lock, *m_trimDue);
            if (m_stopping)
                return;
            // Cleared before unlocking, so that a deadline set by a call during the trim is kept
            // and leads to another round.
            m_trimDue.reset();
            // Trimming can take a while; with the mutex held, calls that move many rows would wait
            // for it in manyRowsMoved.
            lock.unlock();
#ifdef __GLIBC__
            malloc_trim(0);
#endif
            lock.lock();
        }
    }

    // Declared first, so it is built first: if connecting raises, the trimming thread has not been
    // started yet.
    Pool m_pool;
    // Called from concurrent calls with no lock held here, so the function supplied must cope with
    // that itself.
    std::function<void(const QString&)> m_log;
    std::mutex m_cacheMutex;
    // Recently used sessions by token, under m_cacheMutex.
    std::map<QString, CachedSession> m_sessions;
    std::mutex m_trimMutex;
    std::condition_variable m_trimWake;
    // Empty when no trim is pending.
    std::optional<std::chrono::steady_clock::time_point> m_trimDue; // under m_trimMutex
    bool m_stopping = false;                                        // under m_trimMutex
    std::thread m_trimmer;                                          // last: it uses the above
};

} // namespace

// Connects the whole pool before returning, so a database that cannot be reached shows here as an
// exception and not at the first call.
std::unique_ptr<grpc::Service> makeAppService(const ServiceOptions& options)
{
    return std::make_unique<Service>(options);
}

} // namespace orvane::server::remote
