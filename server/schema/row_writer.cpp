// SPDX-License-Identifier: Apache-2.0
#include "server/schema/row_writer.h"

#include "platform/rtl/exception.h"
#include "server/backend.h"
#include "server/schema/schema.h"

namespace orvane::server {

RowWriter::RowWriter(Backend& backend, const QDateTime& stamp)
    : m_backend(backend),
      m_stamp(stamp)
{
}

void RowWriter::insert(const QString& tableName, const QVariantMap& values)
{
    // Both lookups ignore case, and the statement is built from the spelling in the schema, so the
    // caller's own text never becomes part of the SQL.
    const TableDef* table = findTable(tableName);
    if (!table)
        throw EDatabaseError(QStringLiteral("The schema has no table %1").arg(tableName));
    QStringList names, marks;
    QVariantList params;
    auto add = [&](const QString& name, const QVariant& value) {
        names << name;
        // The size is read before the value is appended, so the first mark is :p0 and mark n
        // stands for params[n].
        marks << QStringLiteral(":p%1").arg(params.size());
        params << value;
    };
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDef* column = table->column(it.key());
        if (!column)
            throw EDatabaseError(QStringLiteral("The table %1 has no column %2").arg(tableName, it.key()));
        add(column->name, it.value());
    }
    const auto stampIfMissing = [&](const QString& name, const QVariant& value) {
        if (table->column(name) && !values.contains(name))
            add(name, value);
    };
    // Only the presence of the key counts: an act_hora given as null stays null and is not
    // stamped. "ORVANEDB" has exactly the eight characters that act_usua is declared with.
    stampIfMissing(QStringLiteral("act_usua"), QStringLiteral("ORVANEDB"));
    stampIfMissing(QStringLiteral("act_hora"), m_stamp);
    stampIfMissing(QStringLiteral("act_esta"), QStringLiteral("A"));
    m_backend.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table->name, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                      params);
}

} // namespace orvane::server
