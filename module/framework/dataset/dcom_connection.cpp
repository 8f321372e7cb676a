// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/dcom_connection.h"

#include "module/framework/dataset/ask_ahead.h"
#include "module/framework/dataset/client_dataset.h"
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

namespace orvane {

ESaveUnsettled::~ESaveUnsettled() = default;

struct SDCOMConnection::UnsettledSave {
    server::TransactionId id = 0;
    QString detail;
    // What each dataset sent; a dataset destroyed since has nothing left to settle.
    std::vector<std::pair<QPointer<SClientDataSet>, server::Delta>> sent;
};

SDCOMConnection::SDCOMConnection(QObject* parent)
    : QObject(parent)
    , m_worker(std::make_unique<ServerWorker>())
{
}

SDCOMConnection::~SDCOMConnection()
{
    // The session ends with the connection (the module's unload), not at its expiry.
    if (m_server) {
        try {
            m_server->logout();
        } catch (const EDatabaseError&) {
        }
    }
    m_server.reset();
    if (m_askAhead) {
        m_askAhead->forgetServer();
        m_askAhead->m_connection = nullptr;
    }
    // Datasets that outlive their connection must not keep pointing at it.
    const QList<SClientDataSet*> attached = m_dataSets;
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
    if (m_askAhead)
        m_askAhead->forgetServer();
    // The connection in use stays until the new one is made.
    std::unique_ptr<server::Transport> opened;
    call(QStringLiteral("Conectando con el servidor de base de datos…"), [&] {
        if (protocol == QLatin1String("orvane"))
            opened = server::remote::connectRemote(server, alias);
        else
            opened = std::make_unique<server::LocalTransport>(server::AppServer::connect({protocol, alias, server, false}));
    });
    m_server = std::move(opened);
    m_engineName = m_server->engineName(); // orvane-server's, once the login has asked it
}

void SDCOMConnection::selectCompany(int company)
{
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

void SDCOMConnection::call(const QString& what, const std::function<void()>& job)
{
    try {
        m_worker->run(m_server ? m_server->localBackend() : nullptr, what, job);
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
    if (std::exchange(m_reachable, reachable) != reachable)
        emit reachabilityChanged();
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
    return m_aheadWindow >= 0 ? std::min(m_aheadWindow, m_server->aheadWindow()) : m_server->aheadWindow();
}

server::DataPacket SDCOMConnection::getRecords(const QString& provider, const QString& commandText, const QVariantList& params,
                                              const QStringList& keep)
{
    if (m_askAhead)
        if (std::optional<server::DataPacket> answer = m_askAhead->answerFor(provider, commandText, params))
            return std::move(*answer);
    server::Transport& server = appServer();
    server::DataPacket packet;
    call(QStringLiteral("Leyendo datos del servidor…"), [&] { packet = server.getRecords(provider, commandText, params, keep); });
    return packet;
}

void SDCOMConnection::applyUpdates(const QList<SClientDataSet*>& dataSets)
{
    applyUpdates(dataSets, server::SaveOptions{});
}

server::SaveResult SDCOMConnection::applyUpdates(const QList<SClientDataSet*>& dataSets, const server::SaveOptions& options)
{
    for (SClientDataSet* ds : dataSets)
        if (ds->active())
            ds->checkBrowseMode();
    settleEarlierSave();
    std::vector<server::Delta> deltas;
    QList<SClientDataSet*> sent;
    for (SClientDataSet* ds : dataSets) {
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
    server::Transport& server = appServer();
    server::SaveResult result;
    try {
        call(QStringLiteral("Guardando %1 novedades…").arg(QLocale(QLocale::Spanish).toString(qulonglong(changes))),
             [&] { result = server.applyUpdates(deltas, options); });
    } catch (const server::CommitInDoubt& e) {
        auto unsettled = std::make_unique<UnsettledSave>();
        unsettled->id = e.id();
        unsettled->detail = e.message();
        for (qsizetype i = 0; i < sent.size(); ++i)
            unsettled->sent.emplace_back(sent[i], deltas[std::size_t(i)]);
        m_unsettled = std::move(unsettled);
        throw ESaveUnsettled(QStringLiteral("Se perdió la conexión al confirmar; no se sabe si los cambios se guardaron. "
                                            "Siguen pendientes y no se enviarán de nuevo hasta saberlo: guarde otra vez "
                                            "cuando el servidor responda.\n%1")
                                 .arg(e.message()));
    } catch (const server::ConnectionLost& e) {
        throw EConnectionLost(QStringLiteral("Se perdió la conexión con el servidor; no se guardó ningún cambio.\n%1").arg(e.message()));
    } catch (const server::ApplyError& e) {
        throw EDatabaseError(QStringLiteral("%1: %2").arg(sent.value(e.deltaIndex())->name(), e.message()));
    }
    // What the server left out was not written: those rows go, the others are saved.
    std::map<int, std::vector<int>> leftOut;
    for (const server::SavedNovelty& n : result.skipped)
        leftOut[n.deltaIndex].push_back(n.changeIndex);
    for (const auto& [delta, changes] : leftOut)
        if (delta >= 0 && delta < sent.size())
            sent[delta]->dropInsertions(changes);
    for (SClientDataSet* ds : sent)
        ds->mergeChangeLog();
    return result;
}

void SDCOMConnection::settleEarlierSave()
{
    if (!m_unsettled)
        return;
    server::Transport& server = appServer();
    server::CommitOutcome outcome = server::CommitOutcome::Unknown;
    call(QStringLiteral("Consultando si se guardó la vez anterior…"), [&] { outcome = server.outcome(m_unsettled->id); });
    switch (outcome) {
    case server::CommitOutcome::Unknown:
        throw ESaveUnsettled(QStringLiteral("Todavía no se sabe si se guardaron los cambios de la vez anterior, cuando se "
                                            "perdió la conexión al confirmar; no se enviaron de nuevo y siguen pendientes. "
                                            "Guarde otra vez cuando el servidor responda.\n%1")
                                 .arg(m_unsettled->detail));
    case server::CommitOutcome::Aborted:
        m_unsettled.reset(); // nothing of it is in the database: pending as any change
        return;
    case server::CommitOutcome::Committed:
        break;
    }
    auto& sent = m_unsettled->sent;
    std::erase_if(sent, [](auto& entry) {
        SClientDataSet* ds = entry.first;
        if (!ds || ds->changeCount() == 0)
            return true;
        if (ds->delta() != entry.second)
            return false;
        ds->mergeChangeLog();
        return true;
    });
    if (sent.empty()) {
        m_unsettled.reset();
        return;
    }
    throw ESaveUnsettled(QStringLiteral("Los cambios de %1 que se enviaron la vez anterior sí se guardaron, pero se "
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

QString SDCOMConnection::checkLogin(const QString& user, const QString& password)
{
    server::Transport& server = appServer();
    server::LoginOutcome outcome = server::LoginOutcome::Refused;
    call(QStringLiteral("Comprobando el usuario…"), [&] { outcome = server.login(user, password); });
    m_engineName = server.engineName();
    return server::loginMessage(outcome);
}

bool SDCOMConnection::mayTryAgain(const QString& refusal)
{
    return refusal == server::loginMessage(server::LoginOutcome::Refused);
}

} // namespace orvane
