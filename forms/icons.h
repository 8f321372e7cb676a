// SPDX-License-Identifier: Apache-2.0
#pragma once

// The pictures of the capture module, drawn here rather than shipped as files.

#include <QIcon>
#include <QPixmap>

namespace orvane::icons {

QIcon captureForm(); // 48 by 48
QIcon searchDialog(); // 48 by 48
QIcon search(); // the concept button's magnifier
QIcon okMark(); // the green check mark
QIcon cancelMark(); // the red cross
QIcon confirm(); // a red check mark on a grey square
QPixmap logo(const QSize& size);

} // namespace orvane::icons
