// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a screen reader says for the controls whose text is a symbol (">", "…") or
// nothing but an icon: a Spanish name and a description of what each does.

#include "module/framework/export.h"

#include <QString>

#include <vector>

class QWidget;

namespace orvane {

struct AccessibleText {
    const char* objectName;
    QString name;
    QString description;
};

// Gives every widget under |root| (|root| too) named in |texts| its accessible name
// and description. Then, for what has no name yet: a button whose text says nothing
// takes its tooltip (first line as name, all of it as description); a combo box's list
// is named after the combo box; Qt's own tab-bar scroll buttons and tool-bar extension
// button get Spanish names. Safe to call again as a form adds controls.
ORVANE_FRAMEWORK_EXPORT void nameForAccessibility(QWidget* root, const std::vector<AccessibleText>& texts = {});

} // namespace orvane
