// SPDX-License-Identifier: Apache-2.0
#pragma once

// An older schema, a few rows in it, and the whole schema or the rows as one string,
// so that one comparison tells what an upgrade (or a refused command) changed.

#include "tests/server/server_fixture.h"

#include "server/schema/demo_data.h"
#include "server/schema/schema_version.h"

#include <algorithm>
#include <string>

namespace orvane::test {

// The schema as databases made before versions were kept: the suite's tables without
// orv_esquema, orv_fallo_login or any index of ours, and nm_noved as the suite had it,
// without obs_erva.
inline void createOlderSchema(server::Backend& backend)
{
    server::Transaction transaction(backend);
    for (const server::TableDef& table : server::schemaTables()) {
        if (table.name.startsWith(QLatin1String("orv_")))
            continue;
        server::TableDef older = table;
        older.indexes.clear();
        std::erase_if(older.columns, [&](const server::ColumnDef& c) {
            return table.name == QLatin1String("nm_noved") && c.name == QLatin1String("obs_erva");
        });
        backend.executeScript(server::createTableSql(backend, older, false));
    }
    transaction.commit();
}

// A company, a contract with a saved novelty, and the clerk NOMINA (password "buena").
inline void insertOlderRows(server::Backend& backend)
{
    server::RowWriter w(backend, makeDateTime(QDate(2026, 1, 1)));
    w.insert(QStringLiteral("gn_empre"), {{"cod_empr", 1}, {"nom_empr", QStringLiteral("Empresa")}});
    w.insert(QStringLiteral("nm_contr"),
             {{"cod_empr", 1}, {"cod_empl", 1001.0}, {"nro_cont", QStringLiteral("C-1")}, {"CAS_CONT", 0}});
    w.insert(QStringLiteral("nm_noved"),
             {{"cod_empr", 1},
              {"cod_empl", 1001.0},
              {"nro_cont", QStringLiteral("C-1")},
              {"cod_conc", 20},
              {"fec_pago", makeDateTime(QDate(2026, 1, 31))},
              {"tip_nove", QStringLiteral("V")},
              {"val_cuot", 150000.0},
              {"est_nove", QStringLiteral("D")}});
    server::addUser(
        backend, {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
}

// A database of the schema's previous version: what create makes, without what the
// last step adds, and that version recorded.
inline void makePreviousVersion(server::Backend& backend)
{
    server::Transaction transaction(backend);
    backend.executeScript(QStringLiteral("DROP INDEX nm_perio_pare_fech"));
    backend.executeScript(QStringLiteral("DROP TABLE orv_sesion"));
    backend.executeScript(QStringLiteral("DROP TABLE orv_fallo_cliente"));
    backend.executeScript(QStringLiteral("DROP TABLE orv_grabacion"));
    backend.executeScript(QStringLiteral("DELETE FROM orv_esquema"));
    server::recordSchemaVersion(backend, server::kSchemaVersion - 1);
    transaction.commit();
}

// Every period, row by row.
inline std::string describePeriods(server::Backend& backend)
{
    QStringList rows;
    const server::DataPacket periods = backend.query(
        QStringLiteral("select cod_empr, cod_pare, num_peri, fec_desd, fec_hast, blo_nove, per_cier from nm_perio "
                       "order by cod_empr, cod_pare, num_peri"),
        {});
    for (qsizetype r = 0; r < periods.rowCount(); ++r) {
        QStringList row;
        for (qsizetype c = 0; c < periods.columns.size(); ++c)
            row << periods.value(r, c).toString();
        rows << row.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(' ')).toStdString();
}

inline bool isSqlite(server::Backend& backend)
{
    return backend.engineName().startsWith(QLatin1String("SQLite"));
}

// Every table with its columns (by name: an added column comes last) and its indexes.
inline std::string describeSchema(server::Backend& backend)
{
    QStringList lines;
    for (const QString& table : backend.tableNames()) {
        const server::DataPacket packet = backend.query(QStringLiteral("select * from %1 where 1 = 0").arg(table), {});
        QStringList columns;
        for (const server::ColumnDesc& c : packet.columns)
            columns << QStringLiteral("%1 %2 %3").arg(c.name.toLower()).arg(int(c.type)).arg(c.size);
        columns.sort();
        const server::DataPacket indexes = backend.query(
            isSqlite(backend)
                ? QStringLiteral(
                    "select i.name, group_concat(c.name, ', ') from sqlite_master i, pragma_index_info(i.name) c "
                    "where i.type = 'index' and i.tbl_name = :ptable group by i.name order by i.name")
                : QStringLiteral("select indexname, indexdef from pg_indexes where schemaname = current_schema() "
                                 "and tablename = :ptable order by indexname"),
            {table});
        QStringList names;
        for (qsizetype r = 0; r < indexes.rowCount(); ++r)
            names << indexes.value(r, 0).toString() + QStringLiteral(" (") + indexes.value(r, 1).toString()
                    + QLatin1Char(')');
        lines << table + QStringLiteral(": ") + columns.join(QLatin1String(", ")) + QStringLiteral("; indexes ")
                + names.join(QLatin1String(", "));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The rows of the suite's tables as counts, and the saved novelties' values; with
// |observations|, the novelties' obs_erva too (a column older schemas lack).
inline std::string describeRows(server::Backend& backend, bool observations)
{
    QStringList parts;
    for (const server::TableDef& table : server::schemaTables())
        if (!table.name.startsWith(QLatin1String("orv_")))
            parts << QStringLiteral("%1:%2")
                         .arg(table.name)
                         .arg(backend.query(QStringLiteral("select count(*) from %1").arg(table.name), {})
                                  .value(0, 0)
                                  .toLongLong());
    const server::DataPacket novelties = backend.query(
        QStringLiteral(
            "select cod_empr, cod_empl, nro_cont, cod_conc, fec_pago, val_cuot, est_nove, act_usua from nm_noved "
            "order by ide_nove"),
        {});
    for (const QVariant& value : novelties.values())
        parts << (value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                                                         : value.toString());
    if (observations) {
        const server::DataPacket obs =
            backend.query(QStringLiteral("select obs_erva from nm_noved order by ide_nove"), {});
        for (qsizetype r = 0; r < obs.rowCount(); ++r)
            parts << QStringLiteral("obs_erva=")
                    + (obs.value(r, 0).isNull() ? QStringLiteral("null") : obs.value(r, 0).toString());
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

} // namespace orvane::test
