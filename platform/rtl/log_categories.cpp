// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/log_categories.h"

namespace orvane {

// Info and above by default: what an administrator reads without asking for more.
Q_LOGGING_CATEGORY(loginCategory, "orvane.login", QtInfoMsg)
Q_LOGGING_CATEGORY(saveCategory, "orvane.save", QtInfoMsg)
Q_LOGGING_CATEGORY(serverCategory, "orvane.server", QtInfoMsg)
Q_LOGGING_CATEGORY(sqlCategory, "orvane.sql", QtInfoMsg)
Q_LOGGING_CATEGORY(captureCategory, "orvane.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(hostCategory, "orvane.host", QtInfoMsg)

const QLoggingCategory& lcLogin()
{
    return loginCategory();
}
const QLoggingCategory& lcSave()
{
    return saveCategory();
}
const QLoggingCategory& lcServer()
{
    return serverCategory();
}
const QLoggingCategory& lcSql()
{
    return sqlCategory();
}
const QLoggingCategory& lcCapture()
{
    return captureCategory();
}
const QLoggingCategory& lcHost()
{
    return hostCategory();
}

} // namespace orvane
