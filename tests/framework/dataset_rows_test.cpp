// SPDX-License-Identifier: Apache-2.0
// Rows as a refresh brings them back, the typed exact searches, and calculated fields
// read while a row is written.

#include "tests/framework/dataset_fixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

using namespace orvane;

namespace orvane::test {
namespace {

// Every row in order as "number ccos user: label", where label names the bookmark
// the row had before (a letter), or "new"; a null shows as "-".
std::string rowsWithBookmarks(SClientDataSet& ds, const std::map<Bookmark, char>& labels)
{
    std::string out;
    for (int row = 0; row < ds.displayRowCount(); ++row) {
        const auto text = [&](const char16_t* field) {
            const QVariant v = ds.displayValue(row, ds.fieldByName(field));
            return v.isNull() ? std::string("-") : v.toString().toStdString();
        };
        const auto label = labels.find(ds.bookmarkAt(row));
        out += (out.empty() ? "" : " | ") + text(u"nro_cont") + " " + text(u"cod_ccos") + " " + text(u"act_usua") + ": "
            + (label == labels.end() ? std::string("new") : std::string(1, label->second));
    }
    return out;
}

std::map<Bookmark, char> labelRows(SClientDataSet& ds)
{
    std::map<Bookmark, char> labels;
    for (int row = 0; row < ds.displayRowCount(); ++row)
        labels[ds.bookmarkAt(row)] = char('a' + row);
    return labels;
}

TEST_F(DataSetTest, RefreshBringsTheServersRowsKeepingEachRowsBookmark)
{
    // Rows ordered by cost centre, so that changing one moves its row.
    const struct {
        const char* what;
        const char* change; // SQL run on the server between open and refresh
        std::string expected;
        const char* current; // the row the cursor stays on (it stood on C-2)
    } cases[] = {
        {"nothing changed", "select 1",
         "C-1 10 ORVANEDB: a | C-2 20 ORVANEDB: b | C-3 30 ORVANEDB: c | c-1 40 ORVANEDB: d | C-4 50 ORVANEDB: e",
         "C-2"},
        {"values changed in place, a null among them",
         "update nm_contr set cod_ccos = 45, act_usua = 'OTRO' where nro_cont = 'C-4'",
         "C-1 10 ORVANEDB: a | C-2 20 ORVANEDB: b | C-3 30 ORVANEDB: c | c-1 40 ORVANEDB: d | C-4 45 OTRO: e", "C-2"},
        {"a null sorting first", "update nm_contr set cod_ccos = null, act_usua = 'OTRO' where nro_cont = 'C-4'",
         "C-4 - OTRO: e | C-1 10 ORVANEDB: a | C-2 20 ORVANEDB: b | C-3 30 ORVANEDB: c | c-1 40 ORVANEDB: d", "C-2"},
        {"a row added after the others",
         "insert into nm_contr (cod_empr, cod_empl, nro_cont, cod_ccos, CAS_CONT, ind_acti, act_usua, act_hora, act_esta) "
         "values (1, 1009, 'C-9', 90, 0, 'A', 'NUEVO', '2026-01-01 00:00:00.000', 'A')",
         "C-1 10 ORVANEDB: a | C-2 20 ORVANEDB: b | C-3 30 ORVANEDB: c | c-1 40 ORVANEDB: d | C-4 50 ORVANEDB: e | C-9 90 NUEVO: new",
         "C-2"},
        {"a row gone from the middle", "delete from nm_contr where nro_cont = 'C-3'",
         "C-1 10 ORVANEDB: a | C-2 20 ORVANEDB: b | c-1 40 ORVANEDB: d | C-4 50 ORVANEDB: e", "C-2"},
        {"rows in another order", "update nm_contr set cod_ccos = 60 where nro_cont = 'C-1'",
         "C-2 20 ORVANEDB: b | C-3 30 ORVANEDB: c | c-1 40 ORVANEDB: d | C-4 50 ORVANEDB: e | C-1 60 ORVANEDB: a",
         "C-2"},
        {"the current row gone", "delete from nm_contr where nro_cont = 'C-2'",
         "C-1 10 ORVANEDB: a | C-3 30 ORVANEDB: c | c-1 40 ORVANEDB: d | C-4 50 ORVANEDB: e", "C-3"},
        {"every row gone", "delete from nm_contr", "", ""},
    };
    // Each case starts from the fixture's rows.
    m_db.open()->execute(QStringLiteral("create table fixture_rows as select * from nm_contr"), {});
    for (const auto& c : cases) {
        m_db.open()->execute(QStringLiteral("delete from nm_contr"), {});
        m_db.open()->execute(QStringLiteral("insert into nm_contr select * from fixture_rows"), {});
        auto ds = contracts("cod_ccos");
        ds->open();
        const std::map<Bookmark, char> labels = labelRows(*ds);
        ASSERT_TRUE(ds->locate(QStringLiteral("nro_cont"), {QStringLiteral("C-2")}));
        m_db.open()->execute(QString::fromLatin1(c.change), {});
        ds->refresh();
        EXPECT_EQ(rowsWithBookmarks(*ds, labels), c.expected) << c.what;
        EXPECT_EQ(ds->fieldByName(u"nro_cont").asString().toStdString(), c.current) << c.what;
        // Found by key afterwards too: the index agrees with the rows' new places.
        if (!c.expected.empty()) {
            EXPECT_EQ(ds->lookup(QStringLiteral("nro_cont"), {QStringLiteral("c-1")}, QStringLiteral("cod_ccos")),
                      QVariant(40))
                << c.what;
        }
    }
}

TEST_F(DataSetTest, FieldsSharingAColumnOrConvertingItEachGetTheirValues)
{
    // Two fields read nro_cont, and cod_ccos arrives as a number it converts to text.
    auto ds = std::make_unique<SClientDataSet>(QStringLiteral("QryContratos"));
    ds->setProviderName(QStringLiteral("DtsPNmContr"));
    ds->setRemoteServer(&m_connection);
    ds->setSql({QStringLiteral("select * from nm_contr order by cod_ccos")});
    ds->addField({"cod_empr", FieldType::Smallint, 0, {}, true, false, true});
    ds->addField({"cod_empl", FieldType::Float, 0, {}, true, false, true});
    ds->addField({"nro_cont", FieldType::String, 12, {}, true, true, true});
    ds->addField({.name = "numero", .type = FieldType::String, .size = 12, .origin = "nro_cont"});
    ds->addField({.name = "centro", .type = FieldType::String, .size = 4, .origin = "cod_ccos"});
    const auto shown = [&] {
        std::string out;
        for (ds->first(); !ds->eof(); ds->next())
            out += ds->fieldByName(u"nro_cont").asString().toStdString() + "="
                + ds->fieldByName(u"numero").asString().toStdString() + "/"
                + ds->fieldByName(u"centro").asString().toStdString() + " ";
        return out;
    };
    ds->open();
    const std::string expected = "C-1=C-1/10 C-2=C-2/20 C-3=C-3/30 c-1=c-1/40 C-4=C-4/50 ";
    EXPECT_EQ(shown(), expected);
    ds->refresh();
    EXPECT_EQ(shown(), expected);
}

TEST_F(DataSetTest, TypedSearchesFindWhatTheVariantSearchesFind)
{
    const auto backend = m_db.open();
    server::RowWriter w(*backend, makeDateTime(QDate(2026, 1, 1)));
    // A contract with no cost centre, one of employee 0, and one whose number the
    // database keeps longer than the field's 12 characters.
    w.insert(QStringLiteral("nm_contr"),
             {{"cod_empr", 1},
              {"cod_empl", 1005},
              {"nro_cont", QStringLiteral("C-5")},
              {"cod_ccos", QVariant()},
              {"CAS_CONT", 0},
              {"ind_acti", QStringLiteral("A")}});
    w.insert(QStringLiteral("nm_contr"),
             {{"cod_empr", 1},
              {"cod_empl", 0.0},
              {"nro_cont", QStringLiteral("C-0")},
              {"cod_ccos", 60},
              {"CAS_CONT", 0},
              {"ind_acti", QStringLiteral("A")}});
    backend->execute(QStringLiteral("update nm_contr set nro_cont = 'C-4-MUY-LARGO' where nro_cont = 'C-4'"), {});
    auto ds = contracts();
    ds->open();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* keys;
        QVariantList values; // given as variants and, the same, as key values
        const char* found; // nro_cont of the row found, or "none"
    } cases[] = {
        {"cod_empl", {1001.0}, "C-1"},
        {"cod_empl;nro_cont", {1001.0, QStringLiteral("C-3")}, "C-3"},
        {"cod_empl;nro_cont", {1003.0, QStringLiteral("C-1")}, "none"}, // case matters
        {"cod_empl;nro_cont", {1001.0, QStringLiteral("C-")}, "none"}, // no partial key
        {"cod_empl", {-0.0}, "C-0"},
        {"cod_ccos", {30}, "C-3"},
        {"cod_ccos", {29.5}, "C-3"}, // an integer field rounds what it is given
        {"cod_ccos", {40000}, "none"}, // beyond a Smallint
        {"cod_ccos", {nan}, "none"},
        {"cod_ccos", {QVariant()}, "C-5"}, // null finds null
        {"nro_cont", {QStringLiteral("C-4-MUY-LARGO")}, "C-4-MUY-LARGO"}, // fetched longer than its field
        {"nro_cont", {QStringLiteral("C-4-MUY-LARGO-Y-MAS")}, "none"},
        {"nro_cont", {5.0}, "none"}, // a number for a text field
        {"cod_empl", {QStringLiteral("1002")}, "C-2"}, // a text for a number field
        {"act_hora", {1.0}, "none"}, // a number is no date
    };
    // |text| holds the variant's text for as long as the key value views it.
    const auto keyOf = [](const QVariant& v, const QString& text) {
        if (v.isNull())
            return KeyValue();
        return v.typeId() == QMetaType::QString ? KeyValue(text) : KeyValue(v.toDouble());
    };
    const auto found = [&](bool ok) {
        return ok ? ds->fieldByName(u"nro_cont").asString().toStdString() : std::string("none");
    };
    const QString results = QStringLiteral("cod_empl;nro_cont");
    for (const auto& c : cases) {
        const QString keys = QString::fromLatin1(c.keys);
        const QVariantList& v = c.values;
        ds->last();
        const std::string byVariants = found(ds->locate(keys, v));
        ds->last();
        const bool single = v.size() == 1;
        const QString t0 = v[0].toString();
        const QString t1 = v.value(1).toString();
        const std::string byKey = found(single ? ds->locateKey(keys, {keyOf(v[0], t0)})
                                               : ds->locateKey(keys, {keyOf(v[0], t0), keyOf(v[1], t1)}));
        EXPECT_EQ(byKey, c.found) << c.keys << " " << v.value(0).toString().toStdString();
        EXPECT_EQ(byKey, byVariants) << c.keys << " " << v.value(0).toString().toStdString();
        const QVariant looked = single ? ds->lookupKey(keys, {keyOf(v[0], t0)}, results)
                                       : ds->lookupKey(keys, {keyOf(v[0], t0), keyOf(v[1], t1)}, results);
        EXPECT_EQ(looked, ds->lookup(keys, v, results)) << c.keys;
    }
    try {
        ds->locateKey(QStringLiteral("cod_empl;nro_cont"), {1001.0});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "QryContratos: 1 key values were given for 2 key fields");
    }
}

TEST_F(DataSetTest, ExactSearchesFindWhatAWalkFindsAcrossEveryChange)
{
    // The hash index behind exact searches against a reading of the rows one by one,
    // after each kind of change: random appends, cancels, deletes, edits and cancelled
    // updates searched by two key fields, then long runs of equal keys searched by one.
    {
        SCOPED_TRACE("random changes, two key fields");
        auto ds = contracts();
        ds->open();
        std::mt19937 random(7);
        const QString keys = QStringLiteral("cod_empl;nro_cont");
        for (int step = 0; step < 300; ++step) {
            const int id = 1001 + int(random() % 6);
            const QString number = QStringLiteral("C-%1").arg(random() % 6);
            switch (random() % 7) {
            case 0:
                ds->append();
                ds->fieldByName(u"cod_empr").setAsInteger(1);
                ds->fieldByName(u"cod_empl").setAsFloat(id);
                ds->fieldByName(u"nro_cont").setAsString(number);
                ds->fieldByName(u"cod_ccos").setAsInteger(step);
                random() % 4 == 0 ? ds->cancel() : ds->post();
                break;
            case 1:
                if (!ds->isEmpty())
                    ds->remove();
                break;
            case 2:
                if (!ds->isEmpty()) {
                    ds->edit();
                    ds->fieldByName(u"nro_cont").setAsString(number);
                    ds->post();
                }
                break;
            case 3:
                if (random() % 10 == 0)
                    ds->cancelUpdates();
                break;
            default: {
                // Reference: the first row in order with both values, read row by row.
                QVariant expected;
                for (int row = 0; row < ds->displayRowCount() && expected.isNull(); ++row)
                    if (ds->displayValue(row, ds->fieldByName(u"cod_empl")).toDouble() == id
                        && ds->displayValue(row, ds->fieldByName(u"nro_cont")).toString() == number)
                        expected = ds->displayValue(row, ds->fieldByName(u"cod_ccos"));
                const QVariant got = ds->lookup(keys, {id, number}, QStringLiteral("cod_ccos"));
                ASSERT_EQ(got, expected) << "step " << step;
                if (!expected.isNull()) {
                    ASSERT_TRUE(ds->locate(keys, {id, number}));
                    ASSERT_EQ(ds->fieldByName(u"cod_ccos").value(), expected);
                }
            }
            }
        }
    }
    {
        SCOPED_TRACE("long runs of equal keys, one key field");
        // The hash index is built by the first search and kept by every write after it;
        // a walk over the rows (the case-insensitive option, which changes nothing for
        // numbers) is the answer it must give. Many rows share a cost centre, so that
        // searches meet long runs of equal keys, and rows go from the middle of them.
        auto ds = contracts();
        ds->open();
        ASSERT_TRUE(ds->locateKey(QStringLiteral("cod_ccos"), {10}));
        ASSERT_TRUE(ds->locateKey(QStringLiteral("cod_empl"), {1001.0}));
        const auto position = [&](bool found) { return found ? ds->recNo() : 0; };
        const auto check = [&](const char* after) {
            for (int centre = 0; centre < 45; ++centre) {
                const QString keys = QStringLiteral("cod_ccos");
                const int byIndex = position(ds->locateKey(keys, {centre}));
                const int byWalk = position(ds->locate(keys, {centre}, LocateCaseInsensitive));
                ASSERT_EQ(byIndex, byWalk) << after << ", cost centre " << centre;
            }
            for (int id = 0; id < 3100; id += 7) {
                const QString keys = QStringLiteral("cod_empl");
                const int byIndex = position(ds->locateKey(keys, {double(id)}));
                const int byWalk = position(ds->locate(keys, {double(id)}, LocateCaseInsensitive));
                ASSERT_EQ(byIndex, byWalk) << after << ", employee " << id;
            }
        };
        const auto setCentre = [&](int centre) {
            ds->edit();
            ds->fieldByName(u"cod_ccos").setAsInteger(centre);
            ds->post();
        };
        for (int id = 0; id < 3000; ++id) {
            appendContract(*ds, id, QStringLiteral("N-%1").arg(id));
            setCentre(id % 37);
        }
        check("inserts");
        const struct {
            const char* what;
            int every; // each row whose position is a multiple of this
            bool remove; // else its cost centre changes
        } steps[] = {{"deletes", 5, true}, {"edits", 3, false}, {"more deletes", 2, true}, {"more edits", 4, false}};
        for (const auto& step : steps) {
            for (int row = ds->recordCount() - 1; row >= 0; row -= step.every) {
                ds->moveToDisplayRow(row);
                if (step.remove)
                    ds->remove();
                else
                    setCentre(40 + row % 5);
            }
            check(step.what);
        }
    }
}

TEST_F(DataSetTest, RowsRemovedInAnyOrderLeaveWhatAListWouldLeave)
{
    // Each walk deletes rows one at a time, now and then appending one, as a clerk's
    // withdrawals and corrections do. A plain list of the rows is the answer: the
    // order, where each bookmark leads, the changes counted, and the save writing
    // each change once.
    struct Walk {
        const char* what;
        // The position of the next row to delete among |rows|, or -1 to stop.
        std::function<int(int rows, int step, std::mt19937& random)> next;
        int appendEvery; // 0: never
    };
    int cursor = 0;
    const Walk walks[] = {
        {"forward, every second row",
         [&](int rows, int step, std::mt19937&) {
             cursor = step == 0 ? 0 : cursor + 1;
             return cursor < rows ? cursor : -1;
         },
         0},
        {"backward, every third row",
         [&](int rows, int step, std::mt19937&) {
             cursor = step == 0 ? rows - 1 : std::min(cursor - 3, rows - 1);
             return cursor >= 0 ? cursor : -1;
         },
         0},
        {"first and last in turns, appending",
         [](int rows, int step, std::mt19937&) { return rows == 0 || step > 200 ? -1
                                                     : step % 2                 ? 0
                                                                                : rows - 1; }, 5},
        {"anywhere, appending",
         [](int rows, int step, std::mt19937& random) {
             return rows == 0 || step > 250 ? -1 : int(random() % unsigned(rows));
         },
         7},
    };
    // Each walk starts from what the one before saved.
    int nextId = 2000;
    for (const Walk& walk : walks) {
        auto ds = contracts();
        ds->open();
        const int fetched = ds->recordCount();
        for (const int end = nextId + 300; nextId < end; ++nextId)
            appendContract(*ds, nextId, QStringLiteral("N-%1").arg(nextId));
        struct Row {
            Bookmark bookmark;
            std::string text;
            bool fetched;
        };
        std::vector<Row> list;
        for (ds->first(); !ds->eof(); ds->next())
            list.push_back({ds->bookmark(),
                            ds->fieldByName(u"cod_empl").asString().toStdString() + "/"
                                + ds->fieldByName(u"nro_cont").asString().toStdString(),
                            int(list.size()) < fetched});
        std::mt19937 random(31);
        int fetchedGone = 0;
        for (int step = 0;; ++step) {
            const int at = walk.next(int(list.size()), step, random);
            if (at < 0)
                break;
            ds->moveToDisplayRow(at);
            ASSERT_EQ(ds->bookmark(), list[std::size_t(at)].bookmark) << walk.what << ", step " << step;
            ds->remove();
            fetchedGone += list[std::size_t(at)].fetched ? 1 : 0;
            list.erase(list.begin() + at);
            if (walk.appendEvery && step % walk.appendEvery == 0) {
                appendContract(*ds, nextId, QStringLiteral("N-%1").arg(nextId));
                list.push_back({ds->bookmark(), QStringLiteral("%1/N-%1").arg(nextId).toStdString(), false});
                ++nextId;
            }
            std::string expected;
            for (const Row& r : list)
                expected += (expected.empty() ? "" : " ") + r.text;
            ASSERT_EQ(contents(*ds), expected) << walk.what << ", step " << step;
            for (std::size_t i = 0; i < list.size(); i += 1 + list.size() / 16) {
                ASSERT_TRUE(ds->bookmarkValid(list[i].bookmark)) << walk.what << ", step " << step;
                ds->gotoBookmark(list[i].bookmark);
                ASSERT_EQ(ds->recNo(), int(i) + 1) << walk.what << ", step " << step;
            }
        }
        const int inserted = int(std::count_if(list.begin(), list.end(), [](const Row& r) { return !r.fetched; }));
        EXPECT_EQ(ds->changeCount(), inserted + fetchedGone) << walk.what;
        ds->applyUpdates();
        EXPECT_EQ(savedRows(QStringLiteral("nm_contr")), qint64(list.size())) << walk.what;
        EXPECT_EQ(ds->changeCount(), 0) << walk.what;
    }
}

TEST_F(DataSetTest, ADatasetOpenedAgainHoldsOnlyWhatTheNewQueryBrought)
{
    // A small dataset keeps its arrays from one open to the next: what an earlier open
    // put there must not show through a null or a row that no longer comes.
    auto ds = contracts();
    ds->addField({"cod_carg", FieldType::String, 6});
    ds->setSql({QStringLiteral("select * from nm_contr where cod_empr = :pCodEmpr"),
                QStringLiteral("and (cod_ccos >= :pDesde or cod_ccos is null) order by nro_cont")});
    const struct {
        int from; // the query's lowest cost centre
        const char* change; // SQL run on the server before this open
        std::string expected;
    } cases[] = {
        {10, "update nm_contr set cod_carg = 'CARGO'",
         "C-1 10 CARGO | C-2 20 CARGO | C-3 30 CARGO | C-4 50 CARGO | c-1 40 CARGO"},
        {40, "select 1", "C-4 50 CARGO | c-1 40 CARGO"},
        {40, "update nm_contr set cod_carg = null where nro_cont = 'C-4'", "C-4 50 - | c-1 40 CARGO"},
        {40, "update nm_contr set cod_ccos = null where nro_cont = 'C-4'", "C-4 - - | c-1 40 CARGO"},
        {10, "select 1", "C-1 10 CARGO | C-2 20 CARGO | C-3 30 CARGO | C-4 - - | c-1 40 CARGO"},
        {60, "delete from nm_contr where nro_cont = 'C-4'", ""},
        {20, "update nm_contr set cod_carg = 'OTRO'", "C-2 20 OTRO | C-3 30 OTRO | c-1 40 OTRO"},
    };
    for (const auto& c : cases) {
        m_db.open()->execute(QString::fromLatin1(c.change), {});
        ds->close();
        ds->params()[0].setAsInteger(1);
        ds->params()[1].setAsInteger(c.from);
        ds->open();
        std::string rows;
        for (ds->first(); !ds->eof(); ds->next()) {
            const auto text = [&](const char16_t* field) {
                const Field& f = ds->fieldByName(field);
                return f.isNull() ? std::string("-") : f.asString().toStdString();
            };
            rows += (rows.empty() ? "" : " | ") + text(u"nro_cont") + " " + text(u"cod_ccos") + " " + text(u"cod_carg");
        }
        EXPECT_EQ(rows, c.expected) << "from " << c.from << " after " << c.change;
    }
}

TEST_F(DataSetTest, CalculatedFieldsReadBetweenWritesSeeEveryWriteBefore)
{
    auto ds = contracts();
    ds->addField({"DtfCentro", FieldType::Integer, 0, {}, false, false, false, FieldKind::Calculated});
    ds->addField({"DtfNumero", FieldType::String, 20, {}, false, false, false, FieldKind::Calculated});
    int calls = 0;
    ds->setOnCalcFields([&](SClientDataSet& d) {
        ++calls;
        d.fieldByName(u"DtfCentro").setAsInteger(d.fieldByName(u"cod_ccos").asInteger() * 2);
        d.fieldByName(u"DtfNumero").setAsString(QStringLiteral("N:") + d.fieldByName(u"nro_cont").asString());
    });
    ds->open();
    const Field& centre = ds->fieldByName(u"DtfCentro");
    const Field& number = ds->fieldByName(u"DtfNumero");

    ds->append();
    calls = 0;
    ds->fieldByName(u"cod_ccos").setAsInteger(3);
    EXPECT_EQ(centre.asInteger(), 6);
    ds->fieldByName(u"cod_ccos").setAsInteger(4);
    ds->fieldByName(u"nro_cont").setAsString(QStringLiteral("NUEVO"));
    EXPECT_EQ(number.asString(), QStringLiteral("N:NUEVO"));
    EXPECT_EQ(centre.asInteger(), 8);
    // A view shows the row being inserted with the same values.
    EXPECT_EQ(ds->displayValue(ds->currentDisplayRow(), centre), QVariant(8));
    EXPECT_EQ(calls, 3); // two reads after writes, one view
    // Writes that nobody reads in between do not calculate the row each time.
    calls = 0;
    for (int i = 0; i < 10; ++i)
        ds->fieldByName(u"cod_ccos").setAsInteger(i);
    EXPECT_EQ(calls, 0);
    ds->fieldByName(u"cod_empr").setAsInteger(1);
    ds->fieldByName(u"cod_empl").setAsFloat(2000);
    ds->post();
    EXPECT_EQ(calls, 1); // posted: calculated once, as the current row
    EXPECT_EQ(centre.asInteger(), 18);
    EXPECT_EQ(calls, 1);

    // Editing: every write shows at once in what the fields read.
    ds->edit();
    ds->fieldByName(u"cod_ccos").setAsInteger(21);
    EXPECT_EQ(centre.asInteger(), 42);
    ds->cancel();
    EXPECT_EQ(centre.asInteger(), 18);
}

} // namespace
} // namespace orvane::test
