// SPDX-License-Identifier: Apache-2.0
#pragma once

#if defined(ORVANE_FRAMEWORK_BUILDING)
// Gives a symbol default visibility, so other shared objects can link to it.
#define ORVANE_FRAMEWORK_EXPORT __attribute__((visibility("default")))
#else
#define ORVANE_FRAMEWORK_EXPORT __attribute__((visibility("default")))
#endif
