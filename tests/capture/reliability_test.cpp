// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/db_grid.h"
#include "platform/rtl/exception.h"
#include "tests/support/damaged_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace orvane;

namespace orvane::test {
namespace {

class ReliabilityTest : public CaptureTest {
protected:
    void ready()
    {
        load();
        chooseConcept(10);
        form().EdtVal_tota->setText(QStringLiteral("50"));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
        m_dialogs->clear();
    }

    void include(const QStringList& contracts)
    {
        selectContracts(contracts);
        form().IncludeBtnClick(form().IncludeBtn);
        m_dialogs->clear();
    }

    // Every saved novelty as "contract value", in a stable order.
    QStringList saved()
    {
        const server::DataPacket rows =
            database().query(QStringLiteral("select nro_cont, coalesce(val_cuot, 0) from nm_noved order by 1, 2"), {});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char(' ') + QString::number(rows.value(r, 1).toDouble());
        return out;
    }
};

TEST_P(ReliabilityTest, AFailureAtAnyStatementOfASaveLosesNothing)
{
    ready();
    include({QStringLiteral("C0"), QStringLiteral("C3")});
    ASSERT_TRUE(form().save());
    // Pending now: a deletion of a saved novelty, an edit, and three insertions.
    selectNovelties({QStringLiteral("C0")});
    form().ExcludeBtnClick(form().ExcludeBtn);
    SClientDataSet& n = *dm().QryNmNoved;
    ASSERT_TRUE(n.locate(QStringLiteral("nro_cont"), {QStringLiteral("C3")}));
    n.edit();
    n.fieldByName(u"val_cuot").setAsFloat(77);
    n.post();
    form().SpeedButton6Click(form().SpeedButton6);
    include({QStringLiteral("C1"), QStringLiteral("C11"), QStringLiteral("C2")});
    const QStringList before = saved();
    const QStringList shown = noveltyContracts();
    const int pending = form().pendingChanges();
    ASSERT_EQ(pending, 5);
    for (int after = 0; after <= pending; ++after) {
        m_dialogs->clear();
        form().DCOMCnction->failNextApplyAfter(after);
        EXPECT_FALSE(form().save()) << after;
        EXPECT_EQ(saved(), before) << "failure after " << after << " statements";
        EXPECT_EQ(form().pendingChanges(), pending);
        EXPECT_EQ(noveltyContracts(), shown);
        // C1 has a saved novelty of BONO on 15/01/2026: asked first, answered "save all".
        ASSERT_EQ(messages().size(), 2u);
        EXPECT_TRUE(
            messages()[0].startsWith(QStringLiteral("1 de las novedades a guardar ya tienen una novedad guardada")))
            << messages()[0].toStdString();
        EXPECT_TRUE(messages()[1].startsWith(QStringLiteral("No se guardaron los cambios; siguen pendientes.")))
            << messages()[1].toStdString();
    }
    ASSERT_TRUE(form().save());
    // "C1 0" is the fixture's own saved novelty; C0's is deleted, and only it.
    EXPECT_EQ(saved(),
              QStringList({QStringLiteral("C1 0"), QStringLiteral("C1 50"), QStringLiteral("C11 50"),
                           QStringLiteral("C2 50"), QStringLiteral("C3 77")}));
    ASSERT_TRUE(form().save());
    EXPECT_EQ(saved().size(), 5);
}

TEST_P(ReliabilityTest, ARowTheDatabaseRefusesKeepsEveryNoveltyPending)
{
    ready();
    include({QStringLiteral("C1"), QStringLiteral("C3"), QStringLiteral("C6")});
    // Another user removes a contract meanwhile: its novelty's foreign key fails.
    database().execute(QStringLiteral("delete from nm_contr where nro_cont = 'C3'"), {});
    const QStringList before = saved();
    EXPECT_FALSE(form().save());
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(form().pendingChanges(), 3);
    ASSERT_EQ(messages().size(), 1u);
    // Found by the save's own check, before any row is written.
    EXPECT_TRUE(messages()[0].contains(
        QStringLiteral("Contrato C3 (identificación 1003): Contrato no se encuentra Activo en Esta Empresa!!!")))
        << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(QLatin1String("C3"))) << messages()[0].toStdString();
    // The contract by the novelty grid's own titles, and the grid on its row; no internal names.
    const QString message = messages()[0];
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("No se guardaron los cambios; siguen pendientes.\nNo se pudo guardar la fila de "
                       "Contrato C3, Identificación 1003, Nombres ")))
        << message.toStdString();
    for (const char* internal : {"nm_noved", "QryNmNoved", "cod_empl", "fila 2"})
        EXPECT_FALSE(message.contains(QLatin1String(internal), Qt::CaseInsensitive)) << internal;
    EXPECT_EQ(dm().QryNmNoved->fieldByName(u"nro_cont").asString(), QStringLiteral("C3"));
    // The contract comes back; the next save writes each novelty once.
    database().execute(
        QStringLiteral("insert into nm_contr (cod_empr, cod_empl, nro_cont, cod_carg, cod_gpro, ind_acti, "
                       "CAS_CONT, act_usua, act_hora, act_esta) values (1, 1003, 'C3', 'J1', 1, 'A', 0, 'X', "
                       ":h, 'A')"),
        {makeDateTime(QDate(2026, 1, 1))});
    ASSERT_TRUE(form().save());
    EXPECT_EQ(saved().size(), before.size() + 3);
    ASSERT_TRUE(form().save());
    EXPECT_EQ(saved().size(), before.size() + 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReliabilityTest, allEngines(), engineName);

using SqliteFaultTest = ReliabilityTest;

TEST_P(SqliteFaultTest, AReadOnlyFileRefusesTheSaveAndKeepsEverything)
{
    ready();
    include({QStringLiteral("C1"), QStringLiteral("C3")});
    // The same file, opened read-only, as a clerk without write access would have it.
    form().DCOMCnction->open(QStringLiteral("sqlite"),
                             QStringLiteral("file:") + m_db->params().alias + QStringLiteral("?mode=ro"), {});
    EXPECT_FALSE(form().save());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].contains(QLatin1String("readonly"))) << messages()[0].toStdString();
    EXPECT_EQ(form().pendingChanges(), 2);
    EXPECT_EQ(saved().size(), 1);
    form().DCOMCnction->open(QStringLiteral("sqlite"), m_db->params().alias, {});
    ASSERT_TRUE(form().save());
    EXPECT_EQ(saved().size(), 3);
}

TEST_P(SqliteFaultTest, AFileLockedByAnotherProcessPastTheBusyTimeout)
{
    qputenv("ORVANE_SQLITE_BUSY_TIMEOUT_MS", "300");
    ready();
    include({QStringLiteral("C1"), QStringLiteral("C3")});
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {m_db->params().alias});
    ASSERT_TRUE(other.waitForStarted());
    other.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
    ASSERT_TRUE(other.waitForReadyRead(5000));
    EXPECT_FALSE(form().save());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].contains(QLatin1String("locked"))) << messages()[0].toStdString();
    EXPECT_EQ(form().pendingChanges(), 2);
    other.write("ROLLBACK;\n.quit\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(5000));
    ASSERT_TRUE(form().save());
    EXPECT_EQ(saved().size(), 3);
    qunsetenv("ORVANE_SQLITE_BUSY_TIMEOUT_MS");
}

// Size and digest of a file's pages but |skipped| (numbered from 1), or "absent":
// what shows that nothing else was written to it.
std::string fileState(const QString& path, qint64 pageSize = 1, const QList<qint64>& skipped = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "absent";
    QByteArray bytes = file.readAll();
    for (qint64 page : skipped)
        if (page * pageSize <= bytes.size())
            bytes.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, 0));
    return std::to_string(bytes.size()) + " bytes "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

// What a clerk meets on a damaged file: the first step that fails and why, or how far
// it went when nothing failed.
QString walkOnDamagedFile(RecordingDialogService& dialogs, const std::function<QString()>& loadError)
{
    const QString error = loadError();
    if (!error.isEmpty())
        return QStringLiteral("load: ") + error;
    TFrmNmNovRL& f = *FrmNmNovRL;
    dialogs.onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
        return int(DtmNmNoved->QryNmConce->locate(QStringLiteral("cod_conc"), {10}) ? mrOk : mrCancel);
    });
    try {
        f.SpeedButton5Click(f.SpeedButton5);
        f.EdtVal_tota->setText(QStringLiteral("50"));
        f.Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        f.Edtfec_real->setText(QStringLiteral("10/01/2026"));
        f.IncAllBtnClick(f.IncAllBtn);
    } catch (const std::exception& e) {
        return QStringLiteral("capture: ") + QString::fromUtf8(e.what());
    }
    for (const QString& text : dialogs.texts())
        if (text.contains(QLatin1String("malformed")))
            return QStringLiteral("capture: ") + text;
    if (f.pendingChanges() == 0)
        return QStringLiteral("nothing to save");
    dialogs.clear();
    if (!f.save())
        return QStringLiteral("save: ") + dialogs.texts().join(QLatin1Char('|'));
    return QStringLiteral("saved");
}

TEST_P(SqliteFaultTest, ADamagedFileGivesAClearErrorAndIsNotWritten)
{
    using Damage = std::function<bool(server::Backend&, const QString& path, qint64 pageSize)>;
    const auto pagesOfTable = [](const char* table) -> Damage {
        return [table](server::Backend& b, const QString& path, qint64 pageSize) {
            return overwritePages(path, pagesOf(b, QString::fromLatin1(table)), pageSize);
        };
    };
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"every page after the first",
         [](server::Backend& b, const QString& path, qint64 pageSize) {
             return overwritePages(path, pagesAfterTheFirst(b), pageSize);
         }},
        {"the users' pages", pagesOfTable("gn_usuar")},
        {"the contracts' pages", pagesOfTable("nm_contr")},
        {"the periods' pages", pagesOfTable("nm_perio")},
        {"the novelties' pages", pagesOfTable("nm_noved")},
        {"half the file cut off",
         [](server::Backend&, const QString& path, qint64 pageSize) { return truncateToHalf(path, pageSize); }},
    };
    for (const auto& c : cases) {
        OvOpUnLoadDll();
        m_dialogs->clear();
        m_db = std::make_unique<TestDatabase>(QStringLiteral("sqlite"));
        const QString path = m_db->params().alias;
        qint64 pageSize = 0;
        QList<qint64> stamped;
        {
            auto backend = m_db->open();
            buildCaptureFixture(*backend);
            pageSize = backend->query(QStringLiteral("PRAGMA page_size"), {}).value(0, 0).toLongLong();
            // A login that gets through stamps the user's row, and the header counts the change.
            stamped = pagesOf(*backend, QStringLiteral("gn_usuar")) << 1;
            // Checkpointed into the file, so that the damage is not undone by the log.
            backend->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            ASSERT_TRUE(c.damage(*backend, path, pageSize)) << c.what;
        }
        const std::string before = fileState(path, pageSize, stamped);
        const QString outcome = walkOnDamagedFile(*m_dialogs, [this] { return loadError(); });
        OvOpUnLoadDll();
        EXPECT_TRUE(outcome.contains(QLatin1String("database disk image is malformed")))
            << c.what << ": " << outcome.toStdString();
        EXPECT_EQ(fileState(path, pageSize, stamped), before) << c.what << ": " << outcome.toStdString();
        EXPECT_EQ(fileState(path + QStringLiteral("-wal")), "absent") << c.what;
    }
    m_backend.reset();
}

// The file may not grow, as on a full disk: SQLite's page limit set on the connection
// the form saves through (the server in this process answers no such text from the
// form). Nothing is written and every novelty stays pending; once there is room, the
// next save writes each novelty once.
class DiskFullTest : public GeneratedCompanyTest {
protected:
    // Every novelty included, then saved with |room| pages left to the file.
    void saveWithRoom(int room)
    {
        TFrmNmNovRL& f = *FrmNmNovRL;
        server::Backend* formsConnection = f.DCOMCnction->localBackend();
        ASSERT_NE(formsConnection, nullptr);
        const auto limit = [formsConnection](qint64 pages) {
            return formsConnection->query(QStringLiteral("PRAGMA max_page_count = %1").arg(pages), {})
                .value(0, 0)
                .toLongLong();
        };
        const auto saved = [this] {
            return m_backend
                ->query(QStringLiteral("select count(*) || ' ' || count(distinct nro_cont) from nm_noved"), {})
                .value(0, 0)
                .toString()
                .toStdString();
        };
        f.IncAllBtnClick(nullptr);
        ASSERT_EQ(f.pendingChanges(), 400);
        m_dialogs->clear();
        // The limit does not go below the file's size: asking for one page holds it there.
        const qint64 size = limit(1);
        ASSERT_EQ(limit(size + room), size + room);
        EXPECT_FALSE(f.save());
        const QString message = m_dialogs->texts().join(QLatin1Char('|'));
        EXPECT_TRUE(message.startsWith(QStringLiteral("No se guardaron los cambios; siguen pendientes.")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("database or disk is full"))) << message.toStdString();
        EXPECT_EQ(f.pendingChanges(), 400);
        EXPECT_EQ(saved(), "0 0");

        limit(1 << 30);
        m_dialogs->clear();
        ASSERT_TRUE(f.save()) << m_dialogs->texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(f.pendingChanges(), 0);
        EXPECT_EQ(saved(), "400 400");
        ASSERT_TRUE(f.save());
        EXPECT_EQ(saved(), "400 400");
    }
};

TEST_F(DiskFullTest, NoRoomAtAll)
{
    saveWithRoom(0);
}

// Full half way through the save.
TEST_F(DiskFullTest, RoomForPartOfTheSave)
{
    saveWithRoom(4);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFaultTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test

namespace orvane::test {
namespace {

// The PostgreSQL server dies in the middle of a save and comes back.
class ServerRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_PG"))
            GTEST_SKIP() << "PostgreSQL skipped: ORVANE_TEST_PG is not set (scripts/test starts a cluster and sets it)";
        // The server runs as another user, who must reach the folder.
        QFile::setPermissions(m_dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup);
        m_cluster = m_dir.filePath(QStringLiteral("pg"));
        const QString admin = script(QStringLiteral("start")).trimmed();
        ASSERT_FALSE(admin.isEmpty());
        server::Backend::open({QStringLiteral("postgresql"), admin, {}, false})
            ->executeScript(QStringLiteral("CREATE DATABASE restart"));
        m_alias = admin + QStringLiteral(" dbname=restart");
        m_backend = server::Backend::open({QStringLiteral("postgresql"), m_alias, {}, false});
        buildCaptureFixture(*m_backend);
        QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
        auto recorder = std::make_unique<test::RecordingDialogService>();
        m_dialogs = recorder.get();
        setDialogService(std::move(recorder));
    }

    void TearDown() override
    {
        OvOpUnLoadDll();
        setDialogService(nullptr);
        m_backend.reset();
        if (!m_cluster.isEmpty())
            script(QStringLiteral("destroy"));
    }

    QString script(const QString& command)
    {
        QProcess p;
        p.start(QStringLiteral(ORVANE_PRIVATE_PG), {command, m_cluster});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << command.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The module loaded over the cluster, every novelty of concept 10 included.
    void captureAll()
    {
        const std::u16string t[] = {
            u"postgresql", m_alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1", u"", u""};
        ASSERT_NE(OvOpLoadDllW(0, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                               t[6].c_str(), t[7].c_str()),
                  0u);
        TFrmNmNovRL& f = *FrmNmNovRL;
        m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
            DtmNmNoved->QryNmConce->locate(QStringLiteral("cod_conc"), {10});
            return int(mrOk);
        });
        f.SpeedButton5Click(nullptr);
        f.EdtVal_tota->setText(QStringLiteral("50"));
        f.Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        f.IncAllBtnClick(nullptr);
        ASSERT_EQ(f.pendingChanges(), 6);
        m_dialogs->clear();
    }

    qint64 saved()
    {
        return m_backend->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toLongLong();
    }

    QTemporaryDir m_dir;
    QString m_cluster;
    QString m_alias;
    std::unique_ptr<server::Backend> m_backend;
    test::RecordingDialogService* m_dialogs = nullptr;
};

TEST_F(ServerRestartTest, NoveltiesStayPendingAndAreSavedOnceAfterTheRestart)
{
    captureAll();
    TFrmNmNovRL& f = *FrmNmNovRL;
    f.DCOMCnction->setBeforeStatement([this](int statement) {
        if (statement == 3)
            script(QStringLiteral("stop"));
    });
    EXPECT_FALSE(f.save());
    EXPECT_EQ(f.pendingChanges(), 6);
    // Asked first about C1's saved novelty of the day (answered "save all"), then the error.
    ASSERT_EQ(m_dialogs->entries().size(), 2u);
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("confirmation"));
    EXPECT_EQ(m_dialogs->entries()[1].kind, QStringLiteral("error"));
    // The server went away: no row was refused, and the message says what happened.
    const QString message = m_dialogs->entries()[1].text;
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("No se guardaron los cambios; siguen pendientes.\nSe perdió la conexión")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("Saving row"))) << message.toStdString();

    script(QStringLiteral("resume"));
    f.DCOMCnction->setBeforeStatement(nullptr);
    m_backend = server::Backend::open({QStringLiteral("postgresql"), m_alias, {}, false});
    EXPECT_EQ(m_backend->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(),
              1); // nothing half-saved
    ASSERT_TRUE(f.save()) << m_dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.pendingChanges(), 0);
    EXPECT_EQ(m_backend->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(), 7);
    ASSERT_TRUE(f.save());
    EXPECT_EQ(m_backend->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(), 7);
}

// A server restarted between two saves: the form's connection is found broken as the
// next save begins, and that save goes through on a new one.
TEST_F(ServerRestartTest, TheFirstSaveAfterARestartSucceeds)
{
    captureAll();
    TFrmNmNovRL& f = *FrmNmNovRL;
    ASSERT_TRUE(f.save()) << m_dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(saved(), 7);
    SClientDataSet& n = *DtmNmNoved->QryNmNoved;
    ASSERT_TRUE(n.locate(QStringLiteral("nro_cont"), {QStringLiteral("C3")}));
    n.edit();
    n.fieldByName(u"val_cuot").setAsFloat(77);
    n.post();
    ASSERT_EQ(f.pendingChanges(), 1);

    script(QStringLiteral("stop"));
    script(QStringLiteral("resume"));
    m_backend = server::Backend::open({QStringLiteral("postgresql"), m_alias, {}, false});
    ASSERT_TRUE(f.save()) << m_dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.pendingChanges(), 0);
    EXPECT_EQ(saved(), 7);
    EXPECT_EQ(m_backend->query(QStringLiteral("select val_cuot from nm_noved where nro_cont = 'C3'"), {}).value(0, 0),
              QVariant(77.0));
}

} // namespace
} // namespace orvane::test
