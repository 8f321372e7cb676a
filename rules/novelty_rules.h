// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rules a novelty must pass, written once for the capture form's checks and for
// the server's check of a save. Each takes plain values and returns the message the
// clerk is shown when the values break the rule, or an empty string when they pass.
// None reads a dataset, a database or the clock; each can be called from any thread.

#include <QString>

#include <optional>

namespace orvane::rules {

// The contract's job level: none when the contract has no job row or its level is null.
QString jobLevel(const std::optional<QString>& level);

// Whether the concept may be paid to the job level (|listed|: the pair is in nm_nconc);
// the message names the employee.
QString applicability(bool listed, const QString& givenNames, const QString& surnames);

// A concept whose exi_ccos is "S" needs the contract's cost centre.
bool needsCostCentre(const QString& exiCcos);
QString costCentre(const QString& exiCcos, bool contractHasCostCentre);

// The contract's prototype group: none, or not among the company's groups.
QString prototypeGroup(bool contractHasGroup, bool groupExists);

// The payment period: |found| when a period covers the payment date; |blocked| is the
// blo_nove of the first one found.
QString period(bool found, const QString& blocked);

// A limit takes part only when it is above 0; a number equal to a limit passes.
QString limits(double amount, double maximum, double minimum);

// Which of a novelty's amounts the concept's limits apply to: the one its capture
// mode takes ("V" the value, "C" the quantity), both for any other mode.
struct LimitedAmounts {
    bool quantity = true;
    bool value = true;
};
LimitedAmounts limitedAmounts(const QString& capComo);

// The concept is one the user may capture: of those not kept for balances (res_sald
// "N"), all for a user of type "D", the ones granted in nm_uconc for any other.
QString conceptGranted(const QString& userType, bool grantedToUser, const QString& resSald);

// The contract exists in the company and is not inactive (ind_acti "I" or none).
QString contractActive(bool found, const std::optional<QString>& indActi);

} // namespace orvane::rules
