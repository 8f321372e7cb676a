// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/exception.h"

namespace orvane {

Exception::Exception(QString message)
    : m_message(std::move(message)),
      m_utf8(m_message.toUtf8())
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_utf8.constData();
}

QString messageOf(const std::exception& error)
{
    const auto* ours = dynamic_cast<const Exception*>(&error);
    return ours ? ours->message() : QString::fromUtf8(error.what());
}

// Out-of-line destructors anchor each class's type information in this library.
EConvertError::~EConvertError() = default;
EDatabaseError::~EDatabaseError() = default;

} // namespace orvane
