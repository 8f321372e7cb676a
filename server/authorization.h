// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the application server lets a session read and write. The client is not
// trusted: a provider answers only the query texts registered for it (byte for byte
// as its dataset sends them; for the master dataset, its text wrapped around a
// condition the reader below accepts), and only the novelty provider writes, only
// nm_noved rows of the session's company and of concepts the user may capture, with
// act_usua set to the session's user whatever the client sent.

#include "server/data_packet.h"
#include "server/export.h"
#include "server/session.h"

#include "platform/rtl/exception.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace orvane::server {

struct ProviderDef;

// A read or a write the server does not allow; nothing was run.
class ORVANE_SERVER_EXPORT EAccessRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~EAccessRefused() override;
};

// Raises EAccessRefused unless |provider| answers |commandText| for |session|: a
// registered text, or the master's wrapped text; company parameters (pCodEmpr and
// the like) must name the session's company.
ORVANE_SERVER_EXPORT void authorizeQuery(const ProviderDef& provider, const QString& commandText,
                                         const QVariantList& params, const SessionInfo& session);

// Whether |where| (what follows "where " in the master's text) is a condition over
// the columns of |table|, qualified "m.", with placeholders for every value: a
// comparison, [NOT] IN, [NOT] BETWEEN, IS [NOT] NULL, [NOT] LIKE with an ESCAPE,
// joined by AND, NOT and parentheses, OR only inside them. Anything else (a subquery, a function,
// another table, a literal, a comment, ";") is refused. Empty when accepted, else why.
ORVANE_SERVER_EXPORT QString checkMasterCondition(const QString& where, const QString& table);

// Raises EAccessRefused unless every change of |deltas| is one |session| may make
// (a row naming another user in act_usua included); sets act_usua of each inserted or
// modified row to the session's user.
ORVANE_SERVER_EXPORT void authorizeDeltas(std::vector<Delta>& deltas, const SessionInfo& session);

} // namespace orvane::server
