// SPDX-License-Identifier: Apache-2.0
#pragma once

// Wiping a password where it lies, before its memory goes back to the allocator, so
// that no copy of it outlives the login (in a core dump, say). A QString is wiped in
// place, in every copy that shares its characters: writing through it the ordinary
// way would detach first and blank only a fresh copy.

#include "platform/rtl/export.h"

#include <QString>

#include <cstddef>
#include <string>

namespace orvane {

// Zeroes |size| bytes at |data| in a way the compiler may not leave out.
ORVANE_RTL_EXPORT void wipeBytes(void* data, std::size_t size);
// Zeroes the characters of |text| and of every QString sharing them, then empties it.
// Text the QString does not own (literals, raw data) is only let go of.
ORVANE_RTL_EXPORT void wipeText(QString& text);
ORVANE_RTL_EXPORT void wipeText(std::u16string& text);

} // namespace orvane
