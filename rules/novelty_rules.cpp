// SPDX-License-Identifier: Apache-2.0
#include "rules/novelty_rules.h"

#include <QChar>

namespace orvane::rules {

// Decides, from values the caller has already looked up, whether a novelty may be captured, and
// words the refusal. The functions share no state and do not call one another, except that
// costCentre asks needsCostCentre first, so a caller may run them in any order and must test each
// result for emptiness.
QString jobLevel(const std::optional<QString>& level)
{
    if (level)
        return {};
    return QStringLiteral("Código de Nivel de Cargo no se encuentra Definido para Este Empleado!!!");
}

QString applicability(bool listed, const QString& givenNames, const QString& surnames)
{
    if (listed)
        return {};
    return QStringLiteral("Concepto no es Aplicable a Este Empleado :") + QChar(13) + givenNames + QLatin1Char(' ')
        + surnames;
}

bool needsCostCentre(const QString& exiCcos)
{
    return exiCcos == QLatin1String("S");
}

QString costCentre(const QString& exiCcos, bool contractHasCostCentre)
{
    if (!needsCostCentre(exiCcos) || contractHasCostCentre)
        return {};
    return QStringLiteral("Centro de Costo No Existe para Esta Novedad.Verifique Contratos!!");
}

QString prototypeGroup(bool contractHasGroup, bool groupExists)
{
    // Tested first because groupExists says nothing about a contract that names no group.
    if (!contractHasGroup)
        return QStringLiteral("No Existe Grupo de Prototipos Definido Para Este Empleado");
    if (!groupExists)
        return QStringLiteral("Grupo de Prototipos Definido Para Este Empleado no Existe en La Base de Datos");
    return {};
}

QString period(bool found, const QString& blocked)
{
    if (!found)
        return QStringLiteral("Periodo de Pago no se ha definido.Consulte al Administrador del Sistema!!!");
    if (blocked == QLatin1String("S"))
        return QStringLiteral("Periodo de Pago se encuentra bloqueado!!.Consulte al Administrador del Sistema!!!");
    return {};
}

QString limits(double amount, double maximum, double minimum)
{
    // With a maximum of 100, 100 passes and 100.01 is refused; with a maximum of 0, any amount
    // gets past this test. The maximum is tested before the minimum, so its message wins if both
    // are broken.
    if (maximum > 0 && amount > maximum)
        return QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto");
    if (minimum > 0 && amount < minimum)
        return QStringLiteral("Valor Menor Que el Tope Minimo asignado a este Concepto");
    return {};
}

LimitedAmounts limitedAmounts(const QString& capComo)
{
    if (capComo == QLatin1String("V"))
        return {.quantity = false, .value = true};
    if (capComo == QLatin1String("C"))
        return {.quantity = true, .value = false};
    // The struct's defaults leave both amounts limited.
    return {};
}

QString conceptGranted(const QString& userType, bool grantedToUser, const QString& resSald)
{
    // The res_sald test binds both branches: a user of type "D" is still refused a concept whose
    // res_sald is "S" or empty.
    if (resSald == QLatin1String("N") && (userType == QLatin1String("D") || grantedToUser))
        return {};
    return QStringLiteral("Concepto no está Autorizado para Este Usuario!!!");
}

QString contractActive(bool found, const std::optional<QString>& indActi)
{
    // As the contract list reads them: ind_acti <> 'I', which no null passes.
    if (found && indActi && *indActi != QLatin1String("I"))
        return {};
    return QStringLiteral("Contrato no se encuentra Activo en Esta Empresa!!!");
}

} // namespace orvane::rules
