// SPDX-License-Identifier: Apache-2.0
// The rules as the form and the save both apply them: each case the values and the
// message the clerk reads ("" when the values pass).

#include "rules/novelty_rules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;

namespace {

// Checks the novelty rules as plain function calls on literal values, with no database or fixture.
// One table pairs each call with the exact text it must return, where an empty text means the
// values pass. A second, smaller table checks which of the two amounts, quantity or value, the
// limits cover for a given mode. Messages are compared whole, so a change of wording or
// punctuation in a rule has to be made here too.
const char* const kBlocked = "Periodo de Pago se encuentra bloqueado!!.Consulte al Administrador del Sistema!!!";
const char* const kNoPeriod = "Periodo de Pago no se ha definido.Consulte al Administrador del Sistema!!!";
const char* const kAbove = "Valor excede el Tope Maximo asignado a este Concepto";
const char* const kBelow = "Valor Menor Que el Tope Minimo asignado a este Concepto";
// Expected for two different refusals: a concept the user was not granted, and a balance concept,
// which is refused even to a granted user of type D.
const char* const kNotGranted = "Concepto no está Autorizado para Este Usuario!!!";
const char* const kInactive = "Contrato no se encuentra Activo en Esta Empresa!!!";

TEST(NoveltyRules, EachRuleSaysItsMessageOrNothing)
{
    struct Case {
        const char* name;
        // Wrapping each call in a lambda lets rules with different parameter lists share one
        // table; nothing runs until the loop calls it.
        std::function<QString()> rule;
        const char* message;
    };
    // Limits take the amount, then the maximum, then the minimum, and both bounds are inclusive:
    // 100 passes against 100 and 100.01 does not. A minimum below zero is not enforced, as -1e9
    // passes against -5. A missing mark differs by rule: a period without one is open, a contract
    // without one is inactive. The cost centre mark is case-sensitive, so "s" asks for none.
    const Case cases[] = {
        {"a job level", [] { return rules::jobLevel(QStringLiteral("01")); }, ""},
        {"no job level", [] { return rules::jobLevel(std::nullopt); },
         "Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!"},
        {"applicable", [] { return rules::applicability(true, QStringLiteral("ANA"), QStringLiteral("DIAZ")); }, ""},
        {"not applicable", [] { return rules::applicability(false, QStringLiteral("ANA"), QStringLiteral("DIAZ")); },
         "Concepto no es Aplicable a Este Empleado :\rANA DIAZ"},
        {"cost centre wanted and there", [] { return rules::costCentre(QStringLiteral("S"), true); }, ""},
        {"cost centre wanted, none", [] { return rules::costCentre(QStringLiteral("S"), false); },
         "Centro de Costo No Existe para Esta Novedad.Verifique Contratos!!"},
        {"cost centre not wanted", [] { return rules::costCentre(QStringLiteral("s"), false); }, ""},
        {"no group", [] { return rules::prototypeGroup(false, false); },
         "No Existe Grupo de Prototipos Definido Para Este Empleado"},
        {"unknown group", [] { return rules::prototypeGroup(true, false); },
         "Grupo de Prototipos Definido Para Este Empleado no Existe en La Base de Datos"},
        {"known group", [] { return rules::prototypeGroup(true, true); }, ""},
        {"no period", [] { return rules::period(false, QString()); }, kNoPeriod},
        {"blocked period", [] { return rules::period(true, QStringLiteral("S")); }, kBlocked},
        {"open period", [] { return rules::period(true, QStringLiteral("N")); }, ""},
        {"period of no mark", [] { return rules::period(true, QString()); }, ""},
        {"at the maximum", [] { return rules::limits(100, 100, 10); }, ""},
        {"above the maximum", [] { return rules::limits(100.01, 100, 10); }, kAbove},
        {"at the minimum", [] { return rules::limits(10, 100, 10); }, ""},
        {"below the minimum", [] { return rules::limits(9.99, 100, 10); }, kBelow},
        {"limits of 0 and below", [] { return rules::limits(-1e9, 0, -5); }, ""},
        {"user of type D", [] { return rules::conceptGranted(QStringLiteral("D"), false, QStringLiteral("N")); }, ""},
        {"granted", [] { return rules::conceptGranted(QStringLiteral("N"), true, QStringLiteral("N")); }, ""},
        {"not granted", [] { return rules::conceptGranted(QStringLiteral("N"), false, QStringLiteral("N")); },
         kNotGranted},
        {"a balance concept", [] { return rules::conceptGranted(QStringLiteral("D"), true, QStringLiteral("S")); },
         kNotGranted},
        {"active contract", [] { return rules::contractActive(true, QStringLiteral("A")); }, ""},
        {"inactive contract", [] { return rules::contractActive(true, QStringLiteral("I")); }, kInactive},
        {"contract of no mark", [] { return rules::contractActive(true, std::nullopt); }, kInactive},
        {"no such contract", [] { return rules::contractActive(false, QStringLiteral("A")); }, kInactive},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which one failed. toStdString gives UTF-8, which the accented literals must match byte for
    // byte.
    for (const Case& c : cases)
        EXPECT_EQ(c.rule().toStdString(), c.message) << c.name;
}

TEST(NoveltyRules, TheLimitsApplyToTheAmountTheConceptTakes)
{
    struct Case {
        const char* mode;
        bool quantity, value;
    };
    // "V" limits the value alone and "C" the quantity alone; an unknown or empty mode limits both.
    // Case is spelled out in each element because the loop cannot deduce a type from bare nested
    // braces.
    for (const Case& c :
         {Case{"V", false, true}, Case{"C", true, false}, Case{"X", true, true}, Case{"", true, true}}) {
        const rules::LimitedAmounts limited = rules::limitedAmounts(QString::fromLatin1(c.mode));
        EXPECT_EQ(limited.quantity, c.quantity) << c.mode;
        EXPECT_EQ(limited.value, c.value) << c.mode;
    }
}

} // namespace
