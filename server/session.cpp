// SPDX-License-Identifier: Apache-2.0
#include "server/session.h"

#include "server/backend.h"

#include <QCoreApplication>

namespace orvane::server {

// Builds what the server knows of a user from the database: first the type, then, for a chosen
// company, the set of concepts that mayCapture consults. The user must match exactly one row, and
// so must a company other than 0.
SessionInfo loadSessionInfo(Backend& backend, const QString& user, int company)
{
    SessionInfo info;
    info.user = user;
    info.company = company;
    const DataPacket row =
        backend.query(QStringLiteral("select tip_usua from gn_usuar where cod_usua = :pcodusua"), {user});
    if (row.rowCount() != 1)
        throw EDatabaseError(QString::fromUtf8("The user %1 does not exist").arg(user));
    info.userType = row.value(0, 0).toString().trimmed();
    // Without a company the set stays empty, so mayCapture refuses every concept.
    if (company == 0)
        return info;
    if (backend.query(QStringLiteral("select cod_empr from gn_empre where cod_empr = :pcodempr"), {company}).rowCount()
        != 1)
        throw EDatabaseError(QString::fromUtf8("The company %1 does not exist").arg(company));
    // Type "D" skips the grants in nm_uconc; other users get only concepts that are granted to
    // them for this company.
    const DataPacket concepts = info.userType == QLatin1String("D")
        ? backend.query(QStringLiteral("select cod_conc from nm_conce where cod_empr = :pcodempr and res_sald = 'N'"),
                        {company})
        : backend.query(
            QStringLiteral("select a.cod_conc from nm_conce a, nm_uconc b where a.cod_empr = :pcodempr "
                           "and b.cod_empr = a.cod_empr and b.cod_conc = a.cod_conc and b.cod_usua = :pcodusua "
                           "and a.res_sald = 'N'"),
            {company, user});
    for (qsizetype r = 0; r < concepts.rowCount(); ++r)
        info.concepts.insert(concepts.value(r, 0).toInt());
    return info;
}

} // namespace orvane::server
