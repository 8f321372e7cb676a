// SPDX-License-Identifier: Apache-2.0
#pragma once

#if defined(ORVANE_APPSERVER_BUILDING)
// Keeps marked symbols exported even when the library hides symbols by default.
#define ORVANE_SERVER_EXPORT __attribute__((visibility("default")))
#else
#define ORVANE_SERVER_EXPORT
#endif
