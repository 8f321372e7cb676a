#pragma once

// What crosses between the application server and a client dataset: column
// descriptions and rows going out, row changes coming back. Plain values only, no
// database handle, so a network transport can later sit between the two sides.

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace orvane::server {

enum class FieldType { Smallint, Integer, Float, DateTime, String };

// A column as the database describes it. size is the character limit of a String
// column and 0 for the others (and for text of no declared limit).
struct ColumnDesc {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
};

// Rows of a result. A null QVariant is SQL NULL; otherwise the value's type follows
// the column: int for Smallint and Integer, double for Float, QDateTime (wall clock,
// Qt::UTC) for DateTime, QString for String.
struct DataPacket {
    QList<ColumnDesc> columns;
    std::vector<QVariant> values; // row-major

    qsizetype rowCount() const { return columns.isEmpty() ? 0 : qsizetype(values.size()) / columns.size(); }
    const QVariant& value(qsizetype row, qsizetype column) const { return values[std::size_t(row * columns.size() + column)]; }
    int indexOf(QStringView name) const;
};

enum class ChangeKind { Insert, Modify, Delete };

struct RowChange {
    ChangeKind kind = ChangeKind::Insert;
    std::vector<QVariant> oldValues; // Modify, Delete: the row as it was fetched
    std::vector<QVariant> newValues; // Insert, Modify: the row as it is to be stored
    std::vector<bool> changed;       // Modify: which columns the client changed
};

// The pending changes of one dataset, sent to the provider it was fetched from.
// columns names every value position; keyColumns marks those that the client
// declares as the row's key (used when the table's own key is not among columns).
struct Delta {
    QString providerName;
    QStringList columns;
    std::vector<bool> keyColumns;
    std::vector<RowChange> changes;
};

inline int DataPacket::indexOf(QStringView name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace orvane::server
