// SPDX-License-Identifier: Apache-2.0
#pragma once

// Symbols are hidden by default; this library exports only what its header marks.
#if defined(ORVANE_COM_BUILDING)
#define ORVANE_COM_EXPORT __attribute__((visibility("default")))
#else
#define ORVANE_COM_EXPORT
#endif
