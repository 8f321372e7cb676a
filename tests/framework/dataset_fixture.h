// SPDX-License-Identifier: Apache-2.0
#pragma once

// A real application server over a small SQLite database built by the schema code,
// and a connection to it, for dataset tests.

#include "tests/support/test_database.h"

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dcom_connection.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "server/schema/row_writer.h"
#include "server/schema/schema.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace orvane::test {

// Gives dataset tests a SQLite database holding five contracts and a connection through which
// datasets reach it. SetUp builds the schema, writes the rows and then opens the connection; a
// test takes a closed dataset from contracts(), opens it and changes it, and can count the rows in
// a table with savedRows. The free functions after the class read a dataset back as text or give
// it a calculated field that fails for one row. Employee 1001 has two contracts, and the numbers
// C-1 and c-1 differ only in case, which the tests of keys and searches rely on.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process, so TearDown has to put the C locale
        // back or later tests would run under this one.
        QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
        auto backend = m_db.open();
        server::createSchema(*backend);
        // A fixed time keeps the written rows the same from run to run.
        server::RowWriter w(*backend, makeDateTime(QDate(2026, 1, 1)));
        const struct {
            double id;
            const char* contract;
            const char* surnames;
            int costCentre;
        } rows[] = {
            {1001, "C-1", "PEREZ", 10}, {1002, "C-2", "GOMEZ", 20}, {1001, "C-3", "PEREZ", 30},
            {1003, "c-1", "diaz", 40},  {1004, "C-4", "RUIZ", 50},
        };
        for (const auto& r : rows) {
            w.insert(QStringLiteral("nm_contr"),
                     {{"cod_empr", 1},
                      {"cod_empl", r.id},
                      {"nro_cont", QString::fromLatin1(r.contract)},
                      {"cod_ccos", r.costCentre},
                      {"CAS_CONT", 0},
                      {"ind_acti", QStringLiteral("A")}});
        }
        // C-3 is the second contract of employee 1001, so skipping it leaves one bi_emple row per
        // employee: four for the five contracts.
        for (const auto& r : rows)
            if (QLatin1String(r.contract) != QLatin1String("C-3"))
                w.insert(QStringLiteral("bi_emple"),
                         {{"cod_empr", 1},
                          {"cod_empl", r.id},
                          {"ape_empl", QString::fromLatin1(r.surnames)},
                          {"nom_empl", QStringLiteral("ANA")}});
        m_connection.open(QStringLiteral("sqlite"), m_db.params().alias, QString());
    }

    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // The contracts of company 1 with three data fields, keyed as the suite keys them.
    std::unique_ptr<SClientDataSet> contracts(const char* order = "cod_empl, nro_cont")
    {
        auto ds = std::make_unique<SClientDataSet>(QStringLiteral("QryContratos"));
        ds->setProviderName(QStringLiteral("DtsPNmContr"));
        ds->setRemoteServer(&m_connection);
        ds->setSql({QStringLiteral("select * from nm_contr where cod_empr = :pCodEmpr"),
                    QStringLiteral("order by ") + QLatin1String(order)});
        // The parameter comes from :pCodEmpr in the SQL, so this has to follow setSql.
        ds->params()[0].setAsInteger(1);
        ds->addField({"cod_empr", FieldType::Smallint, 0, {}, true, false, true});
        ds->addField({"cod_empl", FieldType::Float, 0, QStringLiteral("Identificación"), true, false, true});
        ds->addField({"nro_cont", FieldType::String, 12, {}, true, true, true});
        ds->addField({"cod_ccos", FieldType::Smallint});
        ds->addField({"CAS_CONT", FieldType::Integer});
        ds->addField({"act_usua", FieldType::String, 8});
        ds->addField({"act_hora", FieldType::DateTime});
        ds->addField({"act_esta", FieldType::String, 1});
        return ds;
    }

    // Appends and posts a contract with every column the table requires.
    static void appendContract(SClientDataSet& ds, double id, const QString& number, int casCont = 0)
    {
        // cod_ccos is not set here, so a test that needs a cost centre edits the row afterwards.
        // The new row is the current one after the post.
        ds.append();
        ds.fieldByName(u"cod_empr").setAsInteger(1);
        ds.fieldByName(u"cod_empl").setAsFloat(id);
        ds.fieldByName(u"nro_cont").setAsString(number);
        ds.fieldByName(u"CAS_CONT").setAsInteger(casCont);
        ds.fieldByName(u"act_usua").setAsString(QStringLiteral("PRUEBA"));
        ds.fieldByName(u"act_hora").setAsDateTime(makeDateTime(QDate(2026, 5, 4), QTime(10, 0)));
        ds.fieldByName(u"act_esta").setAsString(QStringLiteral("A"));
        ds.post();
    }

    qint64 savedRows(const QString& table)
    {
        // Reads the table through a backend of its own, so changes still held in a dataset do not
        // count. It counts the rows of every company, not just company 1.
        return m_db.open()->query(QStringLiteral("select count(*) from %1").arg(table), {}).value(0, 0).toLongLong();
    }

    // Declared before the connection, so it is destroyed after it and the database object outlives
    // its user.
    TestDatabase m_db{QStringLiteral("sqlite")};
    SDCOMConnection m_connection;
};

// "cod_empl/nro_cont" of every row, in dataset order.
inline std::string contents(SClientDataSet& ds)
{
    std::string out;
    // The walk below moves the cursor, so the place is kept and restored, and a test can call this
    // between its own steps.
    const Bookmark here = ds.bookmark();
    for (ds.first(); !ds.eof(); ds.next())
        out += (out.empty() ? "" : " ") + ds.fieldByName(u"cod_empl").asString().toStdString() + "/"
            + ds.fieldByName(u"nro_cont").asString().toStdString();
    // With no rows, for instance, there may be no valid place to return to.
    if (ds.bookmarkValid(here))
        ds.gotoBookmark(here);
    return out;
}

// A calculated field whose handler fails for the contract C-2 (cost centre 20).
inline void calculateFailingOnC2(SClientDataSet& ds)
{
    // Callers add this field before they open the dataset.
    ds.addField({"DtfCentro", FieldType::Integer, 0, {}, false, false, false, FieldKind::Calculated});
    ds.setOnCalcFields([](SClientDataSet& d) {
        // Throws before the calculated field is written, so C-2 gets no value, while C-3 with cost
        // centre 30 gets 60.
        if (d.fieldByName(u"cod_ccos").asInteger() == 20)
            throw EDatabaseError(QStringLiteral("Centro sin cuenta"));
        d.fieldByName(u"DtfCentro").setAsInteger(d.fieldByName(u"cod_ccos").asInteger() * 2);
    });
}

// The current row as its fields read it: number, a data field, the calculated one.
inline std::string currentRow(SClientDataSet& ds)
{
    // With the cursor on the second row in the default order this gives "C-3 30 60 at 2"; recNo
    // counts from 1.
    return ds.fieldByName(u"nro_cont").asString().toStdString() + " "
        + ds.fieldByName(u"cod_ccos").asString().toStdString() + " "
        + ds.fieldByName(u"DtfCentro").asString().toStdString() + " at " + std::to_string(ds.recNo());
}

} // namespace orvane::test
