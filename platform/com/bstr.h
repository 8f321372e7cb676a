// SPDX-License-Identifier: Apache-2.0
#pragma once

// Counted UTF-16 strings as the host and the module exchange them.
//
// A BSTR points at the first character; the 32-bit byte length sits just before it
// and a null character just after the last one. Host and module both link this one
// library, so either side may free what the other allocated. A null BSTR is a valid
// value everywhere and reads as the empty text.

#include "platform/com/export.h"

#include <cstdint>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

extern "C" {

// Copies the null-terminated text |text|. Returns null for a null |text| or when
// memory runs out. The caller owns the result and frees it with SysFreeString.
ORVANE_COM_EXPORT BSTR SysAllocString(const OLECHAR* text);

// Allocates |length| characters and copies them from |text|, which may hold nulls;
// a null |text| leaves the characters zeroed. Returns null when memory runs out.
ORVANE_COM_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);

// Frees a BSTR from this library; null is accepted and ignored.
ORVANE_COM_EXPORT void SysFreeString(BSTR text);

// Number of characters, not counting the terminator; 0 for null.
ORVANE_COM_EXPORT std::uint32_t SysStringLen(BSTR text);
}
