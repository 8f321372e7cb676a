// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/dataset_model.h"

#include "module/framework/dataset/client_dataset.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <QCoreApplication>

namespace orvane {

// Serves grid cells from a dataset by mapping each model column to a field name and each model row
// to a display row. m_rows caches the row count that Qt has been told, and is reassigned just
// before the matching end call, driven by the dataset's signals. Edits go the other way: setData
// tests the value, moves the dataset to the row, puts it into edit state and writes the field. The
// current row's mark is drawn in the vertical header and moved by a deferred call.
DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent),
      m_moveIndicator(this, [this] {
          const int row = m_dataSet ? m_dataSet->currentDisplayRow() : -1;
          // m_indicatorRow still holds the row marked last, so both ends of the move are
          // announced: from row 2 to row 5, sections 2 and 5. The bounds drop -1 and an old row
          // past the present end.
          for (int changed : {m_indicatorRow, row})
              if (changed >= 0 && changed < m_rows)
                  emit headerDataChanged(Qt::Vertical, changed, changed);
          m_indicatorRow = row;
      })
{
}

void DataSetModel::setDataSet(SClientDataSet* dataSet)
{
    beginResetModel();
    // Without this the former dataset's signals would go on changing the model, and setting the
    // same dataset twice would connect each signal twice.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_rows = dataSet ? dataSet->shownRowCount() : 0;
    connectDataSet();
    endResetModel();
}

void DataSetModel::connectDataSet()
{
    if (!m_dataSet)
        return;
    SClientDataSet* ds = m_dataSet;
    connect(ds, &SClientDataSet::dataReset, this, [this] {
        beginResetModel();
        m_rows = m_dataSet ? m_dataSet->shownRowCount() : 0;
        endResetModel();
    });
    // Qt wants the begin call before the count changes and the end call after it, hence two
    // signals for one insertion. m_rows is read between them, so views told by endInsertRows
    // already get the new count.
    connect(ds, &SClientDataSet::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(ds, &SClientDataSet::rowsInserted, this, [this] {
        m_rows = m_dataSet->shownRowCount();
        endInsertRows();
    });
    connect(ds, &SClientDataSet::rowsAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(ds, &SClientDataSet::rowsRemoved, this, [this] {
        m_rows = m_dataSet->shownRowCount();
        endRemoveRows();
    });
    connect(ds, &SClientDataSet::currentRowChanged, this, [this](int) {
        // Only the rows that gain or lose the indicator, once the walk that moved the
        // cursor is over: a walk over many rows must not repaint at every step.
        m_moveIndicator.request();
    });
    connect(ds, &SClientDataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
}

void DataSetModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void DataSetModel::columnsChanged()
{
    if (m_rows > 0 && !m_columns.empty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid() || index.row() >= m_rows)
        return {};
    const GridColumn& column = m_columns[std::size_t(index.column())];
    if (role == Qt::BackgroundRole)
        return column.color.isValid() ? QVariant(column.color) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    Field* field = m_dataSet->findField(column.fieldName);
    if (!field)
        return {};
    // EditRole gets the same text as DisplayRole, so an editor opens on what the cell shows.
    return displayText(m_dataSet->displayValue(index.row(), *field), field->dataType());
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The row indicator marks the current row, as the suite's grids do.
        if (role != Qt::DisplayRole)
            return {};
        return m_dataSet && section == m_dataSet->currentDisplayRow() ? QStringLiteral("▸") : QString();
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn& column = m_columns[std::size_t(section)];
    if (!column.title.isEmpty())
        return column.title;
    Field* field = m_dataSet ? m_dataSet->findField(column.fieldName) : nullptr;
    return field ? field->displayLabel() : column.fieldName;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || !m_dataSet)
        return flags;
    const GridColumn& column = m_columns[std::size_t(index.column())];
    Field* field = m_dataSet->findField(column.fieldName);
    if (field && !field->calculated() && !column.readOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Going through flags also refuses read-only columns, calculated fields and names the dataset
    // does not know, so fieldByName below is given a name that findField has just found.
    if (!m_dataSet || !index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const GridColumn& column = m_columns[std::size_t(index.column())];
    Field& field = m_dataSet->fieldByName(column.fieldName);
    // A value the field cannot hold is refused by the column the clerk sees, not by
    // the dataset's and field's names.
    try {
        // The result is dropped: this is a trial run before the dataset is touched, so a refused
        // value leaves the cursor and the edit state as they were.
        field.convert(value);
    } catch (const EDatabaseError&) {
        throw EDatabaseError(QCoreApplication::translate("Grid", "'%1' is not a valid value for column '%2'")
                                 .arg(value.toString(), column.title.isEmpty() ? field.displayLabel() : column.title));
    }
    // setValue takes no row, so the dataset must be on the right one and in edit state first.
    m_dataSet->moveToDisplayRow(index.row());
    m_dataSet->edit();
    field.setValue(value);
    return true;
}

} // namespace orvane
