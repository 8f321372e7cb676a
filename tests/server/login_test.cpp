// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_fixture.h"

#include "server/login.h"
#include "server/password.h"
#include "server/schema/demo_data.h"

#include <QStringList>

using namespace orvane::server;

namespace orvane::test {
namespace {

// Covers password hashing, the delay that follows failed logins, and the login itself, the last
// against each engine of allEngines(). The engine tests act through the fixture's appServer() and
// look at or change the rows through backend(). UserLoginTest also swaps the login clock, so that
// the time stands still and waits pile up in m_waits. User rows and failure counts live in the
// database, so steps within one test build on each other and their order matters. The last test
// works apart from the fixtures, on a SQLite database reopened read-only.
TEST(Password, HashVerifiesOnlyItsPassword)
{
    const QString hash = hashPassword(QStringLiteral("Nómina 2026"));
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$")));
    EXPECT_FALSE(hash.contains(QLatin1String("2026")));
    EXPECT_TRUE(verifyPassword(hash, QStringLiteral("Nómina 2026")));
    // Only the case of the first letter differs, which is enough to be refused.
    EXPECT_FALSE(verifyPassword(hash, QStringLiteral("nómina 2026")));
    // Two hashes of one password differ, so hashes can't be compared with each other;
    // verifyPassword has to take the salt from the stored one.
    EXPECT_NE(hashPassword(QStringLiteral("Nómina 2026")), hash); // salted
    // A clear text in the column is never taken for a hash.
    EXPECT_FALSE(verifyPassword(QStringLiteral("Nómina 2026"), QStringLiteral("Nómina 2026")));
    // A row without a hash can't be entered with an empty password: two empty texts do not count
    // as a match.
    EXPECT_FALSE(verifyPassword(QString(), QString()));
}

// Argon2's cost follows from these parameters, so equal ones make a check against this hash as
// slow as one against a real user's. Splitting at '$' gives an empty field 0 before the first
// sign, then the algorithm, the version and the cost parameters; fields 0 to 3 leave out the salt
// and the digest, which differ between hashes.
TEST(Password, TheUnknownUsersHashCostsWhatAUsersDoes)
{
    // Algorithm, version, memory, passes and lanes: everything before the salt.
    EXPECT_EQ(unknownUserHash().section(QLatin1Char('$'), 0, 3).toStdString(),
              hashPassword(QStringLiteral("x")).section(QLatin1Char('$'), 0, 3).toStdString());
    EXPECT_FALSE(verifyPassword(unknownUserHash(), QString()));
}

TEST(LoginDelay, GrowsFromTheFourthAttemptAndStopsAtThirtySeconds)
{
    // Pairs of failures so far and the milliseconds the next attempt waits. From 3 failures on the
    // wait is 1000 doubled for each further one: 7 gives 16000, and 8 would give 32000 but is held
    // at 30000. A negative count waits like none, and 100000 shows that the doubling does not
    // overflow.
    const std::pair<int, int> schedule[] = {{-1, 0},   {0, 0},    {1, 0},     {2, 0},     {3, 1000},  {4, 2000},
                                            {5, 4000}, {6, 8000}, {7, 16000}, {8, 30000}, {9, 30000}, {100000, 30000}};
    for (const auto& [failures, ms] : schedule)
        EXPECT_EQ(failedLoginDelay(failures).count(), ms) << failures << " failures";
}

using LoginTest = ServerTest;

TEST_P(LoginTest, ChecksUserAndPasswordTogether)
{
    addUser(backend(),
            {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
    // The apostrophe would end a quoted literal early if the code were pasted into the statement's
    // text.
    addUser(backend(),
            {QStringLiteral("D'ANGELO"), QStringLiteral("Otro"), QStringLiteral("D"), QStringLiteral("otra")});
    EXPECT_TRUE(appServer().checkLogin(QStringLiteral("NOMINA"), QStringLiteral("buena")));
    EXPECT_TRUE(appServer().checkLogin(QStringLiteral("D'ANGELO"), QStringLiteral("otra")));
    EXPECT_FALSE(appServer().checkLogin(QStringLiteral("NOMINA"), QStringLiteral("mala")));
    // The password is NOMINA's, but it opens nothing under a code that has no row.
    EXPECT_FALSE(appServer().checkLogin(QStringLiteral("NADIE"), QStringLiteral("buena")));
    // Taken literally this is just another code without a row; as part of a condition it would
    // match every user.
    EXPECT_FALSE(appServer().checkLogin(QStringLiteral("' or '1'='1"), QStringLiteral("buena")));
}

// Logins on a fixed day, 2026-06-15 at noon, whose waits are written down instead of slept.
class UserLoginTest : public ServerTest {
protected:
    // The base goes first because it prepares the server and may skip the test. A skip only
    // returns from the base's own SetUp, so without the IsSkipped check addUser would still run
    // for an engine that isn't there.
    void SetUp() override
    {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        addUser(backend(),
                {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
        clock(appServer());
    }

    // Applies to one server object only: a test that makes a new AppServer must call this again,
    // or its waits are really slept. Both lambdas hold this, so the fixture has to outlive the
    // server's logins.
    void clock(AppServer& server)
    {
        server.setLoginClock(
            {[this] { return m_now; }, [this](std::chrono::milliseconds ms) { m_waits << ms.count(); }});
    }

    // A column name can't be a bound parameter, so it goes into the text and must come from the
    // tests themselves. The value and the code are bound in the order their placeholders appear; a
    // null QVariant clears the column.
    void set(const QString& user, const QString& column, const QVariant& value)
    {
        backend().execute(QStringLiteral("update gn_usuar set %1 = :pvalor where cod_usua = :pcodusua").arg(column),
                          {value, user});
    }

    // A null ult_entr comes back as an invalid QDateTime, which never equals m_now.
    QDateTime lastEntry(const QString& user)
    {
        return backend()
            .query(QStringLiteral("select ult_entr from gn_usuar where cod_usua = :p"), {user})
            .value(0, 0)
            .toDateTime();
    }

    // Constant, so a stamped ult_entr can be compared with it for equality.
    const QDateTime m_now = makeDateTime(QDate(2026, 6, 15), QTime(12, 0));
    QList<qint64> m_waits;
};

// There is no default label, so a compiler that warns about unhandled enumerators can point here
// when an outcome is added. The last return is for a value outside the enumeration.
QString outcomeName(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::Accepted:
        return QStringLiteral("Accepted");
    case LoginOutcome::Refused:
        return QStringLiteral("Refused");
    case LoginOutcome::Blocked:
        return QStringLiteral("Blocked");
    case LoginOutcome::NotYetActive:
        return QStringLiteral("NotYetActive");
    case LoginOutcome::Expired:
        return QStringLiteral("Expired");
    }
    return QStringLiteral("?");
}

TEST_P(UserLoginTest, TheRowsStateIsToldOnlyPastThePassword)
{
    // One text serves an unknown code and a wrong password in whatever state the row is, so a
    // refusal doesn't tell whether the code exists or is blocked.
    const QString refused = QStringLiteral("Refused: Usuario o contraseña incorrectos");
    struct Case {
        const char* column; // set on NOMINA before the attempt, null for none
        QVariant value;
        const char* user;
        const char* password;
        QString expected; // outcome, message, and whether ult_entr was stamped
    };
    const QDate today = m_now.date();
    // Dates count by whole days. With now at noon on the 15th, an expiry of the 15th at 00:00
    // still lets the user in, while the 14th at 23:59 is past; an activation on the 15th is
    // already valid and one on the 16th is not. The two spaces in "Accepted:  stamped" surround
    // the empty message of an accepted login.
    const Case cases[] = {
        {nullptr, {}, "NOMINA", "buena", QStringLiteral("Accepted:  stamped")},
        {nullptr, {}, "NOMINA", "mala", refused},
        {nullptr, {}, "NADIE", "buena", refused},
        {"blo_usua", QStringLiteral("S"), "NOMINA", "buena", QStringLiteral("Blocked: El usuario está bloqueado")},
        {"blo_usua", QStringLiteral("S"), "NOMINA", "mala", refused},
        {"blo_usua", QStringLiteral("N"), "NOMINA", "buena", QStringLiteral("Accepted:  stamped")},
        {"fec_acti", makeDateTime(today.addDays(1)), "NOMINA", "buena",
         QStringLiteral("NotYetActive: El usuario aún no está activo")},
        {"fec_acti", makeDateTime(today.addDays(1)), "NOMINA", "mala", refused},
        {"fec_acti", makeDateTime(today), "NOMINA", "buena", QStringLiteral("Accepted:  stamped")},
        {"fec_expi", makeDateTime(today.addDays(-1), QTime(23, 59)), "NOMINA", "buena",
         QStringLiteral("Expired: El usuario está vencido")},
        {"fec_expi", makeDateTime(today.addDays(-1)), "NOMINA", "mala", refused},
        {"fec_expi", makeDateTime(today), "NOMINA", "buena", QStringLiteral("Accepted:  stamped")},
    };
    // The cases share NOMINA's row, so the four columns go back to an open, never entered state
    // before each one changes at most one of them.
    for (const Case& c : cases) {
        set(QStringLiteral("NOMINA"), QStringLiteral("blo_usua"), QVariant());
        set(QStringLiteral("NOMINA"), QStringLiteral("fec_acti"), makeDateTime(QDate(2026, 1, 1)));
        set(QStringLiteral("NOMINA"), QStringLiteral("fec_expi"), makeDateTime(QDate(2030, 12, 31)));
        set(QStringLiteral("NOMINA"), QStringLiteral("ult_entr"), QVariant());
        if (c.column)
            set(QStringLiteral("NOMINA"), QString::fromLatin1(c.column), c.value);
        // The counter keeps growing from case to case, so only its difference across the login
        // counts.
        const std::uint64_t before = passwordVerifications();
        const LoginOutcome outcome = appServer().login(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        QString got = outcomeName(outcome) + QStringLiteral(": ") + loginMessage(outcome);
        // NOMINA's row is read even when the attempt used NADIE. A refusal that stamped it would
        // add the suffix and fail the comparison.
        if (lastEntry(QStringLiteral("NOMINA")) == m_now)
            got += QStringLiteral(" stamped");
        const std::string what = std::string(c.column ? c.column : "-") + " " + c.user + "/" + c.password;
        EXPECT_EQ(got.toStdString(), c.expected.toStdString()) << what;
        // Exactly one verification whatever the outcome: an unknown code is not answered sooner
        // for lack of a hash to check.
        EXPECT_EQ(passwordVerifications() - before, 1u) << what;
    }
}

// Every login, accepted or refused, is told to the log under orvane.login with the
// user's code and why; never the password typed nor the stored hash.
QStringList gLogged;
// Qt takes a plain function pointer as its handler, so this can't capture anything and the lines
// go to a global list. The three texts are filled in by one arg call, which leaves a percent sign
// inside the message alone.
void keepLogged(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* level = type == QtInfoMsg ? "info" : type == QtWarningMsg ? "warning" : "other";
    gLogged << QStringLiteral("%1 %2: %3").arg(QLatin1String(context.category), QLatin1String(level), message);
}

TEST_P(UserLoginTest, EveryLoginIsLoggedWithoutItsPassword)
{
    const QString engine = backend().engineName();
    struct Case {
        const char* user;
        const char* password;
        bool blocked;
        const char* logged; // %1 the engine
    };
    const Case cases[] = {
        {"NOMINA", "buena", false, "orvane.login info: login of NOMINA on %1 accepted"},
        {"NOMINA", "Clave#Mala1", false,
         "orvane.login warning: login of NOMINA on %1 refused: unknown user or wrong password"},
        {"NADIE", "Clave#Mala2", false,
         "orvane.login warning: login of NADIE on %1 refused: unknown user or wrong password"},
        {"NOMINA", "buena", true, "orvane.login warning: login of NOMINA on %1 refused: the user is blocked"},
    };
    const QString hash = backend()
                             .query(QStringLiteral("select pas_usua from gn_usuar where cod_usua = 'NOMINA'"), {})
                             .value(0, 0)
                             .toString();
    // Every text contains the empty one, so an empty hash would make the last check of the loop
    // fail for the wrong reason.
    ASSERT_FALSE(hash.isEmpty());
    for (const Case& c : cases) {
        set(QStringLiteral("NOMINA"), QStringLiteral("blo_usua"),
            c.blocked ? QVariant(QStringLiteral("S")) : QVariant());
        gLogged.clear();
        // Installed around the login alone: what set() may log stays out, and the former handler
        // is back before a failed expectation reports.
        const QtMessageHandler previous = qInstallMessageHandler(keepLogged);
        appServer().login(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        qInstallMessageHandler(previous);
        const QString logs = gLogged.join(u'\n');
        // Looks for the line within the log instead of comparing it whole, so other messages may
        // come along. The two checks after it cover all of them.
        EXPECT_TRUE(logs.contains(QString::fromLatin1(c.logged).arg(engine))) << logs.toStdString();
        EXPECT_FALSE(logs.contains(QString::fromLatin1(c.password))) << logs.toStdString();
        EXPECT_FALSE(logs.contains(hash)) << logs.toStdString();
    }
}

TEST_P(UserLoginTest, FailuresSlowTheNextAttemptsOfKnownAndUnknownCodesAlike)
{
    // Four failures, then a new application server on the same database (a restarted
    // host) and one more: the count and the waits carry over.
    const auto failFive = [&](const QString& user) {
        QStringList log;
        m_waits.clear();
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The fifth attempt meets a new server on the same database, so a count kept in the
            // old object's memory would start again at zero. The new server needs the recording
            // clock too.
            if (attempt == 4) {
                m_server = std::make_unique<AppServer>(m_db->open());
                clock(appServer());
            }
            const LoginOutcome outcome = appServer().login(user, QStringLiteral("mala"));
            log << QStringLiteral("%1 %2").arg(outcomeName(outcome)).arg(loginFailures(backend(), user));
        }
        const QStringList waits = [&] {
            QStringList list;
            for (qint64 ms : m_waits)
                list << QString::number(ms);
            return list;
        }();
        return log.join(QLatin1String(", ")) + QStringLiteral("; waited ") + waits.join(QLatin1Char(' '));
    };
    // Attempts 1 to 3 find 0, 1 and 2 failures and wait nothing, and a zero wait never reaches the
    // clock. The fourth finds 3 and waits 1000; the fifth finds 4 and waits 2000.
    const std::string expected = "Refused 1, Refused 2, Refused 3, Refused 4, Refused 5; waited 1000 2000";
    EXPECT_EQ(failFive(QStringLiteral("NOMINA")).toStdString(), expected);
    // Longer than any user code: counted under its first eight characters.
    EXPECT_EQ(failFive(QStringLiteral("NADIE-CON-NOMBRE-LARGO")).toStdString(), expected);
    EXPECT_EQ(loginFailures(backend(), QStringLiteral("NADIE-CO")), 5);

    // The right password still waits its turn, then clears the count.
    m_waits.clear();
    EXPECT_EQ(appServer().login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted);
    // Five failures stand against NOMINA by now, hence 4000.
    EXPECT_EQ(m_waits, QList<qint64>{4000});
    EXPECT_EQ(loginFailures(backend(), QStringLiteral("NOMINA")), 0);
    // Counting restarts at 1 after the accepted login, not at 6.
    EXPECT_EQ(appServer().login(QStringLiteral("NOMINA"), QStringLiteral("mala")), LoginOutcome::Refused);
    EXPECT_EQ(loginFailures(backend(), QStringLiteral("NOMINA")), 1);
    EXPECT_EQ(loginFailures(backend(), QStringLiteral("NADIE-CO")), 5); // another code's count is its own
}

TEST_P(UserLoginTest, AFailuresTableDroppedSinceComesBackAtTheNextLogin)
{
    // The table goes while the server is already running, so having prepared it earlier isn't
    // enough: the login has to make it again and still count this failure.
    backend().executeScript(QStringLiteral("DROP TABLE orv_fallo_login"));
    EXPECT_EQ(appServer().login(QStringLiteral("NOMINA"), QStringLiteral("mala")), LoginOutcome::Refused);
    EXPECT_TRUE(backend().tableNames().contains(QStringLiteral("orv_fallo_login")));
    EXPECT_EQ(loginFailures(backend(), QStringLiteral("NOMINA")), 1);
    EXPECT_EQ(appServer().login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted);
}

// Each engine becomes a run of its own for both fixtures, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, allEngines(), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, UserLoginTest, allEngines(), engineName);

TEST(ReadOnlyLogin, LetsTheUserInWithoutWritingAnything)
{
    // A database without its failures table opened read-only: nothing can be created,
    // counted or stamped, and the login is answered all the same.
    TestDatabase db(QStringLiteral("sqlite"));
    {
        // The writer lives in its own block so that its connection is closed before the read-only
        // one opens.
        AppServer writer(db.open());
        createSchema(writer.backend());
        addUser(writer.backend(),
                {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
        // Dropped last, so that the reader finds the table missing and has no means to create it.
        writer.backend().executeScript(QStringLiteral("DROP TABLE orv_fallo_login"));
    }
    // mode=ro in SQLite's file: address makes every write on this connection fail, whatever the
    // file's own permissions allow.
    AppServer reader(
        Backend::open({QStringLiteral("sqlite"), QStringLiteral("file:%1?mode=ro").arg(db.params().alias), {}, false}));
    EXPECT_EQ(reader.login(QStringLiteral("NOMINA"), QStringLiteral("mala")), LoginOutcome::Refused);
    EXPECT_EQ(reader.login(QStringLiteral("NOMINA"), QStringLiteral("buena")), LoginOutcome::Accepted);
    EXPECT_FALSE(reader.backend().tableNames().contains(QStringLiteral("orv_fallo_login")));
    // The database has a single user, so row 0 is NOMINA; its ult_entr is still null after an
    // accepted login.
    const DataPacket row = reader.backend().query(QStringLiteral("select ult_entr from gn_usuar"), {});
    EXPECT_TRUE(row.value(0, 0).isNull());
}

} // namespace
} // namespace orvane::test
