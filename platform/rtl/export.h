// SPDX-License-Identifier: Apache-2.0
#pragma once

// Error classes must keep one type identity across the host, the framework and a
// dlopen'ed module, so the declaring side marks everything visible, not only the
// library that defines it.
#define ORVANE_RTL_EXPORT __attribute__((visibility("default")))
