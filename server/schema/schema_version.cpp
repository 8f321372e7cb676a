// SPDX-License-Identifier: Apache-2.0
#include "server/schema/schema_version.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "server/backend.h"
#include "server/schema/schema.h"

#include <QCoreApplication>

namespace orvane::server {

namespace {

// Works out which version of the schema a database holds and brings an older one up to
// kSchemaVersion. storedSchemaVersion reads the version, and both entry points depend on it:
// requireCurrentSchema only refuses a database that does not match, while upgradeSchema runs the
// steps of kSteps that are still missing. Each step takes its SQL from the table definitions in
// schema.h and is followed by a new row in orv_esquema. The steps open no transaction themselves;
// upgradeSchema holds one around the reading, the steps and the records.
const QString kVersions = QStringLiteral("orv_esquema");

bool hasColumn(Backend& backend, const QString& table, const QString& column)
{
    // The condition is false for every row, so nothing is fetched, but the result still describes
    // the table's columns.
    const DataPacket packet = backend.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), {});
    for (const ColumnDesc& c : packet.columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A nullable column only: a required one could not be added to a table with rows.
void addColumnIfMissing(Backend& backend, const TableDef& table, const QString& name)
{
    if (!hasColumn(backend, table.name, name))
        backend.executeScript(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, columnSql(backend, *table.column(name))));
}

// The name must be one of the schema's own, because the result of findTable is dereferenced at
// once. The table comes before its indexes, which need it.
void createTableIfMissing(Backend& backend, const QString& name)
{
    const TableDef& table = *findTable(name);
    backend.executeScript(createTableSql(backend, table, true));
    for (const QString& statement : createIndexSql(table, true))
        backend.executeScript(statement);
}

void toVersion2(Backend& backend)
{
    const TableDef& novelties = *findTable(u"nm_noved");
    // The suite's older nm_noved has no observations; the capture writes them.
    addColumnIfMissing(backend, novelties, QStringLiteral("obs_erva"));
    for (const QString& statement : createIndexSql(novelties, true))
        backend.executeScript(statement);
    createTableIfMissing(backend, QStringLiteral("orv_fallo_login"));
    // This has to happen in the first step: upgradeSchema inserts the row for version 2 into this
    // table as soon as the step returns.
    createTableIfMissing(backend, kVersions);
}

// The server's sessions and its failed logins per client address.
void addSessions(Backend& backend)
{
    createTableIfMissing(backend, QStringLiteral("orv_sesion"));
    createTableIfMissing(backend, QStringLiteral("orv_fallo_cliente"));
}

// The table of settled saves (see AppServer::applyUpdates).
void addSettledSaves(Backend& backend)
{
    createTableIfMissing(backend, QStringLiteral("orv_grabacion"));
}

// The periods of a period code that hold a payment date, found through an index.
void addPeriodIndex(Backend& backend)
{
    // Only the index statements run here; nm_perio itself is expected to exist already.
    for (const QString& statement : createIndexSql(*findTable(u"nm_perio"), true))
        backend.executeScript(statement);
}

void toVersion3(Backend& backend)
{
    addSessions(backend);
    addSettledSaves(backend);
    addPeriodIndex(backend);
}

struct Step {
    int version; // what the step brings the schema to
    void (*apply)(Backend&);
};

// Kept in ascending order, since upgradeSchema runs the entries from first to last and each may
// build on the one before.
const Step kSteps[] = {
    {2, toVersion2},
    {3, toVersion3},
};
// With kSchemaVersion at 3 the array must hold two steps; raising the constant without adding a
// step stops the build.
static_assert(std::size(kSteps) == kSchemaVersion - 1, "one step per version after the first");

} // namespace

int storedSchemaVersion(Backend& backend)
{
    const QStringList tables = backend.tableNames();
    if (tables.contains(kVersions)) {
        // An aggregate without GROUP BY gives one row even for an empty table, so there is a value
        // to read, and it is null then.
        const QVariant highest = backend.query(QStringLiteral("SELECT max(num_vers) FROM orv_esquema"), {}).value(0, 0);
        // Emptied by hand: the tables are there, so at least the first version.
        return highest.isNull() ? 1 : std::max(1, highest.toInt());
    }
    // gn_usuar alone stands for the suite's tables: with it the database counts as version 1,
    // without it as 0.
    return tables.contains(QStringLiteral("gn_usuar")) ? 1 : 0;
}

// Adds a row and leaves earlier ones alone. A database taken from 1 to 3 ends with rows for 2 and
// 3, and storedSchemaVersion reads the highest. orv_esquema must exist by then.
void recordSchemaVersion(Backend& backend, int version)
{
    backend.execute(
        QStringLiteral("INSERT INTO orv_esquema (num_vers, act_hora, act_esta) VALUES (:pversion, :pahora, 'A')"),
        {version, orvane::now()});
}

// Equal, absent and older are ruled out in turn, so the last message is left for a newer schema.
// With kSchemaVersion at 3, a stored 2 gets the upgrade message and a stored 4 the one about a
// newer database.
QString schemaVersionProblem(int stored)
{
    if (stored == kSchemaVersion)
        return {};
    if (stored <= 0)
        return QStringLiteral("La base de datos no tiene las tablas de la nómina. El administrador debe crearlas "
                              "ejecutando \"orvane-db create\" sobre esta base de datos.");
    if (stored < kSchemaVersion)
        return QStringLiteral(
                   "La base de datos tiene el esquema de la versión %1 y este programa necesita la versión %2. "
                   "El administrador debe actualizarla ejecutando \"orvane-db upgrade\" sobre esta base de datos.")
            .arg(stored)
            .arg(kSchemaVersion);
    return QStringLiteral(
               "La base de datos tiene el esquema de la versión %1, más nueva que la versión %2 de este programa. "
               "Instale la versión del programa que corresponde a esta base de datos.")
        .arg(stored)
        .arg(kSchemaVersion);
}

void requireCurrentSchema(Backend& backend)
{
    int stored = 0;
    try {
        stored = storedSchemaVersion(backend);
    } catch (const PermissionDenied& e) {
        // A clerks' role that was not granted the tables (or not the ones an upgrade
        // added).
        throw EDatabaseError(
            QStringLiteral("No se pudo leer la versión del esquema de la base de datos: %1. Si el usuario "
                           "de la base de datos no tiene permiso, el administrador debe dárselo "
                           "ejecutando \"orvane-db grant\" sobre esta base de datos.")
                .arg(e.message()));
    } catch (const ServerUnreachable&) {
        // Passed on unchanged, so the caller still sees its own type and not a general
        // EDatabaseError about the version.
        throw;
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(
            QStringLiteral("No se pudo leer la versión del esquema de la base de datos: %1.").arg(e.message()));
    }
    // Stays outside the try block, or the handler above would catch this error and report it as a
    // failure to read the version.
    if (const QString problem = schemaVersionProblem(stored); !problem.isEmpty())
        throw EDatabaseError(problem);
}

int upgradeSchema(Backend& backend)
{
    Transaction transaction(backend);
    const int stored = storedSchemaVersion(backend);
    // The steps only extend a schema that is there; the first one already expects nm_noved to
    // exist.
    if (stored <= 0)
        throw Exception(QCoreApplication::translate("Schema",
                                                    "The database holds no schema to upgrade; make one with "
                                                    "\"orvane-db create\""));
    if (stored > kSchemaVersion)
        throw Exception(QCoreApplication::translate("Schema",
                                                    "The database's schema is version %1, newer than version %2 "
                                                    "that this program knows, which cannot upgrade it: use the "
                                                    "program of that version")
                            .arg(stored)
                            .arg(kSchemaVersion));
    for (const Step& step : kSteps) {
        // From a stored 2, the step to 2 is skipped and only the step to 3 runs; from a stored 3
        // nothing runs and the commit has no changes to keep.
        if (step.version <= stored)
            continue;
        step.apply(backend);
        recordSchemaVersion(backend, step.version);
    }
    // An exception before this point leaves the transaction uncommitted, so the steps and their
    // version rows stand or fall together.
    transaction.commit();
    return stored;
}

} // namespace orvane::server
