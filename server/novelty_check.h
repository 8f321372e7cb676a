// SPDX-License-Identifier: Apache-2.0
#pragma once

// The save's own check of the novelties it writes, inside its transaction and before
// any row is written: every novelty inserted or changed passes the rules again
// (rules/novelty_rules.h) against what the database holds now, and the inserted ones
// that repeat a saved novelty (same company, concept and payment day) are found.
// What the check read is held until the transaction ends (Backend::rowShareLock,
// Backend::lockKey), so a block or a second clerk's save meets it or waits for it.

#include "server/app_server.h"
#include "server/backend.h"
#include "server/data_packet.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvane::server {

// The novelty the rules refuse: where it is in the deltas, and the message that names
// its contract and the rule it breaks.
struct NoveltyRefusal {
    int deltaIndex = 0;
    int changeIndex = 0;
    QString message;
};

// Checks every inserted or changed novelty of |deltas| (those of providers that write
// nm_noved) for |user|, the session's user, in the rules' order; the first that fails
// is returned. Runs in the caller's open transaction; raises EDatabaseError when a
// read fails.
std::optional<NoveltyRefusal> checkNovelties(Backend& backend, const QString& user, const std::vector<Delta>& deltas);

// The inserted novelties of |deltas| whose contract already has a saved novelty of the
// same company, concept and payment day (the time of day set aside), in the order of
// the deltas; after it, until the transaction ends, no other save of those days runs.
std::vector<SavedNovelty> findDuplicates(Backend& backend, const std::vector<Delta>& deltas);

// Both, as a save runs them for |user| in its open transaction: raises ApplyError for
// the first novelty the rules refuse, then DuplicateNovelties when some repeat saved
// ones and |options| refuse them. Otherwise returns, per delta, the changes to leave
// out (DuplicatePolicy::Skip), and says which in |result|.
std::vector<std::vector<bool>> checkSave(Backend& backend, const QString& user, const std::vector<Delta>& deltas,
                                         const SaveOptions& options, SaveResult* result);

} // namespace orvane::server
