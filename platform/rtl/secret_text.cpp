// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/secret_text.h"

#include <string.h>

namespace orvane {

void wipeBytes(void* data, std::size_t size)
{
    if (data && size)
        explicit_bzero(data, size);
}

void wipeText(QString& text)
{
    // Only an allocated block can be written; a literal lives in read-only memory and
    // never held what was typed.
    QString::DataPointer& d = text.data_ptr();
    if (d.d_ptr() && d.size)
        wipeBytes(d.data(), std::size_t(d.size) * sizeof(char16_t));
    text = QString();
}

void wipeText(std::u16string& text)
{
    wipeBytes(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

} // namespace orvane
