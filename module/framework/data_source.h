// SPDX-License-Identifier: Apache-2.0
#pragma once

// Binds controls to a dataset; controls follow the data source when its dataset changes.

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/export.h"

#include <QObject>
#include <QPointer>

namespace orvane {

class ORVANE_FRAMEWORK_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    SClientDataSet* dataSet() const { return m_dataSet; }
    void setDataSet(SClientDataSet* dataSet)
    {
        if (m_dataSet == dataSet)
            return;
        m_dataSet = dataSet;
        emit dataSetChanged();
    }

signals:
    void dataSetChanged();

private:
    QPointer<SClientDataSet> m_dataSet;
};

} // namespace orvane
