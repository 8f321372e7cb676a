// SPDX-License-Identifier: Apache-2.0
#pragma once

// What crosses between the application server and a client dataset: column
// descriptions and rows going out, row changes coming back. Plain values only, no
// database handle, so a network transport can later sit between the two sides.

#include "server/export.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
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

// The values of one column of a result, in the column's type: Smallint and Integer
// in integers, Float in floats, DateTime in dates (milliseconds since the epoch of
// the wall clock), String in texts. Every row has an entry, null ones too.
struct PacketColumn {
    FieldType type = FieldType::String; // the column's, as its description says
    std::vector<std::int32_t> integers;
    std::vector<double> floats;
    std::vector<std::int64_t> dates;
    std::vector<QString> texts;
    std::vector<std::uint8_t> null; // bytes, not bits: filled a value at a time
    // False for a column whose values were not asked for: it holds none, and every
    // row reads as null there.
    bool kept = true;

    // Filling: each adds one row's value. Inline, always: a large result adds millions
    // of values, nulls most of all.
    [[gnu::always_inline]] void addNull()
    {
        switch (type) {
        case FieldType::Smallint:
        case FieldType::Integer:
            integers.push_back(0);
            break;
        case FieldType::Float:
            floats.push_back(0);
            break;
        case FieldType::DateTime:
            dates.push_back(0);
            break;
        case FieldType::String:
            texts.emplace_back();
            break;
        }
        null.push_back(true);
    }
    [[gnu::always_inline]] void addInteger(std::int32_t value)
    {
        integers.push_back(value);
        null.push_back(false);
    }
    [[gnu::always_inline]] void addFloat(double value)
    {
        floats.push_back(value);
        null.push_back(false);
    }
    [[gnu::always_inline]] void addDate(std::int64_t msecs)
    {
        dates.push_back(msecs);
        null.push_back(false);
    }
    // By value: a text made for the packet moves in.
    [[gnu::always_inline]] void addText(QString text)
    {
        texts.push_back(std::move(text));
        null.push_back(false);
    }
};

// Rows of a result, column by column, so that a large result costs what its values
// need and a client can take a column over without converting each value. As a
// QVariant a value is null for SQL NULL, else int for Smallint and Integer, double
// for Float, QDateTime (wall clock, Qt::UTC) for DateTime, QString for String.
class ORVANE_SERVER_EXPORT DataPacket {
public:
    QList<ColumnDesc> columns;

    qsizetype rowCount() const { return m_rows; }
    QVariant value(qsizetype row, qsizetype column) const;
    // Every value, row after row.
    std::vector<QVariant> values() const;
    const PacketColumn& column(qsizetype column) const { return m_data[std::size_t(column)]; }
    // For a reader that takes the values over, moving them out rather than copying.
    PacketColumn& column(qsizetype column) { return m_data[std::size_t(column)]; }
    int indexOf(QStringView name) const;
    // Marks the columns not named in |names| (as indexOf finds them) as not kept, so
    // that a reader fills only the others; none when |names| is empty. Once columns is set.
    void keepOnly(const QStringList& names);
    bool kept(qsizetype column) const { return m_data[std::size_t(column)].kept; }

    // Filling, once columns is set: each row adds one value to every column, in order.
    [[gnu::always_inline]] void addNull(int column) { at(column).addNull(); }
    [[gnu::always_inline]] void addInteger(int column, std::int32_t value) { at(column).addInteger(value); }
    [[gnu::always_inline]] void addFloat(int column, double value) { at(column).addFloat(value); }
    [[gnu::always_inline]] void addDate(int column, std::int64_t msecs) { at(column).addDate(msecs); }
    [[gnu::always_inline]] void addText(int column, QString text) { at(column).addText(std::move(text)); }
    // Converted to the column's type; null stays null.
    void addValue(int column, const QVariant& value);
    void endRow() { ++m_rows; }
    // Room for rows, once columns is set: a statement run again brings about as many.
    void reserve(qsizetype rows);

private:
    PacketColumn& at(int column)
    {
        if (m_data.size() != std::size_t(columns.size())) [[unlikely]]
            describeColumns();
        return m_data[std::size_t(column)];
    }
    // One PacketColumn per described column, typed as described.
    void describeColumns();

    std::vector<PacketColumn> m_data;
    qsizetype m_rows = 0;
};

enum class ChangeKind { Insert, Modify, Delete };

struct RowChange {
    ChangeKind kind = ChangeKind::Insert;
    std::vector<QVariant> oldValues; // Modify, Delete: the row as it was fetched
    std::vector<QVariant> newValues; // Insert, Modify: the row as it is to be stored
    std::vector<bool> changed; // Modify: which columns the client changed

    friend bool operator==(const RowChange&, const RowChange&) = default;
};

// The pending changes of one dataset, sent to the provider it was fetched from.
// columns names every value position; keyColumns marks those that the client
// declares as the row's key (used when the table's own key is not among columns).
struct Delta {
    QString providerName;
    QStringList columns;
    std::vector<bool> keyColumns;
    std::vector<RowChange> changes;

    friend bool operator==(const Delta&, const Delta&) = default;
};

} // namespace orvane::server
