// SPDX-License-Identifier: Apache-2.0
#pragma once

class QWidget;

namespace orvane {

// The capture form's controls as a screen reader names them (accessible_names.h).
void nameCaptureControls(QWidget* form);

} // namespace orvane
