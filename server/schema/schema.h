#pragma once

// The one definition of the suite's tables that this system uses; the DDL for each
// database is produced from it, and the application server checks every table and
// column name it writes against it.

#include "server/data_packet.h"
#include "server/export.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvane::server {

class Backend;

enum ColumnFlag : unsigned {
    Required = 1, // NOT NULL
    Fixed = 2,    // fixed-length text in the suite's definitions; stored as VARCHAR here
    Serial = 4,   // numbered by the database; the table's key
};

struct ColumnDef {
    QString name;
    FieldType type;
    int size = 0;
    unsigned flags = 0;
};

struct ORVANE_SERVER_EXPORT TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    QStringList constraints; // further table constraints in standard SQL

    const ColumnDef* column(QStringView name) const;
};

ORVANE_SERVER_EXPORT const std::vector<TableDef>& schemaTables();
// Case-insensitive; null when the table is not part of the schema.
ORVANE_SERVER_EXPORT const TableDef* findTable(QStringView name);

// The CREATE TABLE statement of one table for the backend's database; with
// |ifMissing| it does nothing where the table exists.
ORVANE_SERVER_EXPORT QString createTableSql(const Backend& backend, const TableDef& table, bool ifMissing);
// CREATE TABLE statements for the backend's database, in dependency order.
ORVANE_SERVER_EXPORT QStringList schemaDdl(const Backend& backend);
// Creates every table in one transaction; fails when any of them exists already.
ORVANE_SERVER_EXPORT void createSchema(Backend& backend);

} // namespace orvane::server
