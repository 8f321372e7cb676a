// SPDX-License-Identifier: Apache-2.0
#include "forms/accessible_texts.h"

#include "module/framework/accessible_names.h"

namespace orvane {

// Passes nameForAccessibility() the form and one table, each row holding a control's object name,
// the short name to announce and a longer description. The object names are plain strings the
// compiler does not check, so renaming a control means changing its row too. Their numbers give no
// hint of the purpose: QzFecha4 fills the payment date and QzFecha3 the novelty date, as their
// click handlers show. Keys such as F3 or Ctrl+Mayús+V are only text here and bind nothing, so a
// changed shortcut has to be corrected here by hand. The texts are Spanish, like the form's
// messages.
void nameCaptureControls(QWidget* form)
{
    // Each says what the control does, with its key where it has one: the captions
    // (">", "…", an icon) say nothing to a screen reader.
    nameForAccessibility(
        form,
        {
            {"SpeedButton5", QStringLiteral("Buscar concepto"),
             QStringLiteral("Abre la búsqueda de conceptos por nombre o código (F3)")},
            {"DBEnom_conc", QStringLiteral("Descripción del concepto"),
             QStringLiteral("Nombre del concepto elegido; solo lectura")},
            {"DBEabr_conc", QStringLiteral("Abreviatura del concepto"),
             QStringLiteral("Abreviatura del concepto elegido; solo lectura")},
            {"QzFecha4", QStringLiteral("Calendario de la fecha de pago"),
             QStringLiteral("Abre un calendario para elegir la fecha de pago")},
            {"QzFecha3", QStringLiteral("Calendario de la fecha de la novedad"),
             QStringLiteral("Abre un calendario para elegir la fecha de la novedad")},
            {"IncludeBtn", QStringLiteral("Asociar"),
             QStringLiteral("Genera la novedad para los contratos seleccionados (Ctrl+Derecha)")},
            {"IncAllBtn", QStringLiteral("Asociar todos"),
             QStringLiteral("Genera la novedad para todos los contratos (Ctrl+Mayús+Derecha)")},
            {"ExcludeBtn", QStringLiteral("Desasociar"),
             QStringLiteral("Retira las novedades seleccionadas (Ctrl+Izquierda)")},
            {"ExAllBtn", QStringLiteral("Desasociar todos"),
             QStringLiteral("Retira todas las novedades (Ctrl+Mayús+Izquierda)")},
            {"SpeedButton6", QStringLiteral("Confirmar corrección"),
             QStringLiteral(
                 "Confirma la corrección que se está escribiendo en la cuadrícula de novedades (Ctrl+Intro)")},
            {"VerificarBtn", QStringLiteral("Verificar"),
             QStringLiteral("Revisa los contratos seleccionados sin generar novedades (Ctrl+Mayús+V)")},
            {"DBGrdEmpleado", QStringLiteral("Contratos"),
             QStringLiteral("Contratos de la empresa que pueden recibir la novedad")},
            {"DBGrdNovedad", QStringLiteral("Novedades"), QStringLiteral("Novedades generadas, pendientes de guardar")},
            {"DBGrdGuardadas", QStringLiteral("Novedades guardadas"),
             QStringLiteral("Novedades ya guardadas del concepto y la fecha de pago en pantalla")},
        });
}

} // namespace orvane
