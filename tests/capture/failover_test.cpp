// SPDX-License-Identifier: Apache-2.0
// A save whose answer to COMMIT is lost, then the primary dies and a replica that had
// fallen behind is promoted in its place, reached through the same multi-host
// connection string. The new primary never saw the save, and has meanwhile given the
// old save's transaction id to transactions of its own: the client asks by its save
// token, is told the save is not there, and writes each novelty once on the new primary.

#include "tests/capture/capture_fixture.h"

#include "module/framework/db_grid.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace orvane;

namespace orvane::test {
namespace {

class FailoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_PG"))
            GTEST_SKIP() << "PostgreSQL skipped: ORVANE_TEST_PG is not set (scripts/test starts a cluster and sets it)";
        QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
        auto recorder = std::make_unique<test::RecordingDialogService>();
        m_dialogs = recorder.get();
        setDialogService(std::move(recorder));
    }

    void TearDown() override
    {
        OvOpUnLoadDll();
        setDialogService(nullptr);
        dropClusters();
    }

    // A primary of the test's own with the capture's database, and a hot standby of it.
    void startClusters()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        // The servers run as another user, who must reach the folder.
        QFile::setPermissions(m_dir->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup);
        const QString admin = run(QStringLiteral(ORVANE_PRIVATE_PG), {QStringLiteral("start"), primaryDir()});
        const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(admin);
        ASSERT_TRUE(port.hasMatch()) << admin.toStdString();
        server::Backend::open({QStringLiteral("postgresql"), admin, {}, false})
            ->executeScript(QStringLiteral("CREATE DATABASE failover"));
        const QString primary = QStringLiteral("host=127.0.0.1 port=%1").arg(port.captured(1));
        const QString common =
            QStringLiteral(" user=orvane dbname=failover connect_timeout=5 sslmode=disable gssencmode=disable");
        m_primary = server::Backend::open({QStringLiteral("postgresql"), primary + common, {}, false});
        buildCaptureFixture(*m_primary);

        const QString standby =
            run(QStringLiteral(ORVANE_STANDBY),
                {QStringLiteral("start"), standbyDir(), QStringLiteral("127.0.0.1"), port.captured(1)});
        const QRegularExpressionMatch standbyPort = QRegularExpression(QStringLiteral("port=(\\d+)")).match(standby);
        ASSERT_TRUE(standbyPort.hasMatch()) << standby.toStdString();
        m_standby = server::Backend::open({QStringLiteral("postgresql"), standby + common, {}, false});
        m_alias = QStringLiteral("host=127.0.0.1,127.0.0.1 port=%1,%2 target_session_attrs=read-write")
                      .arg(port.captured(1), standbyPort.captured(1))
            + common;
    }

    void dropClusters()
    {
        m_primary.reset();
        m_standby.reset();
        if (!m_dir)
            return;
        QProcess::execute(QStringLiteral(ORVANE_STANDBY), {QStringLiteral("stop"), standbyDir()});
        QProcess::execute(QStringLiteral(ORVANE_PRIVATE_PG), {QStringLiteral("destroy"), primaryDir()});
        m_dir.reset();
    }

    QString run(const QString& script, const QStringList& arguments)
    {
        QProcess p;
        p.start(script, arguments);
        p.waitForFinished(90000);
        EXPECT_EQ(p.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString primaryDir() const { return m_dir->filePath(QStringLiteral("primary")); }
    QString standbyDir() const { return m_dir->filePath(QStringLiteral("standby")); }

    // The replica stops receiving the primary's WAL and replaying it: whatever the
    // primary commits from here on is not on it, and a promotion cannot bring it.
    void holdTheReplicaBack()
    {
        m_standby->execute(QStringLiteral("ALTER SYSTEM SET primary_conninfo = ''"), {});
        m_standby->query(QStringLiteral("SELECT pg_reload_conf()"), {});
        const QDeadlineTimer bound(30000);
        while (!bound.hasExpired()
               && m_primary->query(QStringLiteral("SELECT count(*) FROM pg_stat_replication"), {}).value(0, 0).toInt()
                   > 0)
            QThread::msleep(50);
        ASSERT_EQ(m_primary->query(QStringLiteral("SELECT count(*) FROM pg_stat_replication"), {}).value(0, 0).toInt(),
                  0);
        // Paused only now: a paused replay would not see the receiver told to stop.
        m_standby->query(QStringLiteral("SELECT pg_wal_replay_pause()"), {});
    }

    // The primary dies; the replica, still behind, takes its place.
    void failOver()
    {
        run(QStringLiteral(ORVANE_PRIVATE_PG), {QStringLiteral("stop"), primaryDir()});
        m_primary.reset();
        ASSERT_TRUE(m_standby->query(QStringLiteral("SELECT pg_promote(true, 60)"), {}).value(0, 0).toBool());
        ASSERT_FALSE(m_standby->readOnly());
    }

    void showLoaded()
    {
        const std::u16string t[] = {u"postgresql", m_alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1",
                                    u"",           u"1.0;2026-01-01"};
        ASSERT_NE(OvOpLoadDllW(0, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                               t[6].c_str(), t[7].c_str()),
                  0u);
        form().resize(800, 700);
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    // BONO at 50 for January 2026; C3 and C6 included by the mouse.
    void capture()
    {
        m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
            EXPECT_TRUE(DtmNmNoved->QryNmConce->locate(QStringLiteral("cod_conc"), {10}));
            return int(mrOk);
        });
        form().SpeedButton5Click(form().SpeedButton5);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
        QList<Bookmark> marks;
        SClientDataSet& ds = *DtmNmNoved->QryNmContr;
        for (int row = 0; row < ds.displayRowCount(); ++row)
            if (QStringList({QStringLiteral("C3"), QStringLiteral("C6")})
                    .contains(ds.displayValue(row, ds.fieldByName(u"nro_cont")).toString()))
                marks << ds.bookmarkAt(row);
        ASSERT_EQ(marks.size(), 2);
        form().DBGrdEmpleado->selectBookmarks(marks);
        QTest::mouseClick(form().IncludeBtn, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(form().pendingChanges(), 2);
        m_dialogs->clear();
    }

    // Ctrl+S where the focus is, as the clerk saves.
    void saveByKeys()
    {
        form().activateWindow();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        QTest::mouseClick(form().DBGrdNovedad->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(form().isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }

    // Every novelty of BONO as "contract value", sorted: one saved twice shows twice.
    static QString bono(server::Backend& db)
    {
        const server::DataPacket rows = db.query(
            QStringLiteral(
                "select nro_cont, val_cuot from nm_noved where cod_conc = 10 and val_cuot is not null order by 1"),
            {});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char(' ') + QString::number(rows.value(r, 1).toDouble());
        return out.join(QStringLiteral(", "));
    }

    // The settled saves, as "state rows", in the order written.
    static QString saves(server::Backend& db)
    {
        const server::DataPacket rows =
            db.query(QStringLiteral("select est_grab, num_fila from orv_grabacion order by fec_grab, est_grab"), {});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char(' ') + rows.value(r, 1).toString();
        return out.join(QStringLiteral(", "));
    }

    TFrmNmNovRL& form() { return *FrmNmNovRL; }
    std::string shown() const { return m_dialogs->texts().join(QLatin1Char('|')).toStdString(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<server::Backend> m_primary;
    std::unique_ptr<server::Backend> m_standby; // the new primary once promoted
    QString m_alias;
    test::RecordingDialogService* m_dialogs = nullptr;
};

TEST_F(FailoverTest, ALostCommitThenAPromotedLaggingReplicaSavesEachNoveltyOnce)
{
    struct Case {
        const char* what;
        bool restart; // the host closed and started again after the failover
    };
    const Case cases[] = {
        {"asked by the clerk's next save", false},
        {"asked at the next start", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startClusters();
        if (HasFatalFailure())
            return;
        showLoaded();
        capture();
        holdTheReplicaBack();

        // The save commits on the primary; its answer is lost.
        form().DCOMCnction->loseNextCommitReply(true);
        saveByKeys();
        ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
        EXPECT_TRUE(m_dialogs->entries()[0].text.startsWith(QStringLiteral("Se perdió la conexión al confirmar")))
            << shown();
        EXPECT_EQ(form().pendingChanges(), 2);
        EXPECT_EQ(bono(*m_primary), QStringLiteral("C3 50, C6 50"));
        EXPECT_EQ(saves(*m_primary), QStringLiteral("G 2"));
        const qint64 saveXid = m_primary->query(QStringLiteral("select xmin::text::bigint from orv_grabacion"), {})
                                   .value(0, 0)
                                   .toLongLong();
        ASSERT_GT(saveXid, 0);
        // The replica never got it.
        EXPECT_EQ(bono(*m_standby), QString());
        EXPECT_EQ(saves(*m_standby), QString());

        failOver();
        // The new primary's own transactions take the old save's id: by that id alone,
        // it would answer "committed" about a save it never saw.
        for (int i = 0; i < 100000; ++i)
            if (m_standby->query(QStringLiteral("select txid_current()"), {}).value(0, 0).toLongLong() >= saveXid)
                break;
        EXPECT_EQ(
            m_standby->query(QStringLiteral("select pg_xact_status(:x::text::xid8)::text"), {QString::number(saveXid)})
                .value(0, 0)
                .toString(),
            QStringLiteral("committed"));
        EXPECT_EQ(bono(*m_standby), QString());

        m_dialogs->clear();
        if (c.restart) {
            OvOpUnLoadDll();
            m_dialogs->setAnswer(mrYes); // the novelties back, pending
            showLoaded();
            m_dialogs->setAnswer(0);
            ASSERT_EQ(m_dialogs->entries().size(), 1u) << shown();
            EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("confirmation")) << shown();
            EXPECT_EQ(form().pendingChanges(), 2);
            m_dialogs->clear();
        }
        // Asked by its token, the new primary says the save is not there: the
        // novelties go again, each once.
        saveByKeys();
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(form().pendingChanges(), 0);
        EXPECT_EQ(bono(*m_standby), QStringLiteral("C3 50, C6 50"));
        EXPECT_EQ(saves(*m_standby), QStringLiteral("A 0, G 2"));
        saveByKeys();
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(bono(*m_standby), QStringLiteral("C3 50, C6 50"));
        OvOpUnLoadDll();
        dropClusters();
    }
}

} // namespace
} // namespace orvane::test
