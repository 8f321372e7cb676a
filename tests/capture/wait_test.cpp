// SPDX-License-Identifier: Apache-2.0
// Waits on the server seen from the window: a lock held by another session, a reply
// that never comes, a connection lost in a walk, a server that only reads, and the
// user's own session options.

#include "tests/capture/capture_fixture.h"

#include "module/framework/dataset/dcom_connection.h"
#include "tests/support/pg_relay.h"
#include "tests/support/relayed_test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orvane;

namespace orvane::test {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

QWidget* shownWaitDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("waitDialog") && w->isVisible())
            return w;
    return nullptr;
}

class WaitTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        if (IsSkipped())
            return;
        // The waits are what these cases are about: with no novelty saved before, the
        // save has no duplicates to ask about.
        m_db->open()->execute(QStringLiteral("delete from nm_noved"), {});
    }

    bool postgres() const { return GetParam() == "postgresql"; }

    // BONO chosen for every contract that passes; the window shown and active.
    void captureAll()
    {
        loadWithBono();
        form().resize(800, 700);
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        QTest::mouseClick(form().IncAllBtn, Qt::LeftButton);
        m_dialogs->clear();
        m_pending = form().pendingChanges();
        ASSERT_GT(m_pending, 0);
    }

    // Another session takes a lock that the save needs: the whole novelty table on
    // PostgreSQL, the database's write lock on SQLite.
    void lockElsewhere()
    {
        m_locker = m_db->open();
        m_locker->begin();
        if (postgres())
            m_locker->executeScript(QStringLiteral("LOCK TABLE nm_noved IN EXCLUSIVE MODE"));
    }
    void releaseLock()
    {
        m_locker->rollback();
        m_locker.reset();
    }

    void pressCtrlS()
    {
        // A box shown before may have taken the activation with it.
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        form().DBGrdNovedad->setFocus();
        QTest::keyClick(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
    }

    qint64 savedNovelties() { return count(QStringLiteral("select count(*) from nm_noved")); }

    int m_pending = 0;
    std::unique_ptr<server::Backend> m_locker;
};

// A lock held by another session while the clerk presses Ctrl+S: the window goes on
// painting, the wait is shown and named, Cancelar stops it with everything pending,
// and once the lock is gone the save writes each novelty once.
TEST_P(WaitTest, ASaveWaitingOnALockIsShownAndCancelledWithEverythingPending)
{
    captureAll();
    const qint64 before = savedNovelties();
    lockElsewhere();
    int ticks = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &form(), [&] {
        ++ticks;
        form().update();
    });
    repaint.start(20);
    QString shownText;
    int ticksWhenShown = -1;
    QElapsedTimer clock;
    clock.start();
    qint64 cancelledAt = -1;
    // Acts while the save waits, from inside its wait: the box must come, say what
    // is waited for, and take a real click.
    std::function<void()> watch = [&] {
        QWidget* dialog = shownWaitDialog();
        auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("waitLabel")) : nullptr;
        const bool named = label && label->text().startsWith(QStringLiteral("Esperando a que otro usuario libere"));
        if (!named && clock.elapsed() < 8000) {
            QTimer::singleShot(50, &form(), watch);
            return;
        }
        if (!dialog)
            return;
        shownText = label ? label->text() : QString();
        ticksWhenShown = ticks;
        dialog->grab().save(QStringLiteral("/tmp/orvane-wait-lock-%1.png").arg(QString::fromStdString(GetParam())));
        form().window()->grab().save(QStringLiteral("/tmp/orvane-wait-window-%1.png").arg(QString::fromStdString(GetParam())));
        cancelledAt = clock.elapsed();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancelar")), Qt::LeftButton);
    };
    QTimer::singleShot(50, &form(), watch);
    pressCtrlS();
    const qint64 ended = clock.elapsed();
    repaint.stop();
    ASSERT_GE(cancelledAt, 0) << "no wait was shown";
    EXPECT_TRUE(shownText.startsWith(QStringLiteral("Esperando a que otro usuario libere"))) << shownText.toStdString();
    if (postgres()) {
        EXPECT_TRUE(shownText.contains(QStringLiteral("la tabla de novedades"))) << shownText.toStdString();
    }
    // Painting went on while the save waited, before and after the box came.
    EXPECT_GT(ticksWhenShown, 10);
    EXPECT_GT(ticks, ticksWhenShown);
    // The cancel is real: the save ends soon after it, well before the lock's bound.
    EXPECT_LT(ended - cancelledAt, 3000);
    EXPECT_EQ(shownWaitDialog(), nullptr);
    EXPECT_EQ(form().pendingChanges(), m_pending);
    EXPECT_EQ(messages(), QStringList());
    releaseLock();
    EXPECT_EQ(savedNovelties(), before);

    pressCtrlS();
    EXPECT_EQ(form().pendingChanges(), 0) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(savedNovelties(), before + m_pending);
    pressCtrlS();
    EXPECT_EQ(savedNovelties(), before + m_pending);
}

// Past the lock wait's bound the clerk is asked whether to wait again, told who
// holds the lock; waiting again after it was let go saves each novelty once, and
// not waiting leaves everything pending.
TEST_P(WaitTest, ALockHeldPastItsBoundAsksToWaitAgain)
{
    const ScopedEnv bound("ORVANE_LOCK_TIMEOUT_MS", "1200");
    const ScopedEnv sqliteBound("ORVANE_SQLITE_BUSY_TIMEOUT_MS", "1200");
    captureAll();
    const qint64 before = savedNovelties();
    struct Case {
        const char* name;
        int answer;
        bool saved;
    };
    for (const Case& c : {Case{"not waiting again", mrCancel, false}, Case{"waiting again once it is let go", mrRetry, true}}) {
        SCOPED_TRACE(c.name);
        lockElsewhere();
        m_dialogs->clear();
        m_dialogs->setAnswer(c.answer);
        m_dialogs->onMessage([&](const QString&) {
            if (c.answer == mrRetry)
                releaseLock();
        });
        QElapsedTimer clock;
        clock.start();
        pressCtrlS();
        m_dialogs->onMessage(nullptr);
        m_dialogs->setAnswer(0);
        EXPECT_LT(clock.elapsed(), 9000);
        ASSERT_EQ(m_dialogs->entries().size(), 1u) << messages().join(QLatin1Char('|')).toStdString();
        const auto& asked = m_dialogs->entries()[0];
        EXPECT_EQ(asked.kind, QStringLiteral("confirmation"));
        EXPECT_EQ(asked.buttons, MsgDlgButtons(mbRetry | mbCancel));
        EXPECT_TRUE(asked.text.contains(QStringLiteral("¿Esperar otra vez?"))) << asked.text.toStdString();
        if (postgres()) {
            EXPECT_TRUE(asked.text.contains(QStringLiteral("la tabla de novedades")) && asked.text.contains(QStringLiteral("orvane")))
                << asked.text.toStdString();
        }
        EXPECT_EQ(form().pendingChanges(), c.saved ? 0 : m_pending);
        EXPECT_EQ(savedNovelties(), before + (c.saved ? m_pending : 0));
        if (m_locker)
            releaseLock();
    }
    pressCtrlS();
    EXPECT_EQ(savedNovelties(), before + m_pending);
}

// The login's own writes (the stamp of the last entry, the count of failures) are
// not worth a wait: under another session's lock on them the login is answered
// well within the lock wait's bound, right password or wrong.
TEST_P(WaitTest, TheLoginDoesNotWaitOnAnotherSessionsLock)
{
    struct Case {
        const char* password;
        bool accepted;
    };
    for (const Case& c : {Case{"clave-s", true}, Case{"otra", false}}) {
        SCOPED_TRACE(c.password);
        lockElsewhere();
        if (postgres())
            m_locker->executeScript(QStringLiteral("LOCK TABLE gn_usuar, orv_fallo_login IN EXCLUSIVE MODE"));
        QElapsedTimer clock;
        clock.start();
        const QString error = loadError(QStringLiteral("SUPERV"), QString::fromLatin1(c.password));
        EXPECT_LT(clock.elapsed(), 5000);
        releaseLock();
        EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
        OvOpUnLoadDll();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WaitTest, allEngines(), engineName);

// PostgreSQL only: what travels between the window and the server.
class PostgresWaitTest : public RelayedTest<WaitTest> {
protected:
    // Loads the module as a host would, over |alias|.
    void loadOver(const QString& alias)
    {
        const std::u16string texts[] = {u"postgresql", alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1", u"", u"1.0;2026-01-01"};
        ASSERT_NE(OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                               texts[5].c_str(), texts[6].c_str(), texts[7].c_str()),
                  0);
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    void setDatabase(const QString& setting)
    {
        database().executeScript(
            QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I %1', current_database()); END $$").arg(setting));
    }
};

// Debian's pgbouncer in front of the tests' cluster, for the life of the object.
class Pooler {
public:
    explicit Pooler(const QString& mode)
    {
        QProcess start;
        start.start(QStringLiteral(ORVANE_PGBOUNCER), {QStringLiteral("start"), m_dir.path(), mode, testServerHost(),
                                                      QString::number(testServerPort())});
        start.waitForFinished(20000);
        m_address = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        m_error = QString::fromUtf8(start.readAllStandardError());
    }
    ~Pooler() { QProcess::execute(QStringLiteral(ORVANE_PGBOUNCER), {QStringLiteral("stop"), m_dir.path()}); }
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    int port() const { return m_address.section(QStringLiteral("port="), 1).toInt(); }

private:
    QTemporaryDir m_dir;
    QString m_address;
    QString m_error;
};

// The answer to COMMIT never comes and the connection stays open. Either the read
// gives up at its bound and the server, asked over a new connection, says the save
// is in; or the clerk's Cancelar stops the wait, the outcome is left unknown with
// everything pending, and the next save learns it and writes nothing twice.
TEST_P(PostgresWaitTest, ACommitWhoseAnswerNeverComesEndsAtTheReadBoundOrTheCancel)
{
    struct Case {
        const char* name;
        const char* readMs;
        bool cancel;
    };
    for (const Case& c : {Case{"the read bound passes", "1500", false}, Case{"Cancelar while the answer is awaited", "20000", true}}) {
        SCOPED_TRACE(c.name);
        const ScopedEnv bound("ORVANE_READ_TIMEOUT_MS", c.readMs);
        m_relay = std::make_unique<PgRelay>(testServerHost(), testServerPort());
        captureAll();
        const qint64 before = savedNovelties();
        form().DCOMCnction->open(QStringLiteral("postgresql"), relayedAlias(), {});
        m_relay->arm(PgRelay::Fault::SilenceCommit);
        bool clicked = false;
        std::function<void()> watch = [&] {
            QWidget* dialog = shownWaitDialog();
            if (!dialog) {
                QTimer::singleShot(50, &form(), watch);
                return;
            }
            clicked = true;
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancelar")), Qt::LeftButton);
        };
        if (c.cancel)
            QTimer::singleShot(50, &form(), watch);
        QElapsedTimer clock;
        clock.start();
        pressCtrlS();
        EXPECT_TRUE(m_relay->fired());
        EXPECT_EQ(clicked, c.cancel);
        EXPECT_LT(clock.elapsed(), c.cancel ? 4000 : 8000);
        if (c.cancel) {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Se perdió la conexión al confirmar; no se sabe si los cambios se guardaron")))
                << messages()[0].toStdString();
            EXPECT_EQ(form().pendingChanges(), m_pending);
            m_dialogs->clear();
            pressCtrlS();
        } else {
            EXPECT_GE(clock.elapsed(), 1500);
        }
        EXPECT_EQ(messages(), QStringList());
        EXPECT_EQ(form().pendingChanges(), 0);
        EXPECT_EQ(savedNovelties(), before + m_pending);
        pressCtrlS();
        EXPECT_EQ(savedNovelties(), before + m_pending);
        OvOpUnLoadDll();
        database().execute(QStringLiteral("delete from nm_noved where val_cuot is not null"), {});
    }
}

// The connection lost in the middle of a walk, and the server out of reach, refusing
// or not answering at all: the wait for it is shown and ends at the connection's
// bound, one box says so and the walk ends; what it generated stays pending; the
// status bar keeps the engine's name and tells the link is down.
TEST_P(PostgresWaitTest, AConnectionLostInAWalkEndsItWithOneBox)
{
    const ScopedEnv bound("ORVANE_CONNECT_TIMEOUT_S", "2");
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "the server does not answer" : "the server refuses");
        m_relay = std::make_unique<PgRelay>(testServerHost(), testServerPort());
        load();
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        const QString engine = form().DCOMCnction->engineName();
        form().DCOMCnction->open(QStringLiteral("postgresql"), relayedAlias(), {});
        m_dialogs->clear();
        m_relay->arm(PgRelay::Fault::CloseAtFirstBind, !stalled);
        m_relay->setStalling(stalled);
        QString shown;
        std::function<void()> watch = [&] {
            QWidget* dialog = shownWaitDialog();
            auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("waitLabel")) : nullptr;
            if (label && label->text().startsWith(QStringLiteral("Sin conexión"))) {
                shown = label->text();
                dialog->grab().save(QStringLiteral("/tmp/orvane-wait-reconnecting.png"));
                return;
            }
            QTimer::singleShot(20, &form(), watch);
        };
        QTimer::singleShot(20, &form(), watch);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form().IncAllBtn, Qt::LeftButton);
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(m_relay->fired());
        EXPECT_EQ(shown, stalled ? QStringLiteral("Sin conexión con el servidor; reintentando…") : QString());
        ASSERT_EQ(messages().size(), 1u) << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages()[0].contains(QStringLiteral("Se perdió la conexión con el servidor"))) << messages()[0].toStdString();
        EXPECT_EQ(form().pendingChanges(), noveltyContracts().size());
        EXPECT_FALSE(form().DCOMCnction->reachable());
        QTest::qWait(50); // the status bar's deferred update
        EXPECT_TRUE(form().pnlMotor->text().startsWith(engine)) << form().pnlMotor->text().toStdString();
        EXPECT_TRUE(form().pnlMotor->text().contains(QStringLiteral("sin conexión"))) << form().pnlMotor->text().toStdString();
        m_relay->setRefusing(false);
        m_relay->setStalling(false);
        OvOpUnLoadDll();
        m_relay.reset();
    }
}

// A hot standby of the tests' cluster, for the life of the object.
class Standby {
public:
    Standby()
    {
        // The server's own user must reach the folder.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther
                                                | QFile::ReadGroup | QFile::ExeGroup);
        QProcess start;
        start.start(QStringLiteral(ORVANE_STANDBY),
                    {QStringLiteral("start"), dir(), testServerHost(), QString::number(testServerPort())});
        start.waitForFinished(60000);
        m_address = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        m_error = QString::fromUtf8(start.readAllStandardError());
    }
    ~Standby() { QProcess::execute(QStringLiteral(ORVANE_STANDBY), {QStringLiteral("stop"), dir()}); }
    QString address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QString dir() const { return m_dir.filePath(QStringLiteral("standby")); }
    QTemporaryDir m_dir;
    QString m_address;
    QString m_error;
};

// A server that takes no writes is refused at the login, saying so: a standby, or
// a database whose transactions are read-only by default.
TEST_P(PostgresWaitTest, AReadOnlyServerIsRefusedAtLogin)
{
    const QString readOnly = QStringLiteral("El servidor de base de datos solo admite lectura");
    {
        Standby standby;
        ASSERT_FALSE(standby.address().isEmpty()) << standby.error().toStdString();
        const QString alias = m_db->params().alias + QLatin1Char(' ') + standby.address();
        const std::u16string texts[] = {u"postgresql", alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1", u"", u"1.0;2026-01-01"};
        QString error;
        try {
            OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                         texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.startsWith(readOnly)) << error.toStdString();
        EXPECT_EQ(FrmNmNovRL, nullptr);
    }
    setDatabase(QStringLiteral("SET default_transaction_read_only = on"));
    const QString error = loadError();
    setDatabase(QStringLiteral("RESET default_transaction_read_only"));
    EXPECT_TRUE(error.startsWith(readOnly)) << error.toStdString();
    EXPECT_EQ(FrmNmNovRL, nullptr);
    EXPECT_EQ(loadError(), QString());
}

// The alias's own options are kept: with search_path set there, the tables of that
// schema are read and written, and those of public not.
TEST_P(PostgresWaitTest, TheAliasOwnSearchPathIsKept)
{
    database().executeScript(QStringLiteral(
        "CREATE SCHEMA nomina; DO $$ DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = "
        "'public' LOOP EXECUTE format('ALTER TABLE public.%I SET SCHEMA nomina', t); END LOOP; END $$"));
    const QString alias = m_db->params().alias + QStringLiteral(" options='-c search_path=nomina'");
    const std::u16string texts[] = {u"postgresql", alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1", u"", u"1.0;2026-01-01"};
    ASSERT_NE(OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                           texts[5].c_str(), texts[6].c_str(), texts[7].c_str()),
              0);
    const qint64 before = count(QStringLiteral("select count(*) from nomina.nm_noved"));
    chooseConcept(10);
    form().EdtVal_tota->setText(QStringLiteral("50"));
    form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
    form().show();
    QApplication::setActiveWindow(&form());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QTest::mouseClick(form().IncAllBtn, Qt::LeftButton);
    const int pending = form().pendingChanges();
    ASSERT_GT(pending, 0);
    m_dialogs->clear();
    pressCtrlS();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(count(QStringLiteral("select count(*) from nomina.nm_noved")), before + pending);
    EXPECT_EQ(count(QStringLiteral("select count(*) from pg_tables where schemaname = 'public'")), 0);
}

// Through a connection pooler, in either mode, on a database whose dates are not
// ISO: the login, an include all and a save whose answer to COMMIT is lost all go
// as they do directly, while another client shares the pooler's server connection.
TEST_P(PostgresWaitTest, APoolerInEitherModeIsAcceptedAndTheSaveSettledOnce)
{
    setDatabase(QStringLiteral("SET datestyle = ''SQL, DMY''"));
    for (const char* mode : {"session", "transaction"}) {
        SCOPED_TRACE(mode);
        Pooler pooler(QString::fromLatin1(mode));
        ASSERT_GT(pooler.port(), 0) << pooler.error().toStdString();
        m_relay = std::make_unique<PgRelay>(QStringLiteral("127.0.0.1"), pooler.port());
        const QString direct = m_db->params().alias + QLatin1Char(' ') + pooler.address();
        const QString relayed = m_db->params().alias
            + QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable").arg(m_relay->port());
        loadOver(relayed);
        const qint64 before = savedNovelties();
        // Another clerk's connection asks the same questions meanwhile, through the pooler.
        const std::unique_ptr<server::Backend> other = server::Backend::open({QStringLiteral("postgresql"), direct, {}, false});
        const auto otherReads = [&] {
            EXPECT_EQ(other->query(QStringLiteral("select count(*) from gn_usuar where cod_usua = :u"), {QStringLiteral("SUPERV")})
                          .value(0, 0)
                          .toInt(),
                      1);
        };
        otherReads();
        QTest::mouseClick(form().IncAllBtn, Qt::LeftButton);
        otherReads();
        const int pending = form().pendingChanges();
        ASSERT_GT(pending, 0);
        m_dialogs->clear();
        m_relay->arm(PgRelay::Fault::DropCommitReply);
        pressCtrlS();
        EXPECT_TRUE(m_relay->fired());
        EXPECT_EQ(messages(), QStringList());
        EXPECT_EQ(form().pendingChanges(), 0);
        EXPECT_EQ(savedNovelties(), before + pending);
        otherReads();
        pressCtrlS();
        EXPECT_EQ(savedNovelties(), before + pending);
        OvOpUnLoadDll();
        database().execute(QStringLiteral("delete from nm_noved where val_cuot is not null"), {});
        m_relay.reset();
    }
    setDatabase(QStringLiteral("RESET datestyle"));
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresWaitTest, ::testing::Values(std::string("postgresql")), protocolOf);

} // namespace
} // namespace orvane::test
