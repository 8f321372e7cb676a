// SPDX-License-Identifier: Apache-2.0
#pragma once

// The suite's shared data module; modules create it first and free it at unload.

#include "module/framework/export.h"

#include <QObject>

namespace orvane {

class ORVANE_FRAMEWORK_EXPORT TDtmGnLibre : public QObject {
    Q_OBJECT
public:
    explicit TDtmGnLibre(QObject* owner = nullptr);
    ~TDtmGnLibre() override;
};

// Set by the module that creates it; null otherwise.
extern ORVANE_FRAMEWORK_EXPORT TDtmGnLibre* DtmGnLibre;

} // namespace orvane
