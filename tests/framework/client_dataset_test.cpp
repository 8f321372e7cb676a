// SPDX-License-Identifier: Apache-2.0
#include "tests/framework/dataset_fixture.h"

#include "platform/rtl/exception.h"

#include <QSignalSpy>

using namespace orvane;

namespace orvane::test {
namespace {

// Exercises a client-side dataset that fetches rows through a provider over a connection, edits
// them in memory and sends the pending changes back on request. The tests share the fixture's
// connection and database; contracts() hands out a dataset that still has to be opened, and its
// query yields five rows. The usual path is open, move or locate, edit or append, post, then
// applyUpdates or cancelUpdates; posting changes the client's rows, and savedRows shows what has
// reached the database. Failures are checked by their exact text through errorOf, which turns a
// thrown EDatabaseError into a string.
std::string errorOf(const std::function<void()>& call)
{
    // Other exception types pass through, so a failure of the wrong kind breaks the test instead
    // of being compared as text.
    try {
        call();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    // A call that wrongly succeeds yields this text, which matches none of the expected messages
    // and shows up plainly in the failure output.
    return "no error";
}

TEST_F(DataSetTest, OpensNavigatesAndCloses)
{
    auto ds = contracts();
    EXPECT_EQ(ds->state(), DataSetState::Inactive);
    ds->open();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 5);
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(contents(*ds), "1001/C-1 1001/C-3 1002/C-2 1003/c-1 1004/C-4");
    ds->last();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->recNo(), 5);
    // Moving past the last row is not an error: the cursor stays on row 5, so the following
    // prior() lands on row 4, c-1.
    ds->next();
    EXPECT_EQ(ds->recNo(), 5);
    ds->prior();
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("c-1"));
    ds->close();
    EXPECT_EQ(ds->recordCount(), 0);
    EXPECT_EQ(errorOf([&] { ds->next(); }), "QryContratos: Cannot perform this operation on a closed dataset");

    // Fields made from the packet when none are declared.
    SClientDataSet any(QStringLiteral("QryAny"));
    // With no declared fields, the names and sizes come from the fetched data, and names are found
    // regardless of case: ape_empl answers to APE_EMPL.
    any.setProviderName(QStringLiteral("DtsPEmpleados"));
    any.setRemoteServer(&m_connection);
    any.setSql({QStringLiteral("select cod_empl, ape_empl from bi_emple order by cod_empl")});
    any.open();
    ASSERT_EQ(any.fieldCount(), 2);
    EXPECT_EQ(any.field(1).size(), 25);
    EXPECT_EQ(any.fieldByName(u"APE_EMPL").asString(), QStringLiteral("PEREZ"));
}

// Parameters are positional. A name used twice in the SQL gets two entries, and each has to be
// given its own value.
TEST_F(DataSetTest, ParametersComeFromPlaceholdersInOrderWithDuplicates)
{
    SClientDataSet periods(QStringLiteral("QrynmPerio"));
    periods.setSql({QStringLiteral("select num_peri from nm_perio  "), QStringLiteral("where cod_empr =  :pCodEmpr  "),
                    QStringLiteral("and fec_desd   <=   :pFecPago  "),
                    QStringLiteral("and fec_hast    >=   :pFecPago  ")});
    // Every SQL line, the last included, gets a CR LF ending, and the spaces inside and after the
    // lines are kept.
    EXPECT_EQ(periods.commandText(),
              QStringLiteral("select num_peri from nm_perio  \r\nwhere cod_empr =  :pCodEmpr  \r\n"
                             "and fec_desd   <=   :pFecPago  \r\nand fec_hast    >=   :pFecPago  \r\n"));
    ASSERT_EQ(periods.params().count(), 3);
    EXPECT_EQ(periods.params()[1].name(), QStringLiteral("pFecPago"));
    EXPECT_EQ(periods.params()[2].name(), QStringLiteral("pFecPago"));

    server::RowWriter(*m_db.open(), makeDateTime(QDate(2026, 1, 1)))
        .insert(QStringLiteral("nm_perio"),
                {{"cod_empr", 1},
                 {"cod_pare", 1},
                 {"num_peri", 7},
                 {"fec_desd", makeDateTime(QDate(2026, 1, 1))},
                 {"fec_hast", makeDateTime(QDate(2026, 1, 31))}});
    periods.setProviderName(QStringLiteral("DtsPnmPerio"));
    periods.setRemoteServer(&m_connection);
    periods.params()[0].setAsInteger(1);
    periods.params()[1].setAsDateTime(makeDateTime(QDate(2026, 1, 31)));
    // Both dates are 31 January, the period's last day; the row matches because the SQL compares
    // with >=.
    periods.params()[2].setAsDateTime(makeDateTime(QDate(2026, 1, 31)));
    periods.open();
    EXPECT_EQ(periods.recordCount(), 1);
    periods.close();
    // Changing the third parameter leaves its namesake at index 1 alone. The period still starts
    // early enough, but its end, 31 January, is now before 1 February, so no row is left.
    periods.params()[2].setAsDateTime(makeDateTime(QDate(2026, 2, 1)));
    periods.open();
    EXPECT_EQ(periods.recordCount(), 0);
    EXPECT_EQ(errorOf([&] { periods.params()[3]; }), "QrynmPerio: List index out of bounds (3)");
}

// Values are converted to the field's type on writing. Text that is too long is cut silently,
// while text that is no number or a number out of range raises an error.
TEST_F(DataSetTest, FieldsTypeAndCutWhatIsWritten)
{
    auto ds = contracts();
    ds->open();
    ds->append();
    Field& number = ds->fieldByName(u"nro_cont");
    // Sixteen letters go in and the first twelve stay.
    number.setAsString(QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(number.asString(), QStringLiteral("ABCDEFGHIJKL"));
    // Eleven digits and the emoji make twelve characters but thirteen UTF-16 units. A plain cut at
    // twelve units would leave half a surrogate pair; here the emoji stays whole and only the Z
    // goes.
    number.setAsString(QStringLiteral("12345678901") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("Z"));
    EXPECT_EQ(number.asString(), QStringLiteral("12345678901") + QString::fromUcs4(U"\U0001F600")); // a whole pair
    Field& id = ds->fieldByName(u"cod_empl");
    // Surrounding spaces are ignored and the comma is the decimal separator, both when reading the
    // text and when writing it back.
    id.setAsString(QStringLiteral("  79845123,5 "));
    EXPECT_DOUBLE_EQ(id.asFloat(), 79845123.5);
    EXPECT_EQ(id.asString(), QStringLiteral("79845123,5"));
    // A null string clears the field; it is not rejected as an invalid number the way 'doce' is
    // below.
    id.setAsString(QString());
    EXPECT_TRUE(id.isNull());
    Field& centre = ds->fieldByName(u"cod_ccos");
    centre.setValue(12.4);
    EXPECT_EQ(centre.asInteger(), 12);
    EXPECT_EQ(centre.value(), QVariant(12));
    EXPECT_EQ(errorOf([&] { id.setAsString(QStringLiteral("doce")); }),
              "QryContratos: 'doce' is not a valid value for field 'cod_empl'");
    // The field holds a signed 16-bit value, so 40000 is refused rather than wrapped round.
    EXPECT_EQ(errorOf([&] { centre.setAsInteger(40000); }),
              "QryContratos: 40000 is not a valid value for field 'cod_ccos'. The allowed range is -32768 to 32767");
    // The failed post leaves the appended row pending, so cancel() is needed to discard it and
    // bring the count back to 5.
    EXPECT_EQ(errorOf([&] { ds->post(); }), "QryContratos: Field 'cod_empr' must have a value");
    ds->cancel();
    EXPECT_EQ(ds->recordCount(), 5);
}

TEST_F(DataSetTest, DataLayerErrorsNameTheDataset)
{
    auto ds = contracts();
    // Declared fields can be looked up before the dataset is opened, so the complaint is about the
    // state and not about an unknown field.
    EXPECT_EQ(errorOf([&] { ds->fieldByName(u"nro_cont").setAsString(QStringLiteral("x")); }),
              "QryContratos: Dataset not in edit or insert mode");
    ds->open();
    EXPECT_EQ(errorOf([&] { ds->fieldByName(u"nro_cont").setAsString(QStringLiteral("x")); }),
              "QryContratos: Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf([&] { ds->fieldByName(u"no_existe"); }), "QryContratos: Field 'no_existe' not found");
    ds->edit();
    ds->fieldByName(u"cod_ccos").setAsInteger(99);
    ds->post();
    // The posted change is still only in the client. Refreshing would overwrite it, so it is
    // refused until the change is applied or cancelled.
    EXPECT_EQ(errorOf([&] { ds->refresh(); }), "QryContratos: Must apply updates before refreshing data");

    // A declared field the query does not return.
    auto missing = contracts();
    // Replacing the SQL rebuilds the parameters, leaving :p as the one at index 0. The query omits
    // cod_ccos, which contracts() declares.
    missing->setSql({QStringLiteral("select cod_empr, cod_empl, nro_cont from nm_contr where cod_empr = :p")});
    missing->params()[0].setAsInteger(1);
    EXPECT_EQ(errorOf([&] { missing->open(); }), "QryContratos: Field 'cod_ccos' not found");
    // A failed open must not leave the dataset half open.
    EXPECT_FALSE(missing->active());
}

TEST_F(DataSetTest, LocateAndLookupByTwoKeyFields)
{
    auto ds = contracts();
    ds->open();
    const QString keys = QStringLiteral("cod_empl;nro_cont");
    EXPECT_TRUE(ds->locate(keys, {1001, QStringLiteral("C-3")}));
    EXPECT_EQ(ds->fieldByName(u"cod_ccos").asInteger(), 30);
    EXPECT_FALSE(ds->locate(keys, {1003, QStringLiteral("C-1")})); // exact: case matters
    EXPECT_EQ(ds->fieldByName(u"cod_ccos").asInteger(), 30); // cursor stays
    EXPECT_FALSE(ds->locate(keys, {1001, QStringLiteral("C-")})); // no partial key
    // Ignoring case, C-1 matches the stored c-1 of employee 1003, whose cod_ccos is 40.
    EXPECT_TRUE(ds->locate(keys, {1003, QStringLiteral("C-1")}, LocateCaseInsensitive));
    EXPECT_EQ(ds->fieldByName(u"cod_ccos").asInteger(), 40);
    EXPECT_TRUE(ds->locate(keys, {1002, QStringLiteral("C")}, LocatePartialKey));
    EXPECT_EQ(ds->fieldByName(u"cod_ccos").asInteger(), 20);
    EXPECT_TRUE(ds->locate(QStringLiteral("cod_empl"), {QStringLiteral("1001")})); // values compare in the field's type
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("C-1")); // the first in dataset order

    ds->last();
    // The cursor is parked on the last row first, so that the check at the end can tell whether a
    // lookup moved it. The key 1002.0 matches the integer 1002.
    EXPECT_EQ(ds->lookup(keys, {1002.0, QStringLiteral("C-2")}, QStringLiteral("cod_ccos")), QVariant(20));
    // One result field gives a bare value; several give a list in the order they were asked for.
    EXPECT_EQ(ds->lookup(keys, {1002, QStringLiteral("C-2")}, QStringLiteral("cod_ccos;nro_cont")),
              QVariant(QVariantList{20, QStringLiteral("C-2")}));
    // No match gives a null value, not an error.
    EXPECT_TRUE(ds->lookup(keys, {1002, QStringLiteral("C-9")}, QStringLiteral("cod_ccos")).isNull());
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("C-4")); // lookup does not move
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRowAndOtherDatasets)
{
    SClientDataSet employees(QStringLiteral("QryEmpleados"));
    employees.setProviderName(QStringLiteral("DtsPEmpleados"));
    employees.setRemoteServer(&m_connection);
    employees.setSql({QStringLiteral("select cod_empl, ape_empl from bi_emple")});
    employees.open();

    auto ds = contracts();
    ds->addField({"DtfApeEmpl", FieldType::String, 35, {}, false, false, false, FieldKind::Calculated});
    ds->addField({"DtfCentro", FieldType::Integer, 0, {}, false, false, false, FieldKind::Calculated});
    int calls = 0;
    // The handler fills the calculated fields from the row's own values and from a second dataset,
    // whose cursor it moves. If locate finds no employee, the name stays null.
    ds->setOnCalcFields([&](SClientDataSet& d) {
        ++calls;
        EXPECT_TRUE(d.fieldByName(u"DtfApeEmpl").isNull()); // empty when the handler starts
        if (employees.locate(QStringLiteral("cod_empl"), {d.fieldByName(u"cod_empl").value()}))
            d.fieldByName(u"DtfApeEmpl").setAsString(employees.fieldByName(u"ape_empl").asString());
        d.fieldByName(u"DtfCentro").setAsInteger(d.fieldByName(u"cod_ccos").asInteger() * 2);
    });
    ds->open();
    EXPECT_EQ(ds->fieldByName(u"DtfApeEmpl").asString(), QStringLiteral("PEREZ"));
    ds->next();
    // The second row, C-3, has cod_ccos 30, and the handler doubles it to 60.
    EXPECT_EQ(ds->fieldByName(u"DtfCentro").asInteger(), 60);
    // A view reads another row: computed for it, the current row untouched.
    EXPECT_EQ(ds->displayValue(2, ds->fieldByName(u"DtfApeEmpl")), QVariant(QStringLiteral("GOMEZ")));
    EXPECT_EQ(ds->fieldByName(u"DtfCentro").asInteger(), 60);
    EXPECT_EQ(ds->recNo(), 2);

    ds->edit();
    ds->fieldByName(u"cod_ccos").setAsInteger(7);
    EXPECT_EQ(ds->fieldByName(u"DtfCentro").asInteger(), 14); // after each write
    ds->cancel();

    // The employee dataset changes meanwhile; moving onto the row computes afresh.
    employees.close();
    employees.setSql({QStringLiteral("select cod_empl, 'OTRO' as ape_empl from bi_emple")});
    employees.open();
    ds->first();
    EXPECT_EQ(ds->fieldByName(u"DtfApeEmpl").asString(), QStringLiteral("OTRO"));
    // A lower bound, so the test does not depend on exactly how often rows are recalculated.
    EXPECT_GT(calls, 5);
    // The dataset is browsing here, yet the message is the one for calculated fields, so that
    // check comes before the edit-state check.
    EXPECT_EQ(errorOf([&] { ds->fieldByName(u"DtfCentro").setAsInteger(1); }),
              "QryContratos: The calculated field 'DtfCentro' is set only while its row is calculated");
}

// Calculating another row has to switch to it for a while. When the handler throws midway, the
// current row, its calculated values and the ban on writing them must all be back in place.
TEST_F(DataSetTest, HandlerFailingForAnotherRowLeavesTheCurrentRowActive)
{
    // Each reads or searches the row C-2 (the third) while the cursor is on C-3.
    const struct {
        const char* what;
        std::function<void(SClientDataSet&)> call;
    } cases[] = {
        {"a view reads it", [](SClientDataSet& ds) { ds.displayValue(2, ds.fieldByName(u"DtfCentro")); }},
        {"it is painted", [](SClientDataSet& ds) { ds.withDisplayRow(2, [] {}); }},
        {"a lookup returns a calculated field",
         [](SClientDataSet& ds) {
             ds.lookup(QStringLiteral("nro_cont"), {QStringLiteral("C-2")}, QStringLiteral("DtfCentro"));
         }},
        {"a search compares a calculated key",
         [](SClientDataSet& ds) { ds.locate(QStringLiteral("DtfCentro"), {100}); }},
    };
    for (const auto& c : cases) {
        // A new dataset for each case keeps one failure from hiding or causing another.
        auto ds = contracts();
        calculateFailingOnC2(*ds);
        ds->open();
        ds->next();
        ASSERT_EQ(currentRow(*ds), "C-3 30 60 at 2");
        EXPECT_EQ(errorOf([&] { c.call(*ds); }), "Centro sin cuenta") << c.what;
        EXPECT_EQ(currentRow(*ds), "C-3 30 60 at 2") << c.what;
        // Index 3 is c-1 with cod_ccos 40, so 80 shows that calculation still works for other rows
        // after the failure.
        EXPECT_EQ(ds->displayValue(3, ds->fieldByName(u"DtfCentro")), QVariant(80)) << c.what;
        // If the calculating state had outlived the exception, this write would be accepted.
        EXPECT_EQ(errorOf([&] { ds->fieldByName(u"DtfCentro").setAsInteger(1); }),
                  "QryContratos: The calculated field 'DtfCentro' is set only while its row is calculated")
            << c.what;
    }
}

TEST_F(DataSetTest, FailedApplyKeepsEveryChangeAndTheNextWritesEachOnce)
{
    auto ds = contracts();
    ds->open();
    for (int i = 0; i < 5; ++i)
        appendContract(*ds, 2000 + i, QStringLiteral("N-%1").arg(i));
    ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("N-3")});
    // Editing a row that is itself a pending insertion adds no further change: five insertions and
    // one deletion make the 6 below.
    ds->edit();
    ds->fieldByName(u"CAS_CONT").clear(); // the database requires it
    ds->post();
    ds->first();
    ds->remove(); // a fetched row: deleted on the server when saved
    EXPECT_EQ(ds->changeCount(), 6);

    const std::string error = errorOf([&] { ds->applyUpdates(); });
    EXPECT_NE(error.find("QryContratos: Saving row"), std::string::npos) << error;
    EXPECT_NE(error.find("CAS_CONT"), std::string::npos) << error;
    EXPECT_EQ(ds->changeCount(), 6);
    // Still the five original rows: neither the valid insertions nor the deletion were kept when
    // N-3 failed.
    EXPECT_EQ(savedRows(QStringLiteral("nm_contr")), 5);

    ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("N-3")});
    ds->edit();
    ds->fieldByName(u"CAS_CONT").setAsInteger(1);
    ds->post();
    ds->applyUpdates();
    EXPECT_EQ(ds->changeCount(), 0);
    // Five rows, plus five insertions, less one deletion. Insertions repeated from the failed
    // attempt would make this higher.
    EXPECT_EQ(savedRows(QStringLiteral("nm_contr")), 9);
    ds->applyUpdates(); // nothing left to write
    EXPECT_EQ(savedRows(QStringLiteral("nm_contr")), 9);
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 9);
}

TEST_F(DataSetTest, DroppedInsertionsGoAndOnlyTheOthersAreSaved)
{
    auto ds = contracts();
    ds->open();
    const int fetched = ds->recordCount();
    for (int i = 0; i < 4; ++i)
        appendContract(*ds, 2000 + i, QStringLiteral("N-%1").arg(i));
    ds->first();
    ds->remove(); // a fetched row: its deletion is a change too, and stays
    ASSERT_EQ(ds->changeCount(), 5);
    // Insertions 0 and 2 (N-0, N-2), the deletion at 4 (not an insertion) and an index out of range.
    ds->dropInsertions({0, 2, 4, 9});
    EXPECT_EQ(ds->changeCount(), 3);
    EXPECT_EQ(ds->recordCount(), fetched - 1 + 2);
    EXPECT_FALSE(ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("N-0")}));
    EXPECT_FALSE(ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("N-2")}));
    // The indexes count from the list as it was before the call. If they shifted as entries went,
    // dropping 0 and then 2 would remove N-3 instead of N-2.
    EXPECT_TRUE(ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("N-3")}));
    ds->applyUpdates();
    EXPECT_EQ(ds->changeCount(), 0);
    EXPECT_EQ(savedRows(QStringLiteral("nm_contr")), fetched - 1 + 2);
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), fetched - 1 + 2);
}

TEST_F(DataSetTest, CancelUpdatesRestoresTheFetchedRows)
{
    auto ds = contracts();
    ds->open();
    const std::string fetched = contents(*ds);
    ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("C-2")});
    ds->edit();
    ds->fieldByName(u"nro_cont").setAsString(QStringLiteral("CAMBIADO"));
    ds->post();
    ds->remove();
    ds->first();
    ds->remove();
    appendContract(*ds, 5000, QStringLiteral("NUEVO"));
    EXPECT_EQ(contents(*ds), "1001/C-3 1003/c-1 1004/C-4 5000/NUEVO");
    // C-2 was edited and then removed but counts once; the removal of C-1 and the new row make
    // three.
    EXPECT_EQ(ds->changeCount(), 3);

    ds->cancelUpdates();
    EXPECT_EQ(ds->changeCount(), 0);
    EXPECT_EQ(contents(*ds), fetched);
    // The row is found by its fetched key, so the edit to CAMBIADO was undone along with the
    // removal.
    EXPECT_TRUE(ds->locate(QStringLiteral("cod_empl;nro_cont"), {1002, QStringLiteral("C-2")}));
}

TEST_F(DataSetTest, BookmarksSurviveEditsAndOtherRowsGoing)
{
    auto ds = contracts();
    ds->open();
    ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("C-4")});
    const Bookmark c4 = ds->bookmark();
    ds->first();
    const Bookmark first = ds->bookmark();
    ds->edit();
    ds->fieldByName(u"cod_ccos").setAsInteger(1);
    ds->post();
    ds->remove();
    EXPECT_FALSE(ds->bookmarkValid(first));
    EXPECT_TRUE(ds->bookmarkValid(c4));
    // With the first row gone, C-4 has moved up from position 5 to 4; the bookmark follows the
    // row, not the position.
    ds->gotoBookmark(c4);
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("C-4"));
    EXPECT_EQ(errorOf([&] { ds->gotoBookmark(first); }), "QryContratos: Record not found");

    // A refresh keeps the bookmarks of rows that come again, so selections survive it.
    ds->cancelUpdates();
    ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("C-2")});
    const Bookmark c2 = ds->bookmark();
    // Written straight to the database, behind the dataset's back. Employee 1000 sorts ahead of
    // the others, so the known rows shift down by one and a remembered position would point at the
    // wrong row.
    server::RowWriter(*m_db.open(), makeDateTime(QDate(2026, 1, 1)))
        .insert(QStringLiteral("nm_contr"),
                {{"cod_empr", 1},
                 {"cod_empl", 1000},
                 {"nro_cont", QStringLiteral("C-0")},
                 {"CAS_CONT", 0},
                 {"ind_acti", QStringLiteral("A")}});
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 6);
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("C-2")); // still on its row
    // Moves off C-2 so that the bookmark jumps below have to move the cursor.
    ds->first();
    ASSERT_TRUE(ds->bookmarkValid(c4));
    ds->gotoBookmark(c4);
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("C-4"));
    ds->gotoBookmark(c2);
    EXPECT_EQ(ds->fieldByName(u"nro_cont").asString(), QStringLiteral("C-2"));
    ds->close();
    ds->open();
    EXPECT_FALSE(ds->bookmarkValid(c4)); // reopening is a new set of rows
}

// Suspending nests: two disableControls() calls need two enableControls() calls. The signals held
// back in between are dropped and replaced by a single reset.
TEST_F(DataSetTest, SuspendedDisplaySendsNothingAndResumingOneReset)
{
    auto ds = contracts();
    ds->open();
    // The spies are attached after opening, so signals from open() are not counted.
    QSignalSpy resets(ds.get(), &SClientDataSet::dataReset);
    QSignalSpy changes(ds.get(), &SClientDataSet::rowChanged);
    QSignalSpy moves(ds.get(), &SClientDataSet::currentRowChanged);
    QSignalSpy inserts(ds.get(), &SClientDataSet::rowsInserted);
    ds->disableControls();
    ds->disableControls();
    ds->next();
    ds->edit();
    ds->fieldByName(u"cod_ccos").setAsInteger(3);
    ds->post();
    ds->append();
    ds->cancel();
    ds->enableControls();
    EXPECT_EQ(resets.count(), 0); // still suspended once
    ds->enableControls();
    EXPECT_EQ(resets.count(), 1);
    // The move, the posted edit and the cancelled append are not replayed on resuming; the reset
    // stands for them all.
    EXPECT_EQ(changes.count() + moves.count() + inserts.count(), 0);
    ds->next();
    EXPECT_EQ(moves.count(), 1);
}

TEST_F(DataSetTest, ConnectionRefusesAnUnknownProtocolByName)
{
    SDCOMConnection connection;
    // The refused protocol has to appear in quotes in the message, whose remaining wording is left
    // open.
    EXPECT_NE(
        errorOf([&] { connection.open(QStringLiteral("interbase"), QStringLiteral("x"), {}); }).find("\"interbase\""),
        std::string::npos);
    EXPECT_FALSE(connection.connected());
    // This error comes from the connection itself, so it carries no dataset name in front.
    EXPECT_EQ(errorOf([&] { connection.getRecords(QStringLiteral("DtsPNmContr"), QStringLiteral("select 1"), {}); }),
              "Not connected to the application server");
}

} // namespace
} // namespace orvane::test
