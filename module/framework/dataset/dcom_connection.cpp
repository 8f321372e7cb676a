// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/dcom_connection.h"

#include "module/framework/dataset/ask_ahead.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/save_journal.h"
#include "module/framework/dataset/server_worker.h"
#include "platform/rtl/exception.h"
#include "server/app_server.h"
#include "server/login.h"
#include "server/remote/remote_transport.h"
#include "server/transport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <map>
#include <utility>

#include <sodium.h>

namespace orvane {

// Links client datasets to a local or remote server and saves their changes so that none is
// written twice. Reads and saves go through call, which runs them on m_worker and tracks whether
// the server answers. applyUpdates settles an earlier doubtful save, gathers the deltas, journals
// them under a token, sends them and merges the change logs. If the commit's result is unknown,
// m_unsettled keeps the token and the deltas, and no new save is sent until the server has told
// the outcome. A failing journal is dropped, but failure to record the token stops the save.
ESaveUnsettled::~ESaveUnsettled() = default;

ESaveRefused::ESaveRefused(const QString& message, SClientDataSet* dataSet, int changeIndex, Reason reason,
                           QString detail)
    : EDatabaseError(message),
      m_dataSet(dataSet),
      m_changeIndex(changeIndex),
      m_reason(reason),
      m_detail(std::move(detail))
{
}

ESaveRefused::~ESaveRefused() = default;

QString ESaveRefused::reasonText() const
{
    switch (m_reason) {
    case Reason::MissingReference:
        return QStringLiteral("uno de sus datos ya no existe en la base de datos (otro usuario lo borró)");
    case Reason::Duplicate:
        return QStringLiteral("ya existe en la base de datos");
    case Reason::MissingValue:
        return QStringLiteral("le falta un dato obligatorio");
    case Reason::TooLong:
        return QStringLiteral("uno de sus textos es más largo de lo que admite la base de datos");
    case Reason::InvalidValue:
        return QStringLiteral("uno de sus datos tiene un valor que la base de datos no admite");
    case Reason::ChangedByOther:
        return QStringLiteral("otro usuario la modificó o la borró después de leerla");
    case Reason::Rule:
        // The only reason without a fixed phrase: the detail that came with the refusal is passed
        // on as it is.
        return m_detail;
    case Reason::Other:
        break;
    }
    return QStringLiteral("la base de datos la rechazó");
}

namespace {

ESaveRefused::Reason reasonOf(server::Refusal refusal)
{
    using R = ESaveRefused::Reason;
    switch (refusal) {
    case server::Refusal::MissingReference:
        return R::MissingReference;
    case server::Refusal::Duplicate:
        return R::Duplicate;
    case server::Refusal::MissingValue:
        return R::MissingValue;
    case server::Refusal::TooLong:
        return R::TooLong;
    case server::Refusal::InvalidValue:
        return R::InvalidValue;
    // A row the server no longer finds is reported as changed or deleted by another user.
    case server::Refusal::NotFound:
        return R::ChangedByOther;
    case server::Refusal::Rule:
        return R::Rule;
    case server::Refusal::Other:
    // WholeSave has no reason of its own and ends as Other.
    case server::Refusal::WholeSave:
        break;
    }
    return R::Other;
}

// 128 random bits from the system's generator, as 32 hex digits.
QString newSaveToken()
{
    // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure, so it
    // can be called again for each token.
    if (sodium_init() < 0)
        throw EDatabaseError(QStringLiteral("No hay generador de números aleatorios para marcar la grabación"));
    unsigned char bits[16];
    randombytes_buf(bits, sizeof bits);
    // The size is passed because a random byte may be zero, which would end a C string early.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits), sizeof bits).toHex());
}

} // namespace

// A save whose commit was sent but not confirmed. At most one is held, in m_unsettled, and its
// copies of the deltas let settleEarlierSave tell whether a dataset was changed after sending.
struct SDCOMConnection::UnsettledSave {
    QString token;
    QString detail;
    // What each dataset sent; a dataset destroyed since has nothing left to settle.
    std::vector<std::pair<QPointer<SClientDataSet>, server::Delta>> sent;
};

SDCOMConnection::SDCOMConnection(QObject* parent)
    : QObject(parent),
      m_worker(std::make_unique<ServerWorker>())
{
}

SDCOMConnection::~SDCOMConnection()
{
    // The session ends with the connection (the module's unload), not at its expiry.
    if (m_server) {
        // A failed logout is ignored so that the rest of the teardown still runs.
        try {
            m_server->logout();
        } catch (const EDatabaseError&) {
        }
    }
    m_server.reset();
    if (m_askAhead) {
        // The ask-ahead object holds a pointer back to this connection, which would dangle if it
        // were not cleared.
        m_askAhead->forgetServer();
        m_askAhead->m_connection = nullptr;
    }
    // Datasets that outlive their connection must not keep pointing at it.
    const QList<SClientDataSet*> attached = m_dataSets;
    // The loop walks a copy, so a detach made during setRemoteServer cannot alter the list under
    // it.
    for (SClientDataSet* ds : attached)
        ds->setRemoteServer(nullptr);
}

QList<SClientDataSet*> SDCOMConnection::dataSets() const
{
    return m_dataSets;
}

void SDCOMConnection::attach(SClientDataSet* dataSet)
{
    if (!m_dataSets.contains(dataSet))
        m_dataSets << dataSet;
}

void SDCOMConnection::detach(SClientDataSet* dataSet)
{
    m_dataSets.removeAll(dataSet);
}

void SDCOMConnection::open(const QString& protocol, const QString& alias, const QString& server)
{
    // Answers asked ahead belong to the former server. They are dropped even if the new connection
    // then fails.
    if (m_askAhead)
        m_askAhead->forgetServer();
    // The connection in use stays until the new one is made.
    std::unique_ptr<server::Transport> opened;
    call(QStringLiteral("Conectando con el servidor de base de datos…"), [&] {
        // Only this protocol name goes to a remote server; any other is handed to an AppServer
        // inside this process.
        if (protocol == QLatin1String("orvane"))
            opened = server::remote::connectRemote(server, alias);
        else
            opened =
                std::make_unique<server::LocalTransport>(server::AppServer::connect({protocol, alias, server, false}));
    });
    m_server = std::move(opened);
    m_engineName = m_server->engineName(); // orvane-server's, once the login has asked it
}

void SDCOMConnection::selectCompany(int company)
{
    // Fetched before call, so without a connection the error comes at once and no job is started.
    server::Transport& server = appServer();
    call(QStringLiteral("Abriendo la empresa…"), [&] { server.selectCompany(company); });
}

void SDCOMConnection::close()
{
    if (m_askAhead)
        m_askAhead->forgetServer();
    if (m_server) {
        try {
            m_server->logout();
        } catch (const EDatabaseError&) {
            // A session the server cannot end now expires on its own.
        }
    }
    m_server.reset();
    m_engineName.clear();
}

QString SDCOMConnection::engineName() const
{
    return m_server ? m_engineName : QString();
}

// Runs a job on the worker and turns its end into the reachable flag. Only the two lost-connection
// errors clear the flag; other exceptions pass through and leave it as it was. A local transport
// hands its backend to the worker, a remote one a cancel function. While open makes a first
// connection there is no transport, and both are null.
void SDCOMConnection::call(const QString& what, const std::function<void()>& job)
{
    try {
        server::Transport* transport = m_server.get();
        server::Backend* local = transport ? transport->localBackend() : nullptr;
        m_worker->run(local, what, job,
                      transport && !local ? std::function<void()>([transport] { transport->cancel(); }) : nullptr);
    } catch (const EConnectionLost&) {
        setReachable(false);
        throw;
    } catch (const server::ConnectionLost&) {
        setReachable(false);
        throw;
    }
    setReachable(true);
}

void SDCOMConnection::setReachable(bool reachable)
{
    // The signal goes out only when the flag changes, so a run of successful calls emits nothing
    // more.
    if (std::exchange(m_reachable, reachable) != reachable)
        emit reachabilityChanged();
}

QString SDCOMConnection::databaseIdentity()
{
    server::Transport& server = appServer();
    QString identity;
    call(QStringLiteral("Leyendo la base de datos…"), [&] { identity = server.databaseIdentity(); });
    return identity;
}

server::Transport& SDCOMConnection::appServer() const
{
    if (!m_server)
        throw EDatabaseError(QCoreApplication::translate("DCOMConnection", "Not connected to the application server"));
    return *m_server;
}

int SDCOMConnection::aheadWindow() const
{
    if (!m_server)
        return 0;
    // The client's setting can lower the server's window but not raise it, and a negative one
    // means unset. If the server allows 8, a setting of 3 gives 3, while 20 or -1 gives 8.
    return m_aheadWindow >= 0 ? std::min(m_aheadWindow, m_server->aheadWindow()) : m_server->aheadWindow();
}

server::DataPacket SDCOMConnection::getRecords(const QString& provider, const QString& commandText,
                                               const QVariantList& params, const QStringList& keep)
{
    // A matching answer got ahead is returned without a call to the server. The match does not
    // look at keep, which only the server receives.
    if (m_askAhead)
        if (std::optional<server::DataPacket> answer = m_askAhead->answerFor(provider, commandText, params))
            return std::move(*answer);
    server::Transport& server = appServer();
    server::DataPacket packet;
    call(QStringLiteral("Leyendo datos del servidor…"),
         [&] { packet = server.getRecords(provider, commandText, params, keep); });
    return packet;
}

void SDCOMConnection::applyUpdates(const QList<SClientDataSet*>& dataSets)
{
    applyUpdates(dataSets, server::SaveOptions{});
}

server::SaveResult SDCOMConnection::applyUpdates(const QList<SClientDataSet*>& dataSets,
                                                 const server::SaveOptions& options)
{
    // Done for all datasets before anything is gathered, so an error here stops the save with
    // nothing sent.
    for (SClientDataSet* ds : dataSets)
        if (ds->active())
            ds->checkBrowseMode();
    // Must come before the changes are counted: it may merge changes that turn out to be saved
    // already, and it throws while their fate is unknown.
    settleEarlierSave();
    std::vector<server::Delta> deltas;
    QList<SClientDataSet*> sent;
    for (SClientDataSet* ds : dataSets) {
        // Datasets without changes are skipped in both lists, so deltas and sent share their
        // indexes. If only A and C of A, B and C have changes, delta 1 is C.
        if (ds->changeCount() == 0)
            continue;
        deltas.push_back(ds->delta());
        sent << ds;
    }
    if (deltas.empty())
        return {};
    std::size_t changes = 0;
    for (const server::Delta& delta : deltas)
        changes += delta.changes.size();
    const QString token = newSaveToken();
    // On disk before anything is sent, with the changes it carries: a crash from here
    // on leaves the token to ask about. Refused: nothing is sent, the error says why.
    if (m_journal) {
        // A write error in here drops the journal, hence the second test. The save then goes on
        // without one.
        journalPending(dataSets);
        if (m_journal)
            m_journal->setToken(token, true);
    }
    server::Transport& server = appServer();
    server::SaveResult result;
    server::SaveOptions withToken = options;
    withToken.saveToken = token;
    try {
        call(QStringLiteral("Guardando %1 novedades…").arg(QLocale(QLocale::Spanish).toString(qulonglong(changes))),
             [&] { result = server.applyUpdates(deltas, withToken); });
    } catch (const server::CommitInDoubt& e) {
        // The change logs are not merged and the token is not cleared, so the next save can ask
        // what became of this one.
        auto unsettled = std::make_unique<UnsettledSave>();
        unsettled->token = token;
        unsettled->detail = e.message();
        for (qsizetype i = 0; i < sent.size(); ++i)
            unsettled->sent.emplace_back(sent[i], deltas[std::size_t(i)]);
        m_unsettled = std::move(unsettled);
        throw ESaveUnsettled(
            QStringLiteral("Se perdió la conexión al confirmar; no se sabe si los cambios se guardaron. "
                           "Siguen pendientes y no se enviarán de nuevo hasta saberlo: guarde otra vez "
                           "cuando el servidor responda.\n%1")
                .arg(e.message()));
    } catch (const server::ConnectionLost& e) {
        // Here the save is known not to have happened, so there is nothing to ask about later and
        // the token goes.
        forgetToken();
        journalPending(dataSets);
        throw EConnectionLost(
            QStringLiteral("Se perdió la conexión con el servidor; no se guardó ningún cambio.\n%1").arg(e.message()));
    } catch (const server::ApplyError& e) {
        forgetToken();
        journalPending(dataSets);
        // The server's index counts the deltas sent, not the datasets passed in: if the first
        // dataset had no changes, delta 0 belongs to the second.
        SClientDataSet* ds = sent.value(e.deltaIndex());
        throw ESaveRefused(QStringLiteral("%1: %2").arg(ds->name(), e.message()), ds, e.changeIndex(),
                           reasonOf(e.refusal()), e.detail());
    } catch (const EDatabaseError&) {
        forgetToken();
        journalPending(dataSets);
        throw;
    }
    // What the server left out was not written: those rows go, the others are saved.
    std::map<int, std::vector<int>> leftOut;
    // Grouped so that each dataset drops its rows in one call. The indexes refer to the delta as
    // sent; with separate calls for 1 and 3, the second would meet a log already shortened.
    for (const server::SavedNovelty& n : result.skipped)
        leftOut[n.deltaIndex].push_back(n.changeIndex);
    for (const auto& [delta, changes] : leftOut)
        if (delta >= 0 && delta < sent.size())
            sent[delta]->dropInsertions(changes);
    // Only after the drop, since merging takes whatever is left in the log as saved.
    for (SClientDataSet* ds : sent)
        ds->mergeChangeLog();
    journalPending(dataSets);
    return result;
}

void SDCOMConnection::useJournal(std::unique_ptr<SaveJournal> journal)
{
    m_journal = std::move(journal);
    // These notes describe the former journal. Without them each dataset counts as not yet
    // written, and its changes go out in full next time.
    m_journaled.clear();
}

// Only warns on failure, because it runs while a save's error is being handled and a second
// exception would hide the first.
void SDCOMConnection::forgetToken()
{
    if (!m_journal)
        return;
    try {
        m_journal->setToken(QString(), false);
    } catch (const Exception& e) {
        qWarning("The journal of unsaved changes is given up: %s", e.what());
        m_journal.reset();
    }
}

void SDCOMConnection::writeJournal(const JournalContents& contents, bool durable)
{
    if (!m_journal)
        return;
    try {
        m_journal->write(contents, durable);
    } catch (const Exception& e) {
        qWarning("The journal of unsaved changes is given up: %s", e.what());
        // From here on journalPending returns at once and saves go on without a copy on disk.
        m_journal.reset();
    }
}

// Brings the journal up to the datasets' present changes, adding to the file where possible and
// else writing it whole. It does nothing while a save is unsettled, so that save's token and
// changes stay on disk as they were sent.
void SDCOMConnection::journalPending(const QList<SClientDataSet*>& dataSets)
{
    if (!m_journal || m_unsettled)
        return;
    int pending = 0;
    for (SClientDataSet* ds : dataSets)
        pending += ds->active() ? ds->changeCount() : 0;
    // A file of frames added to it a few hundred times is written whole again, short.
    constexpr int kMostFrames = 256;
    bool whole = pending == 0 || m_journal->frames() == 0 || m_journal->frames() > kMostFrames;
    // A dataset since destroyed, or not in this call's list, may have changes in the file that
    // only a whole write removes.
    for (const Journaled& j : m_journaled)
        whole = whole || !j.dataSet || !dataSets.contains(j.dataSet.data());
    if (!whole) {
        try {
            // What changed of each dataset since the last write goes at the end: its new
            // rows only when nothing before them changed, else all of its changes.
            for (SClientDataSet* ds : dataSets) {
                const int changes = ds->active() ? ds->changeCount() : 0;
                auto j = std::find_if(m_journaled.begin(), m_journaled.end(),
                                      [ds](const Journaled& e) { return e.dataSet == ds; });
                // An epoch that differs from the current one makes a dataset met for the first
                // time fail both epoch tests below, so its changes are written by replace.
                if (j == m_journaled.end())
                    j = m_journaled.insert(m_journaled.end(), Journaled{ds, ds->changeEpoch() + 1, 0});
                if (j->epoch == ds->changeEpoch() && changes == j->changes)
                    continue;
                // With three changes written and five now in the same epoch, only those from index
                // 3 on are appended. A new epoch or a smaller count replaces all that was written
                // for the dataset.
                if (j->epoch == ds->changeEpoch() && changes > j->changes)
                    m_journal->append(ds->name(), ds->deltaFrom(j->changes));
                else
                    m_journal->replace(ds->name(), changes > 0 ? ds->delta() : server::Delta{});
                // Noted only once the write has succeeded, so the notes do not run ahead of the
                // file.
                j->epoch = ds->changeEpoch();
                j->changes = changes;
            }
            return;
        } catch (const Exception& e) {
            // Control falls through to the whole write, which rebuilds the notes from nothing. If
            // that fails too, writeJournal gives the journal up.
            qWarning("The journal of unsaved changes is written whole again: %s", e.what());
        }
    }
    JournalContents contents;
    m_journaled.clear();
    for (SClientDataSet* ds : dataSets) {
        const int changes = ds->active() ? ds->changeCount() : 0;
        if (changes > 0)
            contents.changes.emplace_back(ds->name(), ds->delta());
        // Datasets without changes are noted too, with a count of 0, so their first changes can be
        // appended later.
        m_journaled.push_back({ds, ds->changeEpoch(), changes});
    }
    writeJournal(contents);
}

// Reports a missing connection or a failed call as Unknown instead of throwing. Callers must not
// take Unknown for not saved.
SDCOMConnection::SaveOutcome SDCOMConnection::saveOutcome(const QString& token)
{
    if (!m_server)
        return SaveOutcome::Unknown;
    server::Transport& server = *m_server;
    server::CommitOutcome outcome = server::CommitOutcome::Unknown;
    try {
        call(QStringLiteral("Consultando si se guardó la vez anterior…"), [&] { outcome = server.saveOutcome(token); });
    } catch (const Exception&) {
        return SaveOutcome::Unknown; // the wait stopped or bounded: not known yet
    }
    switch (outcome) {
    case server::CommitOutcome::Committed:
        return SaveOutcome::Saved;
    case server::CommitOutcome::Aborted:
        return SaveOutcome::NotSaved;
    case server::CommitOutcome::Unknown:
        break;
    }
    return SaveOutcome::Unknown;
}

// Takes over a doubtful save from an earlier run, leaving the same state as a commit in doubt in
// applyUpdates: the next save first asks about this token. It replaces any unsettled save already
// held.
void SDCOMConnection::adoptUnsettledSave(const QString& token,
                                         const std::vector<std::pair<SClientDataSet*, server::Delta>>& sent)
{
    auto unsettled = std::make_unique<UnsettledSave>();
    unsettled->token = token;
    unsettled->detail = QStringLiteral("La grabación quedó sin confirmar al cerrarse el programa la vez anterior.");
    for (const auto& [ds, delta] : sent)
        unsettled->sent.emplace_back(ds, delta);
    m_unsettled = std::move(unsettled);
}

void SDCOMConnection::loseNextCommitReply(bool committed)
{
    appServer().loseNextCommitReply(committed);
}

// Returns only when nothing of the earlier save can be sent twice. Otherwise it throws and
// m_unsettled stays, so the next save asks again.
void SDCOMConnection::settleEarlierSave()
{
    if (!m_unsettled)
        return;
    server::Transport& server = appServer();
    server::CommitOutcome outcome = server::CommitOutcome::Unknown;
    call(QStringLiteral("Consultando si se guardó la vez anterior…"),
         [&] { outcome = server.saveOutcome(m_unsettled->token); });
    switch (outcome) {
    case server::CommitOutcome::Unknown:
        throw ESaveUnsettled(
            QStringLiteral("Todavía no se sabe si se guardaron los cambios de la vez anterior, cuando se "
                           "perdió la conexión al confirmar; no se enviaron de nuevo y siguen pendientes. "
                           "Guarde otra vez cuando el servidor responda.\n%1")
                .arg(m_unsettled->detail));
    case server::CommitOutcome::Aborted:
        // The reset has to come first, since journalPending writes nothing while m_unsettled is
        // set.
        m_unsettled.reset(); // nothing of it is in the database: pending as any change
        forgetToken();
        journalPending(m_dataSets);
        return;
    case server::CommitOutcome::Committed:
        break;
    }
    auto& sent = m_unsettled->sent;
    std::erase_if(sent, [](auto& entry) {
        SClientDataSet* ds = entry.first;
        // The dataset is gone or has no pending changes, so nothing of it could be sent again.
        if (!ds || ds->changeCount() == 0)
            return true;
        // An equal delta means that exactly what was committed is still pending, so it can be
        // merged. If a row was added since, merging would pass it off as saved and sending would
        // write the earlier rows twice, so the entry stays.
        if (ds->delta() != entry.second)
            return false;
        ds->mergeChangeLog();
        return true;
    });
    if (sent.empty()) {
        m_unsettled.reset();
        journalPending(m_dataSets);
        return;
    }
    // The entries left keep blocking saves until their datasets have no changes, or again just
    // those that were sent.
    throw ESaveUnsettled(
        QStringLiteral("Los cambios de %1 que se enviaron la vez anterior sí se guardaron, pero se "
                       "modificaron después; para no guardarlos dos veces, cancele los cambios y vuelva a "
                       "hacer los nuevos.")
            .arg(sent.front().first->name()));
}

void SDCOMConnection::failNextApplyAfter(int statements)
{
    appServer().failNextApplyAfter(statements);
}

void SDCOMConnection::setBeforeStatement(std::function<void(int)> hook)
{
    appServer().setBeforeStatement(std::move(hook));
}

server::Backend* SDCOMConnection::localBackend() const
{
    return m_server ? m_server->localBackend() : nullptr;
}

QString SDCOMConnection::checkLogin(const QString& user, const QString& password)
{
    server::Transport& server = appServer();
    server::LoginOutcome outcome = server::LoginOutcome::Refused;
    // Cleared before the call, so a login that ends in an exception does not leave an earlier
    // answer standing.
    m_loginMayTryAgain = false;
    call(QStringLiteral("Comprobando el usuario…"), [&] { outcome = server.login(user, password); });
    // Read again because a remote server's engine name is known only after the login.
    m_engineName = server.engineName();
    // Decided by the outcome, not by its words, which may change with the language.
    m_loginMayTryAgain = outcome == server::LoginOutcome::Refused;
    return server::loginMessage(outcome);
}

} // namespace orvane
