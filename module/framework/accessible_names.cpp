// SPDX-License-Identifier: Apache-2.0
#include "module/framework/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QRegularExpression>
#include <QWidget>

namespace orvane {

namespace {

// Names widgets in passes whose order matters. The caller's texts go first and replace whatever
// name was there; Qt's own controls follow, then buttons named from their tooltips, and last the
// lists of combo boxes, which borrow a name given earlier. The later passes leave alone what
// already has a usable name, so calling again fills only the gaps.
bool speaks(const QString& text)
{
    // Two letters on one line count as speech: "OK" passes, while ">", "…" and a lone "X" do not.
    static const QRegularExpression words(QStringLiteral("\\p{L}.*\\p{L}"));
    return words.match(text).hasMatch();
}

void name(QWidget* widget, const QString& text, const QString& description)
{
    widget->setAccessibleName(text);
    widget->setAccessibleDescription(description);
}

} // namespace

void nameForAccessibility(QWidget* root, const std::vector<AccessibleText>& texts)
{
    for (const AccessibleText& t : texts) {
        const QString objectName = QLatin1String(t.objectName);
        if (root->objectName() == objectName)
            name(root, t.name, t.description);
        for (QWidget* widget : root->findChildren<QWidget*>(objectName))
            name(widget, t.name, t.description);
    }
    // Qt's own controls, which speak English or nothing.
    const std::vector<AccessibleText> qts = {
        {"ScrollLeftButton", QStringLiteral("Pestañas anteriores"),
         QStringLiteral("Muestra las pestañas que no caben a la izquierda")},
        {"ScrollRightButton", QStringLiteral("Pestañas siguientes"),
         QStringLiteral("Muestra las pestañas que no caben a la derecha")},
        {"qt_toolbar_ext_button", QStringLiteral("Más botones"),
         QStringLiteral("Muestra los botones que no caben en la barra")},
    };
    // A Spanish name set by an earlier call speaks and does not start with "Scroll", so it stays.
    for (const AccessibleText& t : qts)
        for (QWidget* widget : root->findChildren<QWidget*>(QLatin1String(t.objectName)))
            if (!speaks(widget->accessibleName()) || widget->accessibleName().startsWith(QLatin1String("Scroll")))
                name(widget, t.name, t.description);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (speaks(button->text()) || !button->accessibleName().isEmpty() || button->toolTip().isEmpty())
            continue;
        // A tooltip "Guardar\nCtrl+S" gives the name "Guardar" and the description "Guardar,
        // Ctrl+S".
        name(button, button->toolTip().section(QLatin1Char('\n'), 0, 0),
             button->toolTip().replace(QLatin1Char('\n'), QLatin1String(", ")));
    }
    // A combo box still without a name is skipped, and its list can be named by a later call.
    for (QComboBox* combo : root->findChildren<QComboBox*>())
        if (combo->view() && combo->view()->accessibleName().isEmpty() && !combo->accessibleName().isEmpty())
            name(combo->view(), QStringLiteral("Lista: %1").arg(combo->accessibleName()),
                 combo->accessibleDescription());
}

} // namespace orvane
