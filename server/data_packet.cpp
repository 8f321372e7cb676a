// SPDX-License-Identifier: Apache-2.0
#include "server/data_packet.h"

#include <QDateTime>

namespace orvane::server {

// The type copied here tells addNull which vector to fill. Callers run this when the column counts
// differ and compare nothing else, so the types must be final before the first value.
void DataPacket::describeColumns()
{
    m_data.resize(std::size_t(columns.size()));
    for (qsizetype c = 0; c < columns.size(); ++c)
        m_data[std::size_t(c)].type = columns.at(c).type;
}

void DataPacket::reserve(qsizetype rows)
{
    if (m_data.size() != std::size_t(columns.size()))
        describeColumns();
    const auto n = std::size_t(rows);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        PacketColumn& column = m_data[std::size_t(c)];
        // Such a column holds no values, so room for them would be wasted.
        if (!column.kept)
            continue;
        switch (columns.at(c).type) {
        case FieldType::Smallint:
        case FieldType::Integer:
            column.integers.reserve(n);
            break;
        case FieldType::Float:
            column.floats.reserve(n);
            break;
        case FieldType::DateTime:
            column.dates.reserve(n);
            break;
        case FieldType::String:
            column.texts.reserve(n);
            break;
        }
        column.null.reserve(n);
    }
}

void DataPacket::addValue(int column, const QVariant& value)
{
    // Tested before any conversion, which would turn a null into 0 or an empty text and lose its
    // mark.
    if (value.isNull()) {
        addNull(column);
        return;
    }
    switch (columns.at(column).type) {
    case FieldType::Smallint:
    case FieldType::Integer:
        addInteger(column, value.toInt());
        break;
    case FieldType::Float:
        addFloat(column, value.toDouble());
        break;
    case FieldType::DateTime:
        // value() rebuilds the date as Qt::UTC, so the wall clock survives when the one given is
        // in UTC too.
        addDate(column, value.toDateTime().toMSecsSinceEpoch());
        break;
    case FieldType::String:
        addText(column, value.toString());
        break;
    }
}

QVariant DataPacket::value(qsizetype row, qsizetype column) const
{
    const PacketColumn& c = m_data[std::size_t(column)];
    const auto r = std::size_t(row);
    // kept goes first: a column not kept has an empty null vector, and c.null[r] would read past
    // its end.
    if (!c.kept || c.null[r])
        return {};
    switch (columns[column].type) {
    case FieldType::Smallint:
    case FieldType::Integer:
        return int(c.integers[r]);
    case FieldType::Float:
        return c.floats[r];
    case FieldType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(c.dates[r], Qt::UTC);
    case FieldType::String:
        break;
    }
    return c.texts[r];
}

std::vector<QVariant> DataPacket::values() const
{
    std::vector<QVariant> all;
    // Row r, column c lands at r * columns.size() + c: with 3 columns, row 2, column 1 is entry 7.
    all.reserve(std::size_t(m_rows * columns.size()));
    for (qsizetype r = 0; r < m_rows; ++r)
        for (qsizetype c = 0; c < columns.size(); ++c)
            all.push_back(value(r, c));
    return all;
}

void DataPacket::keepOnly(const QStringList& names)
{
    if (m_data.size() != std::size_t(columns.size()))
        describeColumns();
    // Returns before any mark is touched, so those of an earlier call stand.
    if (names.isEmpty())
        return;
    for (PacketColumn& c : m_data)
        c.kept = false;
    // A name that matches no column is passed over; if none matches, no column is kept.
    for (const QString& name : names)
        if (const int at = indexOf(name); at >= 0)
            m_data[std::size_t(at)].kept = true;
}

int DataPacket::indexOf(QStringView name) const
{
    // Of names that are equal but for case, the first column wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace orvane::server
