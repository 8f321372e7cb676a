// SPDX-License-Identifier: Apache-2.0
#pragma once

// The exports' readers of the host's texts: counted BSTRs and null-terminated UTF-16.
// Each copies the text; a null pointer reads as the empty text.

#include "platform/com/bstr.h"

#include <QString>

#include <string>

namespace orvane {

// The code units are copied as they are: QString::fromUtf16 would take a leading
// U+FEFF or U+FFFE for a byte-order mark, dropping it or swapping every unit after it.
inline QString fromBstr(BSTR text)
{
    return text ? QString(reinterpret_cast<const QChar*>(text), qsizetype(SysStringLen(text))) : QString();
}

inline QString fromUtf16(const char16_t* text)
{
    return text ? QString(reinterpret_cast<const QChar*>(text), qsizetype(std::char_traits<char16_t>::length(text)))
                : QString();
}

} // namespace orvane
