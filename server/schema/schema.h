// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one definition of the suite's tables that this system uses; the DDL for each
// database is produced from it, and the application server checks every table and
// column name it writes against it.

#include "server/backend.h"
#include "server/data_packet.h"
#include "server/export.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvane::server {

enum ColumnFlag : unsigned {
    Required = 1, // NOT NULL
    Fixed = 2, // fixed-length text in the suite's definitions; stored as VARCHAR here
    Serial = 4, // numbered by the database; the table's key
};

struct ColumnDef {
    QString name;
    FieldType type;
    int size = 0;
    unsigned flags = 0;
};

struct IndexDef {
    QString name;
    QStringList columns;
};

struct ORVANE_SERVER_EXPORT TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    QStringList constraints; // further table constraints in standard SQL
    std::vector<IndexDef> indexes;

    const ColumnDef* column(QStringView name) const;
};

ORVANE_SERVER_EXPORT const std::vector<TableDef>& schemaTables();
// Case-insensitive; null when the table is not part of the schema.
ORVANE_SERVER_EXPORT const TableDef* findTable(QStringView name);

// One column as CREATE TABLE and ALTER TABLE ... ADD COLUMN write it.
ORVANE_SERVER_EXPORT QString columnSql(const Backend& backend, const ColumnDef& column);
// The CREATE TABLE statement of one table for the backend's database; with
// |ifMissing| it does nothing where the table exists.
ORVANE_SERVER_EXPORT QString createTableSql(const Backend& backend, const TableDef& table, bool ifMissing);
// The CREATE INDEX statements of one table; with |ifMissing| an index that exists is kept.
ORVANE_SERVER_EXPORT QStringList createIndexSql(const TableDef& table, bool ifMissing);
// CREATE TABLE statements for the backend's database, in dependency order, each
// followed by its table's indexes.
ORVANE_SERVER_EXPORT QStringList schemaDdl(const Backend& backend);
// Creates every table and records the schema's version (server/schema/schema_version.h),
// in one transaction; fails when any of the tables exists already.
ORVANE_SERVER_EXPORT void createSchema(Backend& backend);

// What a role of the direct mode is given, table by table (Backend::grantAccess):
// every table read but gn_usuar.pas_usua, nm_noved written, gn_usuar.ult_entr stamped.
// It may not read the password hashes nor write the failed logins (orv_fallo_login),
// the server's sessions or its count per client address, so a login through it is
// refused: clerks log in through orvane-server.
ORVANE_SERVER_EXPORT std::vector<TableGrant> captureGrants();

// What orvane-server's role needs: the above, and the password hashes, the failed
// logins, its own sessions and count of failed logins per client address
// (orv_sesion, orv_fallo_cliente), which no other role is given.
ORVANE_SERVER_EXPORT std::vector<TableGrant> serverGrants();

} // namespace orvane::server
