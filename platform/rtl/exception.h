// SPDX-License-Identifier: Apache-2.0
#pragma once

// The runtime's error types. One style for the whole system: a failed check raises
// an Exception whose message is the text the user is to read, unchanged.

#include "platform/rtl/export.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

class ORVANE_RTL_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& message() const noexcept { return m_message; }
    // UTF-8 of message(); valid as long as the exception lives.
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that does not convert to the number or date asked for.
class ORVANE_RTL_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
    ~EConvertError() override;
};

// The data layer's error: a database, a provider or a dataset refused something.
class ORVANE_RTL_EXPORT EDatabaseError : public Exception {
public:
    using Exception::Exception;
    ~EDatabaseError() override;
};

// The text to show for any caught error: an Exception's message as raised, anything
// else by its what() read as UTF-8.
ORVANE_RTL_EXPORT QString messageOf(const std::exception& error);

} // namespace orvane
