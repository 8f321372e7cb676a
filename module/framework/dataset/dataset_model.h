// SPDX-License-Identifier: Apache-2.0
#pragma once

// A Qt item model over a client dataset and a list of columns, for grids. It follows
// the dataset's notifications; while the dataset's display is suspended it hears
// none and resuming resets it once.

#include "module/framework/dataset/deferred_call.h"
#include "module/framework/export.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QString>

#include <vector>

namespace orvane {

class SClientDataSet;

struct GridColumn {
    QString fieldName;
    QString title; // empty: the field's display label
    int width = -1; // pixels; -1: the view's default
    QColor color; // invalid: the view's default
    bool readOnly = false;
};

class ORVANE_FRAMEWORK_EXPORT DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    void setDataSet(SClientDataSet* dataSet);
    SClientDataSet* dataSet() const { return m_dataSet; }
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return m_columns; }
    GridColumn& column(int index) { return m_columns[std::size_t(index)]; }
    // Column settings changed (read-only, colour): views repaint.
    void columnsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the dataset on the row, into edit state, and writes the text through
    // the field's conversion; errors reach the caller.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void connectDataSet();

    QPointer<SClientDataSet> m_dataSet;
    std::vector<GridColumn> m_columns;
    int m_rows = 0;
    int m_indicatorRow = -1;
    DeferredCall m_moveIndicator;
};

} // namespace orvane
