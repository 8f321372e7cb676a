// SPDX-License-Identifier: Apache-2.0
#include "module/framework/shared_data_module.h"

namespace orvane {

// Keeps a global pointer that a dying object clears only while the pointer still names that same
// object.
TDtmGnLibre* DtmGnLibre = nullptr;

TDtmGnLibre::TDtmGnLibre(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
}

TDtmGnLibre::~TDtmGnLibre()
{
    if (DtmGnLibre == this)
        DtmGnLibre = nullptr;
}

} // namespace orvane
