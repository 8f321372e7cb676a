// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "module/framework/application.h"
#include "platform/rtl/exception.h"

using namespace orvane;

namespace orvane::test {
namespace {

using DataModuleTest = CaptureTest;

// Works on a module that is only constructed: load() isn't called and no dataset is opened, so a
// failure here points at a declaration and not at data or the connection.
TEST_P(DataModuleTest, DatasetsAreDeclaredAsTheRecordLayoutsSay)
{
    TDtmNmNoved module;
    QStringList names;
    for (SClientDataSet* ds : module.dataSets()) {
        names << ds->name();
        EXPECT_FALSE(ds->active());
        EXPECT_FALSE(ds->filtered());
        EXPECT_TRUE(ds->storeDefs());
        EXPECT_TRUE(ds->sAuditFields());
        EXPECT_EQ(ds->company(), 0);
    }
    // Joining the names checks membership and order in one comparison: a dataset added, dropped or
    // moved in dataSets() changes the string.
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("QryEmpleados,QryNmNoved,QryNmConce,QryGnUsuar,QryNmNConc,QryNmContr,"
                             "QryCargos,QrynmPerio,QryNmGprot,QrNovFilter,QrConcFilter,QryNovGuardadas,QryNmNovGuar"));
    // The condition 1= 0 can't hold, so opening this dataset brings no rows and it serves to
    // collect new ones. The comparison is exact, down to the double blanks and the CR LF line
    // ends.
    EXPECT_EQ(module.QryNmNoved->commandText(),
              QStringLiteral("select * from Nm_Noved\r\n where 1= 0 \r\n and     cod_empr = :pCodEmpr\r\n"));
    // The filter text is kept although filtered() is false, as the loop above checks, so it
    // restricts nothing until filtering is switched on.
    EXPECT_EQ(module.QryEmpleados->filter(), QStringLiteral("cod_empl  > 0"));
    EXPECT_EQ(module.QryNmNoved->sMainTable(), QStringLiteral("NM_NOVED"));
    EXPECT_EQ(module.QryNmContr->sMainTable(), QStringLiteral("NM_CONTR"));
    EXPECT_TRUE(module.QryNmConce->sMainTable().isEmpty());

    int data = 0, calculated = 0;
    // The conditional chooses which counter the increment applies to. The 27 data fields are the
    // columns an insertion has to fill; the one calculated field stays out of them.
    for (int i = 0; i < module.QryNmNoved->fieldCount(); ++i)
        (module.QryNmNoved->field(i).calculated() ? calculated : data)++;
    EXPECT_EQ(data, 27);
    EXPECT_EQ(calculated, 1);
    EXPECT_EQ(module.QryNmNoved->fieldByName(u"val_tota").displayLabel(), QStringLiteral("Valor Total"));
    EXPECT_EQ(module.QryNmNoved->fieldByName(u"cod_empl").componentName(), QStringLiteral("QryNmNovedcod_empl"));
    EXPECT_EQ(module.QryNmContr->fieldCount(), 43);
    // Stored definitions and field objects are separate lists: 96 definitions stand beside 43
    // fields, so neither count can be derived from the other.
    EXPECT_EQ(module.QryNmContr->storedDefs().size(), 96u);
    EXPECT_EQ(module.QryNmContr->fieldByName(u"res_nomb").size(), 10);
    EXPECT_TRUE(module.QryNmContr->fieldByName(u"nro_cont").inKey());
    EXPECT_FALSE(module.QryNmContr->fieldByName(u"cod_ccos").inKey());
    EXPECT_EQ(module.QryNmContr->fieldByName(u"DtfIndSele").displayLabel(),
              QStringLiteral("Identificador de Selección"));
    EXPECT_EQ(module.QryGnUsuar->fieldCount(), 50);
    EXPECT_TRUE(module.QryGnUsuar->fieldByName(u"cod_usua").inKey());
    EXPECT_EQ(module.QryCargos->fieldByName(u"cod_nive").componentName(), QStringLiteral("StringField3"));

    const Params& periods = module.QrynmPerio->params();
    ASSERT_EQ(periods.count(), 4);
    // Two parameters carry the same name and differ in content: the one at index 2 holds a date
    // and the one at index 3 is null. They can be told apart by position, not by name.
    EXPECT_EQ(periods[2].name(), QStringLiteral("pFecPago"));
    EXPECT_EQ(periods[3].name(), QStringLiteral("pFecPago"));
    EXPECT_EQ(int(periods[0].dataType()), int(orvane::ParamType::Smallint));
    EXPECT_EQ(periods[0].value(), QVariant(0));
    // 30 December 1899 is day zero of the TDateTime count, so a date parameter declared as zero
    // reads as this day.
    EXPECT_EQ(periods[2].value().toDateTime().date(), QDate(1899, 12, 30));
    EXPECT_TRUE(periods[3].isNull());
}

TEST_P(DataModuleTest, EachDatasetOpensForTheCompanyWithFilteringOff)
{
    load();
    // A saved novelty of the company is never brought back.
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where cod_empr = 1")), 1);
    EXPECT_TRUE(dm().QryNmNoved->active());
    // The table does hold a row for the company, as counted above, so zero here shows that the
    // dataset's own condition keeps it out.
    EXPECT_EQ(dm().QryNmNoved->recordCount(), 0);
    EXPECT_EQ(dm().QryEmpleados->recordCount(), 11);
    EXPECT_TRUE(dm().QryEmpleados->locate(QStringLiteral("cod_empl"), {0})); // despite its filter text
    EXPECT_TRUE(dm().QryNmContr->locate(QStringLiteral("cod_empl"), {0}));
    EXPECT_EQ(dm().QryCargos->recordCount(), 13);
    EXPECT_EQ(dm().QryNmGprot->recordCount(), 3);
    EXPECT_EQ(dm().QryNmNConc->recordCount(), 6);

    // The design-time concept text gives nothing.
    TDtmNmNoved fresh;
    // This module borrows the form's connection but hasn't gone through load(), so its concept
    // query still has the declared text. Even with a company given as the parameter it opens
    // without error and finds nothing.
    fresh.setRemoteServer(form().DCOMCnction);
    fresh.QryNmConce->params()[0].setAsInteger(1);
    fresh.QryNmConce->open();
    EXPECT_EQ(fresh.QryNmConce->recordCount(), 0);
}

TEST_P(DataModuleTest, CalculatedFieldsShowNamesKindsAndMarks)
{
    load();
    SClientDataSet& concepts = *dm().QryNmConce;
    const auto kindOf = [&](int code) {
        // locate() moves the cursor and the calculated field is then read from the current record.
        // The check is not fatal, because ASSERT can't be used in a lambda that returns a value;
        // after a failed locate the text comes from whichever record is current.
        EXPECT_TRUE(concepts.locate(QStringLiteral("cod_conc"), {code}));
        return concepts.fieldByName(u"DtfTipConcepto").asString();
    };
    EXPECT_EQ(kindOf(10), QStringLiteral("INGRESO"));
    EXPECT_EQ(kindOf(11), QStringLiteral("EGRESO"));
    EXPECT_EQ(kindOf(12), QString()); // "i"
    EXPECT_EQ(kindOf(14), QString()); // null

    SClientDataSet& contracts = *dm().QryNmContr;
    ASSERT_TRUE(contracts.locate(QStringLiteral("nro_cont"), {QStringLiteral("C1")}));
    // The surname keeps its outer blanks here, while DtfInfo below trims them before joining the
    // two names.
    EXPECT_EQ(contracts.fieldByName(u"DtfApeEmpl").asString(), QStringLiteral("  GARCIA LOPEZ ")); // unchanged
    EXPECT_EQ(contracts.fieldByName(u"DtfNomEmpl").asString(), QStringLiteral("ANA MARIA"));
    EXPECT_EQ(contracts.fieldByName(u"DtfCodInte").asString(), QStringLiteral("E001"));
    EXPECT_EQ(contracts.fieldByName(u"DtfIndSele").asInteger(), 0);

    // A novelty of another concept for C1 marks C1 only, not C11 of the same employee.
    const auto insert = [&](double id, const char* number) {
        dm().InsertaNovedad(id, 1, 0, QString::fromLatin1(number), QStringLiteral("D"), QStringLiteral("V"), 11,
                            makeDateTime(QDate(2026, 1, 15)), makeDateTime(QDate(2026, 1, 15)), 0);
    };
    insert(1001, "C1");
    insert(1004, "C-NINGUNO"); // an employee with a long name and no such contract
    SClientDataSet& novelties = *dm().QryNmNoved;
    novelties.first();
    EXPECT_EQ(novelties.fieldByName(u"DtfInfo").asString(), QStringLiteral("GARCIA LOPEZ  ANA MARIA"));
    contracts.refresh();
    // The record is located again after the refresh instead of relying on the earlier position.
    // C11 is the telling case: its number begins with C1 and its employee is the same, so a match
    // by prefix or by employee would mark it too.
    ASSERT_TRUE(contracts.locate(QStringLiteral("nro_cont"), {QStringLiteral("C1")}));
    EXPECT_EQ(contracts.fieldByName(u"DtfIndSele").asInteger(), 1);
    ASSERT_TRUE(contracts.locate(QStringLiteral("nro_cont"), {QStringLiteral("C11")}));
    EXPECT_EQ(contracts.fieldByName(u"DtfIndSele").asInteger(), 0);

    // Cut to 30 characters; empty for an unknown employee and for a null one.
    novelties.last();
    // The edit is never posted. DtfInfo must follow cod_empl as soon as it is assigned, and the
    // cancel at the end restores the row.
    novelties.edit();
    novelties.fieldByName(u"cod_empl").setAsFloat(1001);
    // Trimmed surname 12, two blanks and first names 9 make 23, so nothing is cut.
    EXPECT_EQ(novelties.fieldByName(u"DtfInfo").asString().size(), 23);
    novelties.fieldByName(u"cod_empl").setAsFloat(777);
    EXPECT_EQ(novelties.fieldByName(u"DtfInfo").asString(), QString());
    novelties.fieldByName(u"cod_empl").clear();
    EXPECT_EQ(novelties.fieldByName(u"DtfInfo").asString(), QString());
    novelties.cancel();
}

TEST_P(DataModuleTest, InfoIsCutToThirtyCharacters)
{
    // The names are changed before load(), so that the datasets read them already changed.
    database().execute(QStringLiteral("update bi_emple set ape_empl = :a, nom_empl = :n where cod_empl = 1002"),
                       {QStringLiteral("  DE LA TORRE MONTENEGRO "), QStringLiteral("JUAN SEBASTIAN")});
    load();
    dm().InsertaNovedad(1002, 0, 50, QStringLiteral("C2"), QStringLiteral("D"), QStringLiteral("V"), 10,
                        makeDateTime(QDate(2026, 1, 15)), makeDateTime(QDate(2026, 1, 15)), 0);
    // The trimmed surname takes 22 characters and the two blanks bring it to 24, which leaves 6
    // for the first names: "JUAN S".
    EXPECT_EQ(dm().QryNmNoved->fieldByName(u"DtfInfo").asString(), QStringLiteral("DE LA TORRE MONTENEGRO  JUAN S"));
}

TEST_P(DataModuleTest, InsertionWritesTheTwentySevenValues)
{
    load(QStringLiteral("SUPERV"), QStringLiteral("clave-s"));
    gStCodiUsua = QStringLiteral("SUPERVISORA"); // longer than the column
    const QDateTime before = now();
    // The distinct values show where each argument lands: 2 goes to can_nove, P to est_nove, F to
    // tip_nove, 31 January to fec_pago and 20 January to fec_real.
    dm().InsertaNovedad(1001, 2, 0, QStringLiteral("C1"), QStringLiteral("P"), QStringLiteral("F"), 11,
                        makeDateTime(QDate(2026, 1, 31)), makeDateTime(QDate(2026, 1, 20)), 0);
    // BONO takes at most 100: what the save checks again.
    dm().InsertaNovedad(1003, 0, 50, QStringLiteral("C3"), QStringLiteral("D"), QStringLiteral("V"), 10,
                        makeDateTime(QDate(2026, 2, 1)), makeDateTime(QDate(2026, 2, 2)), 12);
    SClientDataSet& n = *dm().QryNmNoved;
    // Each insertion posts its own row, so the dataset is back in browse state, standing on the
    // second one.
    EXPECT_EQ(n.state(), DataSetState::Browse);
    EXPECT_EQ(n.recNo(), 2);
    ASSERT_EQ(n.changeCount(), 2);
    n.first();
    // Lists the current record as name=value pairs in field order. act_hora is left out because it
    // comes from the clock; it is compared separately below.
    const auto row = [&] {
        QStringList values;
        for (int i = 0; i < n.fieldCount(); ++i)
            if (!n.field(i).calculated() && n.field(i).fieldName() != QLatin1String("act_hora"))
                values << n.field(i).fieldName() + QLatin1Char('=') + n.field(i).asString();
        return values.join(QLatin1Char(' ')).toStdString();
    };
    // act_usua shows the cut: the eleven letters of SUPERVISORA become the eight of SUPERVIS.
    EXPECT_EQ(row(),
              "cod_empr=1 rmt_nove=0 cod_empl=1001 nro_cont=C1 cod_conc=11 sec_conc=0 fec_pago=31/01/2026 "
              "fec_real=20/01/2026 tip_nove=F can_nove=2 val_cuot=0 num_cuot=0 val_tota=0 sal_nove=0 for_vaca= "
              "for_pri1= for_pri2= for_cesa= cod_ccos=0 cod_terc=0 abr_apli=US sec_apli=0 "
              "obs_erva=CAPTURA NOVEDADES RAPIDAS est_nove=P act_usua=SUPERVIS act_esta=A");
    const QDateTime first = n.fieldByName(u"act_hora").asDateTime();
    EXPECT_FALSE(n.fieldByName(u"for_vaca").isNull()); // an empty text, not null
    EXPECT_FALSE(n.fieldByName(u"val_tota").isNull());
    n.next();
    EXPECT_EQ(n.fieldByName(u"val_cuot").asFloat(), 50);
    EXPECT_EQ(n.fieldByName(u"can_nove").asFloat(), 0);
    EXPECT_EQ(n.fieldByName(u"cod_ccos").asInteger(), 12);
    const QDateTime stamped = n.fieldByName(u"act_hora").asDateTime();
    // The second of slack allows for a stamp that has lost its milliseconds.
    EXPECT_GE(first, before.addMSecs(-1000));
    EXPECT_GE(stamped, first); // each stamped at its own insertion

    // The server writes the session's user and refuses a row that names another, so
    // the save is of the login's own code.
    n.cancelUpdates();
    // The two earlier rows have just been discarded, so the save below carries only the row
    // inserted next, under the same code that load() logged in with.
    gStCodiUsua = QStringLiteral("SUPERV");
    dm().InsertaNovedad(1003, 0, 50, QStringLiteral("C3"), QStringLiteral("D"), QStringLiteral("V"), 10,
                        makeDateTime(QDate(2026, 2, 1)), makeDateTime(QDate(2026, 2, 2)), 12);
    // Taken before the save, since the time can't be written as a literal; it becomes the expected
    // act_hora further down.
    const QDateTime second = n.fieldByName(u"act_hora").asDateTime();
    // Saved through the master form and read back from the table, every column as written.
    ASSERT_TRUE(form().save());
    // The column order must match the expected list, because the two are compared by index.
    const server::DataPacket saved = database().query(
        QStringLiteral(
            "select cod_empr, rmt_nove, cod_empl, nro_cont, cod_conc, sec_conc, fec_pago, fec_real, tip_nove, "
            "can_nove, val_cuot, num_cuot, val_tota, sal_nove, for_vaca, for_pri1, for_pri2, for_cesa, cod_ccos, "
            "cod_terc, abr_apli, sec_apli, obs_erva, est_nove, act_usua, act_hora, act_esta from nm_noved "
            "where nro_cont = 'C3'"),
        {});
    ASSERT_EQ(saved.rowCount(), 1);
    const QVariantList expected = {1,
                                   0,
                                   1003.0,
                                   QStringLiteral("C3"),
                                   10,
                                   0,
                                   makeDateTime(QDate(2026, 2, 1)),
                                   makeDateTime(QDate(2026, 2, 2)),
                                   QStringLiteral("V"),
                                   0.0,
                                   50.0,
                                   0,
                                   0.0,
                                   0.0,
                                   QString(),
                                   QString(),
                                   QString(),
                                   QString(),
                                   12,
                                   0.0,
                                   QStringLiteral("US"),
                                   0,
                                   QStringLiteral("CAPTURA NOVEDADES RAPIDAS"),
                                   QStringLiteral("D"),
                                   QStringLiteral("SUPERV"),
                                   second,
                                   QStringLiteral("A")};
    // Comparing as text makes the numeric type irrelevant: 0 and 0.0 both read "0". It also makes
    // null equal to an empty text, which is why for_vaca, column 14, gets its own null check
    // afterwards.
    for (int c = 0; c < 27; ++c)
        EXPECT_EQ(saved.value(0, c).toString(), expected[c].toString()) << saved.columns[c].name.toStdString();
    EXPECT_EQ(saved.value(0, 14).toString(), QString());
    EXPECT_FALSE(saved.value(0, 14).isNull());
}

TEST_P(DataModuleTest, AFailedInsertionIsReportedAndNeverSaved)
{
    load();
    // The cost centre is passed as a QVariant so that the same call can carry a number, a text
    // that is no number, or null.
    const auto insert = [&](const QVariant& costCentre) {
        dm().InsertaNovedad(1001, 1, 50, QStringLiteral("C1"), QStringLiteral("D"), QStringLiteral("V"), 10,
                            makeDateTime(QDate(2026, 1, 20)), makeDateTime(QDate(2026, 1, 15)), costCentre);
    };
    SClientDataSet& n = *dm().QryNmNoved;
    try {
        insert(QStringLiteral("doce"));
        FAIL();
    } catch (const Exception& e) {
        // The message is a fixed heading, a lone carriage return and then the underlying error,
        // which quotes the rejected value.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Problemas Insertando Registro en Novedades\r"))) << e.what();
        EXPECT_FALSE(e.message().contains(QLatin1Char('\n')));
        EXPECT_TRUE(e.message().contains(QLatin1String("'doce'"))) << e.what();
    }
    // The half-written row stays visible in insert state ...
    EXPECT_EQ(n.state(), DataSetState::Insert);
    EXPECT_EQ(n.displayRowCount(), 1);
    // The contract number was already assigned when the cost centre failed, so the row is left
    // partly filled.
    EXPECT_EQ(n.fieldByName(u"nro_cont").asString(), QStringLiteral("C1"));
    // ... and the next operation drops it: the next insertion, and a save.
    insert(3);
    // One record and one change, not two: the abandoned row left no trace in the change log.
    EXPECT_EQ(n.recordCount(), 1);
    EXPECT_EQ(n.changeCount(), 1);
    // A null cost centre fails as well, which puts the dataset back in insert state so that the
    // save below meets a half-written row.
    EXPECT_THROW(insert(QVariant()), Exception);
    EXPECT_EQ(n.state(), DataSetState::Insert);
    ASSERT_TRUE(form().save()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(n.state(), DataSetState::Browse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where cod_ccos = 3")), 1);
    // One row was there from the start and one is the insertion with cost centre 3. The query in
    // the message runs only if the check fails.
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved")), 2) << [&] {
        const auto rows = database().query(QStringLiteral("select nro_cont, cod_ccos, act_usua from nm_noved"), {});
        QStringList out;
        for (const QVariant& v : rows.values())
            out << v.toString();
        return out.join(QLatin1Char(',')).toStdString();
    }();

    n.close();
    try {
        // The arguments are valid this time, so the closed dataset is the only cause. Its error
        // gets the same heading as a bad value.
        insert(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Problemas Insertando Registro en Novedades\rQryNmNoved: No se puede hacer esta "
                                 "operación en un conjunto de datos cerrado"));
    }
}

// protocolOf builds the suffix of each test name from the parameter; a further value in the list
// would run the whole suite again.
INSTANTIATE_TEST_SUITE_P(Sqlite, DataModuleTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test
