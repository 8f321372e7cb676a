// SPDX-License-Identifier: Apache-2.0
#pragma once

// Symbols are hidden by default; what this library's headers mark is visible, to the
// library that defines it and to every one that includes it alike, so that a class
// keeps one type identity (its type info, for catch and dynamic_cast) across the
// host, the shared libraries and a dlopen'ed module.
#define ORVANE_RTL_EXPORT __attribute__((visibility("default")))
