// SPDX-License-Identifier: Apache-2.0
// A save is known by the token it carries: whether it is in the database is asked by
// it on whatever server answers, and a token is never saved twice. A refusal says its
// cause, and only a row's own fault blames a row.

#include "tests/server/server_fixture.h"

#include <QProcess>

using namespace orvane::server;

namespace orvane::test {
namespace {

using SaveTokenTest = ServerTest;

QString token(char digit)
{
    return QString(32, QLatin1Char(digit));
}

SaveOptions withToken(const QString& token)
{
    SaveOptions options;
    options.saveToken = token;
    return options;
}

// Every settled save as "token-digit state rows".
std::string settled(Backend& backend)
{
    const DataPacket rows =
        backend.query(QStringLiteral("select tok_grab, est_grab, num_fila from orv_grabacion order by 1"), {});
    std::string out;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out += (out.empty() ? "" : " ") + rows.value(r, 0).toString().left(1).toStdString() + ":"
            + rows.value(r, 1).toString().toStdString() + rows.value(r, 2).toString().toStdString();
    return out;
}

TEST_P(SaveTokenTest, EachTokenIsSavedOnceAndItsOutcomeIsLearntFromTheDatabase)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    const Delta three = noveltyDelta(3);
    struct Case {
        const char* what;
        char digit;
        std::function<void(AppServer&, const QString&)> save; // empty: never sent to this server
        bool raisesInDoubt;
        CommitOutcome outcome;
        qint64 novelties; // in the database after the case
        const char* settledAfter;
    };
    const auto plain = [&](AppServer& s, const QString& t) { s.applyUpdates({three}, withToken(t)); };
    const auto losing = [&](bool committed) {
        return [&three, committed](AppServer& s, const QString& t) {
            s.loseNextCommitReply(committed);
            s.applyUpdates({three}, withToken(t));
        };
    };
    const Case cases[] = {
        {"answered", '1', plain, false, CommitOutcome::Committed, 3, "1:G3"},
        {"committed, the answer lost", '2', losing(true), true, CommitOutcome::Committed, 6, "1:G3 2:G3"},
        {"not committed, the answer lost", '3', losing(false), true, CommitOutcome::Aborted, 6, "1:G3 2:G3 3:A0"},
        // As a replica promoted before the save reached it: the token is unknown there.
        {"never seen by this server", '4', nullptr, false, CommitOutcome::Aborted, 6, "1:G3 2:G3 3:A0 4:A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString t = token(c.digit);
        if (c.save) {
            bool inDoubt = false;
            try {
                c.save(appServer(), t);
            } catch (const CommitInDoubt&) {
                inDoubt = true;
            }
            EXPECT_EQ(inDoubt, c.raisesInDoubt);
        }
        EXPECT_EQ(appServer().saveOutcome(t), c.outcome);
        EXPECT_EQ(appServer().saveOutcome(t), c.outcome) << "asked twice";
        EXPECT_EQ(count(QStringLiteral("nm_noved")), c.novelties);
        EXPECT_EQ(settled(backend()), c.settledAfter);
        // The same token again, whatever became of it: nothing written, the refusal says why.
        try {
            appServer().applyUpdates({three}, withToken(t));
            ADD_FAILURE() << "a settled token was saved again";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message().toStdString(), "This save was settled before; nothing of it was written again");
        }
        EXPECT_EQ(count(QStringLiteral("nm_noved")), c.novelties);
    }
    EXPECT_THROW(appServer().applyUpdates({three}, withToken(QStringLiteral("not a token"))), EDatabaseError);
    EXPECT_EQ(appServer().saveOutcome(QStringLiteral("'; delete from nm_noved; --")), CommitOutcome::Unknown);
    EXPECT_EQ(count(QStringLiteral("nm_noved")), 6);
}

TEST_P(SaveTokenTest, ARefusalCarriesItsCauseAndOnlyARowsOwnFaultNamesARow)
{
    insertContract(1, 1001, QStringLiteral("C-1"));
    struct Case {
        const char* what;
        std::function<void(Delta&)> spoil; // on the second of three rows
        Refusal refusal;
    };
    const Case cases[] = {
        {"a contract nobody has", [](Delta& d) { d.changes[1].newValues[2] = QStringLiteral("C-9"); },
         Refusal::MissingReference},
        {"a required value missing", [](Delta& d) { d.changes[1].newValues[3] = QVariant(); }, Refusal::MissingValue},
        {"a state the table does not take", [](Delta& d) { d.changes[1].newValues[9] = QStringLiteral("X"); },
         Refusal::InvalidValue},
    };
    for (int rows : {3, 1200}) { // row by row, and as a COPY on PostgreSQL
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(rows) + " rows");
            Delta delta = noveltyDelta(rows);
            c.spoil(delta);
            try {
                appServer().applyUpdates({delta}, withToken(token('a')));
                ADD_FAILURE() << "saved";
            } catch (const ApplyError& e) {
                EXPECT_EQ(e.changeIndex(), 1);
                EXPECT_EQ(int(e.refusal()), int(c.refusal)) << e.what();
                EXPECT_FALSE(e.detail().isEmpty());
            }
            EXPECT_EQ(count(QStringLiteral("nm_noved")), 0);
            EXPECT_EQ(count(QStringLiteral("orv_grabacion")), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveTokenTest, allEngines(), engineName);

// A lock another session holds past the save's lock wait is no row's fault, at the
// first statement of a COPY as anywhere: the save fails whole, no row named.
TEST(SaveTokenPostgresTest, ALockTimeoutAtTheStartOfACopyBlamesNoRow)
{
    ORVANE_REQUIRE_ENGINE("postgresql");
    TestDatabase db(QStringLiteral("postgresql"));
    AppServer server(db.open());
    createSchema(server.backend());
    RowWriter(server.backend(), makeDateTime(QDate(2026, 1, 1)))
        .insert(QStringLiteral("nm_contr"),
                {{"cod_empr", 1},
                 {"cod_empl", 1001.0},
                 {"nro_cont", QStringLiteral("C-1")},
                 {"cod_carg", QStringLiteral("J1")},
                 {"CAS_CONT", 0},
                 {"ind_acti", QStringLiteral("A")}});
    auto other = db.open();
    other->begin();
    other->executeScript(QStringLiteral("LOCK TABLE nm_noved IN ACCESS EXCLUSIVE MODE"));
    // The session's bound on lock waits, short here: the COPY's start meets the lock.
    server.backend().executeScript(QStringLiteral("SET lock_timeout = 200"));
    try {
        server.applyUpdates({noveltyDelta(1200)}, withToken(token('b')));
        ADD_FAILURE() << "saved past the lock";
    } catch (const ApplyError& e) {
        ADD_FAILURE() << "a row was blamed: " << e.what();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("lock timeout"))) << e.what();
    }
    other->rollback();
    EXPECT_EQ(server.backend().query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(), 0);
}

} // namespace
} // namespace orvane::test
