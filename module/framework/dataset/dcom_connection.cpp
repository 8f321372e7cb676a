#include "module/framework/dataset/dcom_connection.h"

#include "module/framework/dataset/client_dataset.h"
#include "platform/rtl/exception.h"
#include "server/app_server.h"

namespace orvane {

SDCOMConnection::SDCOMConnection(QObject* parent)
    : QObject(parent)
{
}

SDCOMConnection::~SDCOMConnection()
{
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
    m_server = server::AppServer::connect({protocol, alias, server, false});
}

void SDCOMConnection::close()
{
    m_server.reset();
}

QString SDCOMConnection::engineName() const
{
    return m_server ? m_server->backend().engineName() : QString();
}

server::AppServer& SDCOMConnection::appServer() const
{
    if (!m_server)
        throw EDatabaseError(QStringLiteral("Not connected to the application server"));
    return *m_server;
}

server::DataPacket SDCOMConnection::getRecords(const QString& provider, const QString& commandText, const QVariantList& params)
{
    return appServer().getRecords(provider, commandText, params);
}

void SDCOMConnection::applyUpdates(const QList<SClientDataSet*>& dataSets)
{
    std::vector<server::Delta> deltas;
    QList<SClientDataSet*> sent;
    for (SClientDataSet* ds : dataSets) {
        if (ds->active())
            ds->checkBrowseMode();
        if (ds->changeCount() == 0)
            continue;
        deltas.push_back(ds->delta());
        sent << ds;
    }
    if (deltas.empty())
        return;
    try {
        appServer().applyUpdates(deltas);
    } catch (const server::ApplyError& e) {
        throw EDatabaseError(QStringLiteral("%1: %2").arg(sent.value(e.deltaIndex())->name(), e.message()));
    }
    for (SClientDataSet* ds : sent)
        ds->mergeChangeLog();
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
    return server::loginMessage(appServer().login(user, password));
}

} // namespace orvane
