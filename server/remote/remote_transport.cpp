#include "server/remote/remote_transport.h"

#include "server/remote/codec.h"
#include "server/remote/orvane.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::server::remote {

namespace {

// Bounds of each kind of call: a login may wait out the slow-down after failures;
// a read of a large company and a save of many rows take their time.
constexpr auto kLoginDeadline = std::chrono::seconds(90);
constexpr auto kCallDeadline = std::chrono::seconds(120);
constexpr auto kSaveDeadline = std::chrono::seconds(300);
// Packets of a large company are big; the limit is the memory's, not gRPC's 4 MB.
constexpr int kMaxMessage = 1 << 30;
// Queries of a walk in flight at once: refilled by half, so batches of about 512
// that keep a round trip of a millisecond or more covered.
constexpr int kAheadWindow = 1024;

QString hostOf(const QString& address)
{
    if (address.startsWith(QLatin1Char('[')))
        return address.mid(1, address.indexOf(QLatin1Char(']')) - 1);
    return address.left(address.lastIndexOf(QLatin1Char(':')));
}

class RemoteTransport : public Transport {
public:
    RemoteTransport(QStringList servers, std::shared_ptr<grpc::ChannelCredentials> credentials)
        : m_servers(std::move(servers))
        , m_credentials(std::move(credentials))
    {
    }

    ~RemoteTransport() override { dropAhead(); }

    QString engineName() const override { return m_engine; }

    LoginOutcome login(const QString& user, const QString& password) override
    {
        LoginRequest request;
        request.set_user(user.toStdString());
        request.set_password(password.toStdString());
        LoginReply reply;
        call(kLoginDeadline, true, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.Login(&context, request, &reply); });
        // The request held the password: not left behind in freed memory.
        std::fill(request.mutable_password()->begin(), request.mutable_password()->end(), '\0');
        switch (reply.outcome()) {
        case LoginReply::ACCEPTED:
            m_session = reply.session();
            m_engine = QString::fromStdString(reply.engine());
            m_questions = std::find(reply.features().begin(), reply.features().end(), "questions") != reply.features().end();
            m_insertedRows = std::find(reply.features().begin(), reply.features().end(), "inserted-rows") != reply.features().end();
            return LoginOutcome::Accepted;
        case LoginReply::BLOCKED: return LoginOutcome::Blocked;
        case LoginReply::NOT_YET_ACTIVE: return LoginOutcome::NotYetActive;
        case LoginReply::EXPIRED: return LoginOutcome::Expired;
        default: return LoginOutcome::Refused;
        }
    }

    void selectCompany(int company) override
    {
        CompanyRequest request;
        request.set_session(m_session);
        request.set_company(company);
        Empty reply;
        call(kCallDeadline, true, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.SelectCompany(&context, request, &reply); });
    }

    void logout() override
    {
        if (m_session.empty())
            return;
        SessionRequest request;
        request.set_session(m_session);
        m_session.clear();
        Empty reply;
        call(std::chrono::seconds(5), true, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.Logout(&context, request, &reply); });
    }

    DataPacket getRecords(const QString& provider, const QString& commandText, const QVariantList& params,
                          const QStringList& keep) override
    {
        RecordsRequest request;
        request.set_session(m_session);
        request.set_provider(provider.toStdString());
        request.set_command_text(commandText.toStdString());
        for (const QVariant& param : params)
            toWire(param, request.add_params());
        for (const QString& name : keep)
            request.add_keep(name.toStdString());
        Packet reply;
        call(kCallDeadline, true, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.GetRecords(&context, request, &reply); });
        return fromWire(reply);
    }

    // Asking ahead: the queries of a walk go out before their answers are wanted,
    // gathered into batches (one exchange each, answered by the server in one pass),
    // so that a walk pays a round trip per batch, not per contract, and the batches
    // in flight overlap the client's work. A server that answers no batch is asked
    // one question at a time.
    int aheadWindow() const override { return m_questions ? kAheadWindow : 0; }

    void sendAhead(const QString& provider, const QString& commandText, const QVariantList& params) override
    {
        if (!m_open) {
            m_open = std::make_shared<Batch>();
            m_open->request.set_session(m_session);
        }
        Question* question = m_open->request.add_questions();
        question->set_provider(provider.toStdString());
        question->set_command_text(commandText.toStdString());
        for (const QVariant& param : params)
            toWire(param, question->add_params());
        m_asked.push_back({m_open, m_open->request.questions_size() - 1});
        if (m_open->request.questions_size() >= kAheadWindow)
            flushAhead();
    }

    void flushAhead() override
    {
        if (!m_open)
            return;
        std::shared_ptr<Batch> batch = std::move(m_open);
        m_open.reset();
        batch->context.set_deadline(std::chrono::system_clock::now() + kCallDeadline);
        {
            std::lock_guard lock(m_callMutex);
            m_batches.push_back(batch);
        }
        Batch* raw = batch.get();
        stub(m_current).async()->GetRecordsAhead(&raw->context, &raw->request, &raw->reply, [raw](grpc::Status status) {
            std::lock_guard lock(raw->mutex);
            raw->status = std::move(status);
            raw->done = true;
            raw->finished.notify_all();
        });
    }

    DataPacket takeAhead() override
    {
        if (m_asked.empty())
            throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "No answer was asked for ahead"));
        if (m_asked.front().batch == m_open)
            flushAhead();
        const Asked asked = popAsked();
        const Batch& batch = *asked.batch;
        if (!batch.status.ok())
            throw EDatabaseError(describe(batch.status));
        if (asked.index >= batch.reply.answers_size())
            throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "The application server left a question unanswered"));
        const Answer& answer = batch.reply.answers(asked.index);
        if (answer.code() != grpc::StatusCode::OK)
            throw EDatabaseError(describe(grpc::Status(grpc::StatusCode(answer.code()), answer.message())));
        return fromWire(answer.packet());
    }

    // An answer never taken is left to its batch: the server answers the batch whole.
    void skipAhead() override
    {
        if (!m_asked.empty())
            popAsked();
    }

    void dropAhead() override
    {
        {
            std::lock_guard lock(m_callMutex);
            for (const std::shared_ptr<Batch>& batch : m_batches)
                batch->context.TryCancel();
        }
        while (!m_asked.empty())
            popAsked();
        m_open.reset();
    }

    SaveResult applyUpdates(const std::vector<Delta>& deltas, const SaveOptions& options) override
    {
        ApplyRequest request;
        request.set_session(m_session);
        for (const Delta& delta : deltas)
            toWire(delta, request.add_deltas(), m_insertedRows);
        switch (options.duplicates) {
        case server::DuplicatePolicy::Refuse: request.set_duplicates(remote::REFUSE); break;
        case server::DuplicatePolicy::Skip: request.set_duplicates(remote::SKIP); break;
        case server::DuplicatePolicy::Save: request.set_duplicates(remote::SAVE); break;
        }
        request.set_save_token(options.saveToken.toStdString());
        ApplyReply reply;
        // Not sent again to another server: whether this one wrote it is unknown.
        try {
            call(kSaveDeadline, false, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.ApplyUpdates(&context, request, &reply); });
        } catch (const EDatabaseError& e) {
            // Refused before anything ran: nothing was written.
            const bool refused = m_lastCode == grpc::StatusCode::PERMISSION_DENIED || m_lastCode == grpc::StatusCode::UNAUTHENTICATED
                || m_lastCode == grpc::StatusCode::INVALID_ARGUMENT || m_lastCode == grpc::StatusCode::FAILED_PRECONDITION;
            // Cancelled, past its deadline or cut off: the server may have committed
            // it, so its token is asked about before anything is sent again.
            if (refused || options.saveToken.isEmpty())
                throw;
            throw CommitInDoubt(e.message());
        }
        const QString message = QString::fromStdString(reply.message());
        std::vector<server::SavedNovelty> novelties;
        for (const remote::SavedNovelty& n : reply.novelties())
            novelties.push_back(fromWire(n));
        switch (reply.result()) {
        case ApplyReply::SAVED: return SaveResult{std::move(novelties)};
        case ApplyReply::DUPLICATES: throw DuplicateNovelties(std::move(novelties));
        case ApplyReply::REFUSED: throw ApplyError(message, reply.delta_index(), reply.change_index());
        case ApplyReply::CONNECTION_LOST: throw ConnectionLost(message);
        case ApplyReply::IN_DOUBT: throw CommitInDoubt(message);
        default: throw EDatabaseError(message);
        }
    }

    QString databaseIdentity() override
    {
        SessionRequest request;
        request.set_session(m_session);
        IdentityReply reply;
        call(kCallDeadline, true, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.DatabaseIdentity(&context, request, &reply); });
        return QString::fromStdString(reply.identity());
    }

    // Asked of whichever server answers: the token, not the server, names the save.
    CommitOutcome saveOutcome(const QString& token) override
    {
        OutcomeRequest request;
        request.set_session(m_session);
        request.set_save_token(token.toStdString());
        OutcomeReply reply;
        try {
            call(kCallDeadline, true, [&](AppService::Stub& stub, grpc::ClientContext& context) { return stub.SaveOutcome(&context, request, &reply); });
        } catch (const EDatabaseError&) {
            return CommitOutcome::Unknown;
        }
        switch (reply.outcome()) {
        case OutcomeReply::COMMITTED: return CommitOutcome::Committed;
        case OutcomeReply::ABORTED: return CommitOutcome::Aborted;
        default: return CommitOutcome::Unknown;
        }
    }

    void cancel() override
    {
        std::lock_guard lock(m_callMutex);
        if (m_call)
            m_call->TryCancel();
        // A walk waits on the batches it asked ahead: they end too.
        for (const std::shared_ptr<Batch>& batch : m_batches)
            batch->context.TryCancel();
    }

private:
    AppService::Stub& stub(std::size_t at)
    {
        if (m_stubs.size() != std::size_t(m_servers.size()))
            m_stubs.resize(std::size_t(m_servers.size()));
        if (!m_stubs[at]) {
            grpc::ChannelArguments args;
            args.SetMaxReceiveMessageSize(kMaxMessage);
            args.SetMaxSendMessageSize(kMaxMessage);
            m_stubs[at] = AppService::NewStub(grpc::CreateCustomChannel(m_servers[qsizetype(at)].toStdString(), m_credentials, args));
        }
        return *m_stubs[at];
    }

    // Runs |rpc| on the current server; one that cannot be reached is left for the
    // next when |mayMove|, the session going along (it lives in the database).
    template <typename Rpc>
    void call(std::chrono::seconds deadline, bool mayMove, Rpc&& rpc)
    {
        grpc::Status status;
        const std::size_t count = std::size_t(m_servers.size());
        for (std::size_t tried = 0; tried < count; ++tried) {
            grpc::ClientContext context;
            context.set_deadline(std::chrono::system_clock::now() + deadline);
            {
                std::lock_guard lock(m_callMutex);
                m_call = &context;
            }
            status = rpc(stub(m_current), context);
            {
                std::lock_guard lock(m_callMutex);
                m_call = nullptr;
            }
            m_lastCode = status.error_code();
            if (status.error_code() == grpc::StatusCode::CANCELLED)
                throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "The call to the application server was cancelled"));
            if (status.ok())
                return;
            if (status.error_code() != grpc::StatusCode::UNAVAILABLE || !mayMove)
                break;
            m_current = (m_current + 1) % count;
        }
        throw EDatabaseError(describe(status));
    }

    QString describe(const grpc::Status& status) const
    {
        const QString message = QString::fromStdString(status.error_message());
        switch (status.error_code()) {
        case grpc::StatusCode::UNAVAILABLE:
            return QCoreApplication::translate("RemoteTransport", "The application server at %1 does not answer: %2").arg(m_servers.join(QLatin1String(", ")), message);
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return QCoreApplication::translate("RemoteTransport", "The application server took too long to answer; nothing more is known of the call");
        case grpc::StatusCode::UNAUTHENTICATED: return QCoreApplication::translate("RemoteTransport", "The session is not valid: %1").arg(message);
        default: return message;
        }
    }

    QStringList m_servers;
    std::shared_ptr<grpc::ChannelCredentials> m_credentials;
    std::vector<std::unique_ptr<AppService::Stub>> m_stubs;
    std::size_t m_current = 0;
    grpc::StatusCode m_lastCode = grpc::StatusCode::OK; // of the last call made
    std::string m_session;
    QString m_engine;
    // What the server announced at the login that it takes (LoginReply.features).
    bool m_questions = false;
    bool m_insertedRows = false;
    // Questions asked ahead, sent together; the callback runs on gRPC's thread, the
    // answers are taken here.
    struct Batch {
        grpc::ClientContext context;
        QuestionsRequest request;
        AnswersReply reply;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        grpc::Status status;
    };
    // Its deadline bounds the wait: gRPC ends the call by then.
    static void wait(Batch& batch)
    {
        std::unique_lock lock(batch.mutex);
        batch.finished.wait(lock, [&] { return batch.done; });
    }
    struct Asked {
        std::shared_ptr<Batch> batch;
        int index; // in its batch
    };

    // The oldest question asked, its batch's call ended; a batch whose last question
    // this was is let go. A batch not sent yet is never waited on.
    Asked popAsked()
    {
        Asked asked = std::move(m_asked.front());
        m_asked.pop_front();
        if (asked.batch != m_open) {
            wait(*asked.batch);
            if (asked.index == asked.batch->request.questions_size() - 1) {
                std::lock_guard lock(m_callMutex);
                std::erase(m_batches, asked.batch);
            }
        }
        return asked;
    }

    std::deque<Asked> m_asked;     // not yet taken, oldest first
    std::shared_ptr<Batch> m_open; // gathered, not yet sent
    std::vector<std::shared_ptr<Batch>> m_batches; // sent and not done with; under m_callMutex
    std::mutex m_callMutex;
    grpc::ClientContext* m_call = nullptr; // the call in progress, for cancel()
};

} // namespace

bool isLoopbackHost(const QString& host)
{
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    if (bare.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (bare == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as four numbers.
    static const QRegularExpression ipv4(QStringLiteral("^127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = ipv4.match(bare);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 3; ++i)
        if (match.captured(i).toInt() > 255)
            return false;
    return true;
}

std::unique_ptr<Transport> connectRemote(const QString& servers, const QString& caFile)
{
    QStringList list;
    for (const QString& part : servers.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            list << part.trimmed();
    if (list.isEmpty())
        throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "No application server was given: --server HOST:PORT"));
    for (const QString& address : list) {
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        if (colon > 0)
            address.mid(colon + 1).toUShort(&ok);
        if (!ok || hostOf(address).isEmpty())
            throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "\"%1\" is not HOST:PORT").arg(address));
    }
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (caFile.isEmpty()) {
        for (const QString& address : list)
            if (!isLoopbackHost(hostOf(address)))
                throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "The application server %1 is on another machine: give its CA certificate "
                                        "(--ca FILE), the password does not cross a network in the clear")
                                         .arg(address));
        credentials = grpc::InsecureChannelCredentials();
    } else {
        QFile file(caFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EDatabaseError(QCoreApplication::translate("RemoteTransport", "The CA certificate %1 cannot be read: %2").arg(caFile, file.errorString()));
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = file.readAll().toStdString();
        credentials = grpc::SslCredentials(options);
    }
    return std::make_unique<RemoteTransport>(std::move(list), std::move(credentials));
}

} // namespace orvane::server::remote
