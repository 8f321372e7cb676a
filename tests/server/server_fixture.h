// SPDX-License-Identifier: Apache-2.0
#pragma once

// One fresh database with the schema created, on the engine of the test's parameter.

#include "tests/support/test_database.h"

#include "platform/rtl/conversions.h"
#include "server/app_server.h"
#include "server/schema/row_writer.h"
#include "server/schema/schema.h"

#include <gtest/gtest.h>

namespace orvane::test {

// Gives each test a database of its own on the engine its parameter names. SetUp makes the
// database, hands its open connection to an AppServer and creates the schema through that server's
// backend, so the helpers, which write and count rows through the same backend, work only after
// it. The functions below the class build command text and deltas in memory and touch no database.
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ORVANE_REQUIRE_ENGINE(GetParam());
        m_db = std::make_unique<TestDatabase>(QString::fromStdString(GetParam()));
        m_server = std::make_unique<server::AppServer>(m_db->open());
        server::createSchema(m_server->backend());
    }

    server::AppServer& appServer() { return *m_server; }
    server::Backend& backend() { return m_server->backend(); }

    void insert(const QString& table, const QVariantMap& values)
    {
        // A fixed moment in place of the clock's gives the writer the same time on every run.
        server::RowWriter(backend(), makeDateTime(QDate(2026, 1, 1))).insert(table, values);
    }

    // The where text is pasted as it stands after the table's name, so it must bring its own
    // "where" keyword; left out, the whole table is counted.
    qint64 count(const QString& table, const QString& where = QString())
    {
        const QString sql = QStringLiteral("select count(*) from %1 %2").arg(table, where);
        return backend().query(sql, {}).value(0, 0).toLongLong();
    }

    // A contract (with its employee) that novelties can point at.
    void insertContract(int company, double employee, const QString& number, const QVariant& job = QStringLiteral("J1"))
    {
        insert(QStringLiteral("nm_contr"),
               {{"cod_empr", company},
                {"cod_empl", employee},
                {"nro_cont", number},
                {"cod_carg", job},
                {"CAS_CONT", 0},
                {"ind_acti", QStringLiteral("A")}});
    }

    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the server holds a connection to this database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<server::AppServer> m_server;
};

// The platform's command text: lines joined by CR LF and ended by one more.
inline QString commandText(std::initializer_list<const char*> lines)
{
    QString text;
    // The last line gets its CR LF too, so "a" and "b" give "a\r\nb\r\n"; an empty list gives an
    // empty text.
    for (const char* line : lines)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

// The 27 novelty columns the capture module writes, for one novelty.
inline server::Delta noveltyDelta(int rows, int company = 1)
{
    server::Delta delta;
    delta.providerName = QStringLiteral("DtsPNmNoved");
    delta.columns = {"cod_empr", "cod_empl", "nro_cont", "cod_conc", "fec_pago", "fec_real", "tip_nove",
                     "can_nove", "val_cuot", "est_nove", "obs_erva", "act_usua", "act_hora", "act_esta"};
    // One flag for each column, all false: the delta marks no column as part of a key.
    delta.keyColumns.assign(std::size_t(delta.columns.size()), false);
    for (int i = 0; i < rows; ++i) {
        server::RowChange change;
        change.kind = server::ChangeKind::Insert;
        // The values follow the order of the column names above, so a column added there needs its
        // value at the same place here. Only val_cuot differs between rows: three rows carry 0, 1
        // and 2.
        change.newValues = {company,
                            1001.0,
                            QStringLiteral("C-1"),
                            20,
                            makeDateTime(QDate(2026, 1, 31)),
                            makeDateTime(QDate(2026, 1, 15)),
                            QStringLiteral("V"),
                            0.0,
                            double(i),
                            QStringLiteral("D"),
                            QStringLiteral("CAPTURA NOVEDADES RAPIDAS"),
                            QStringLiteral("NOMINA"),
                            makeDateTime(QDate(2026, 1, 2), QTime(9, 30, 15, 250)),
                            QStringLiteral("A")};
        delta.changes.push_back(change);
    }
    return delta;
}

} // namespace orvane::test
