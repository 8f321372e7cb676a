/*
 * Gives declarations default symbol visibility while ORVANE_REMOTE_BUILDING is defined, nothing
 * otherwise.
 */
#pragma once

#if defined(ORVANE_REMOTE_BUILDING)
#define ORVANE_REMOTE_EXPORT __attribute__((visibility("default")))
#else
#define ORVANE_REMOTE_EXPORT
#endif
