// SPDX-License-Identifier: Apache-2.0
// The login and the language as a clerk meets them in the host's own dialogs: a wrong
// password is asked again with the refusal above the question, three tries in all; Qt's
// own buttons and the runtime's errors speak the clerk's language.

#include "tests/support/test_database.h"

#include "host/connection_dialog.h"
#include "host/host_session.h"
#include "host/login_profile.h"

#include "module/framework/application.h"
#include "module/framework/dialogs.h"
#include "module/framework/master_form.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/translations.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace orvane;

namespace orvane::test {
namespace {

// Runs |answer| on the modal dialog of type T each time a new one is shown, until the
// object goes; every dialog is answered once.
template<typename T> class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(T&)> answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool() || !dialog->isVisible())
                return;
            dialog->setProperty("answered", true);
            m_answer(*dialog);
        });
        m_timer.start(10);
    }

private:
    std::function<void(T&)> m_answer;
    QTimer m_timer;
};

class HostLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = m_db.open();
        server::createSchema(*backend);
        server::seedDemo(*backend, {{"SUPERV", "Supervisora", "D", "clave-s"}});
    }

    // Starts |session| for SUPERV (and |more| options) with the password dialogs the
    // clerk answers by typing the texts of |typed| in turn and pressing Enter (Esc once
    // they run out); each dialog's question goes into m_asked.
    bool start(HostSession& session, const QStringList& typed, QString* error, const QStringList& more = {})
    {
        QCommandLineParser cli;
        session.addOptions(cli);
        EXPECT_TRUE(cli.parse(QStringList{QStringLiteral("orvane"), QStringLiteral("--module"),
                                          QStringLiteral(DUZOZARU_PATH), QStringLiteral("--alias"), m_db.params().alias,
                                          QStringLiteral("--user"), QStringLiteral("SUPERV")}
                              + more))
            << cli.errorText().toStdString();
        qsizetype next = 0;
        const ModalAnswerer<QInputDialog> clerk([&](QInputDialog& dialog) {
            m_asked << dialog.labelText();
            auto* edit = dialog.findChild<QLineEdit*>();
            if (!edit || next == typed.size()) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(edit, typed[next++]);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const bool started = session.start(cli, true, error);
        if (started) {
            EXPECT_NE(session.window().masterForm(), nullptr);
        }
        return started;
    }

    bool start(const QStringList& typed, QString* error)
    {
        HostSession session;
        return start(session, typed, error);
    }

    TestDatabase m_db{QStringLiteral("sqlite")};
    QStringList m_asked;
};

const QString kQuestion = QStringLiteral("Contraseña de SUPERV:");
const QString kAgain = QStringLiteral("Usuario o contraseña incorrectos\n\nContraseña de SUPERV:");

TEST_F(HostLoginTest, TheRightPasswordLogsInAtOnce)
{
    QString error;
    EXPECT_TRUE(start({QStringLiteral("clave-s")}, &error)) << error.toStdString();
    EXPECT_EQ(m_asked, QStringList{kQuestion});
}

TEST_F(HostLoginTest, AWrongPasswordIsAskedAgainWithTheRefusal)
{
    QString error;
    EXPECT_TRUE(start({QStringLiteral("mala"), QStringLiteral("clave-s")}, &error)) << error.toStdString();
    EXPECT_EQ(m_asked, (QStringList{kQuestion, kAgain}));
}

TEST_F(HostLoginTest, ThreeWrongPasswordsEndTheLogin)
{
    QString error;
    EXPECT_FALSE(
        start({QStringLiteral("mala1"), QStringLiteral("mala2"), QStringLiteral("mala3"), QStringLiteral("clave-s")},
              &error));
    EXPECT_EQ(error, QStringLiteral("Usuario o contraseña incorrectos"));
    EXPECT_EQ(m_asked, (QStringList{kQuestion, kAgain, kAgain}));
}

TEST_F(HostLoginTest, CancellingTheDialogEndsTheLoginWithoutAnError)
{
    QString error = QStringLiteral("unchanged");
    EXPECT_FALSE(start({QStringLiteral("mala")}, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(m_asked, (QStringList{kQuestion, kAgain}));
}

// A user accepted empty, or only spaces, is asked again with a word on what is missing,
// rather than ending the host without one; Esc still ends it.
TEST_F(HostLoginTest, AnEmptyUserIsAskedAgain)
{
    struct Case {
        QStringList typed;
        bool started;
        QStringList asked;
    };
    const QString user = QStringLiteral("Usuario:");
    const QString again = QStringLiteral("Escriba el código de usuario.\n\nUsuario:");
    const Case cases[] = {
        {{QString(), QStringLiteral("   "), QStringLiteral("SUPERV"), QStringLiteral("clave-s")},
         true,
         {user, again, again, kQuestion}},
        {{QString()}, false, {user, again}},
    };
    for (const Case& c : cases) {
        QStringList asked;
        qsizetype next = 0;
        const ModalAnswerer<QInputDialog> clerk([&](QInputDialog& dialog) {
            asked << dialog.labelText();
            auto* edit = dialog.findChild<QLineEdit*>();
            if (!edit || next == c.typed.size()) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(edit, c.typed[next++]);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        HostSession session;
        QCommandLineParser cli;
        session.addOptions(cli);
        ASSERT_TRUE(cli.parse({QStringLiteral("orvane"), QStringLiteral("--module"), QStringLiteral(DUZOZARU_PATH),
                               QStringLiteral("--alias"), m_db.params().alias}));
        QString error;
        EXPECT_EQ(session.start(cli, true, &error), c.started)
            << c.typed.join(u'|').toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(asked, c.asked);
        if (c.started)
            session.window().unloadModule();
    }
}

// The host that remembers keeps the login, and the company the clerk changed to, in
// the profile; the next start without options opens there.
TEST_F(HostLoginTest, TheCompanyLastShownIsKeptForTheNextStart)
{
    const QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); // before this process's first QSettings
    QString error;
    {
        HostSession session(true);
        ASSERT_TRUE(
            start(session, {QStringLiteral("clave-s")}, &error, {QStringLiteral("--profile"), QStringLiteral("caja")}))
            << error.toStdString();
        EXPECT_EQ(loadProfile(QStringLiteral("caja")).company, QStringLiteral("1"));
        QComboBox* companies = session.window().masterForm()->cmbEmpresa;
        ASSERT_EQ(companies->count(), 2);
        session.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&session.window()));
        companies->setFocus(Qt::TabFocusReason);
        QTest::keyClick(companies, Qt::Key_Down);
        EXPECT_EQ(Application().Tag(), 2);
        EXPECT_TRUE(session.window().close());
        session.rememberCompany();
    }
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("orvane/orvane.conf"))));
    EXPECT_EQ(lastProfileName(), QStringLiteral("caja"));
    const LoginProfile kept = loadProfile(QStringLiteral("caja"));
    EXPECT_EQ(kept.alias, m_db.params().alias);
    EXPECT_EQ(kept.user, QStringLiteral("SUPERV"));
    EXPECT_EQ(kept.company, QStringLiteral("2"));

    HostSession next(true);
    QCommandLineParser cli;
    next.addOptions(cli);
    ASSERT_TRUE(cli.parse({QStringLiteral("orvane"), QStringLiteral("--module"), QStringLiteral(DUZOZARU_PATH)}));
    const ModalAnswerer<QInputDialog> clerk([](QInputDialog& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("clave-s"));
        QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Return);
    });
    ASSERT_TRUE(next.start(cli, true, &error)) << error.toStdString();
    EXPECT_EQ(Application().Tag(), 2);
}

// A new clerk starts the host from the menu: no alias, no profile, no demo database.
// The host asks where to connect, in Spanish; the demo database is made when chosen
// (private to the clerk), a SQLite file picked is opened, and the login follows.
TEST_F(HostLoginTest, AFirstStartAsksWhereToConnect)
{
    const QSettings demoUsers(QCoreApplication::applicationDirPath() + QStringLiteral("/../etc/orvane/demo-users.ini"),
                              QSettings::IniFormat);
    const QString nominaPassword = demoUsers.value(QStringLiteral("NOMINA/password")).toString();
    ASSERT_FALSE(nominaPassword.isEmpty()) << "no demo users beside the tests";
    struct Case {
        const char* choice;
        QString user, password;
        QString alias; // empty: the demo database in the data folder
    };
    const Case cases[] = {
        {"demo", QStringLiteral("NOMINA"), nominaPassword, {}},
        {"file", QStringLiteral("SUPERV"), QStringLiteral("clave-s"), m_db.params().alias},
    };
    const QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Before the first QSettings of this process, which fixes where the file is.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    for (const Case& c : cases) {
        const QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QSettings(QStringLiteral("orvane"), QStringLiteral("orvane")).clear();
        const QString demo = data.filePath(QStringLiteral("orvane/demo.db"));
        QString offered;
        const ModalAnswerer<ConnectionDialog> clerk([&](ConnectionDialog& dialog) {
            offered = dialog.findChild<QLabel*>(QStringLiteral("lblDemo"))->text();
            if (const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS"); !dir.isEmpty())
                dialog.grab().save(dir + QStringLiteral("/connection-dialog.png"));
            auto* demoChoice = dialog.findChild<QRadioButton*>(QStringLiteral("rbDemo"));
            EXPECT_TRUE(demoChoice->isChecked()) << "the demo database is not the default";
            EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("rbServidor"))->isEnabled());
            if (QLatin1String(c.choice) == QLatin1String("file")) {
                auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("edArchivo"));
                QTest::mouseClick(path, Qt::LeftButton);
                QTest::keyClicks(path, c.alias);
            }
            auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            EXPECT_EQ(ok->text(), QStringLiteral("Aceptar"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        const ModalAnswerer<QInputDialog> login([&](QInputDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>();
            QTest::keyClicks(edit, dialog.textEchoMode() == QLineEdit::Password ? c.password : c.user);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        HostSession session(true);
        QCommandLineParser cli;
        session.addOptions(cli);
        ASSERT_TRUE(cli.parse({QStringLiteral("orvane"), QStringLiteral("--module"), QStringLiteral(DUZOZARU_PATH)}));
        QString error;
        const mode_t before = ::umask(022);
        const bool started = session.start(cli, true, &error);
        ::umask(before);
        ASSERT_TRUE(started) << c.choice << ": " << error.toStdString();
        EXPECT_NE(session.window().masterForm(), nullptr) << c.choice;
        EXPECT_TRUE(offered.contains(QStringLiteral("Las contraseñas de los usuarios de demostración se fijan en")))
            << offered.toStdString();
        EXPECT_TRUE(offered.contains(QStringLiteral("demo-users.ini"))) << offered.toStdString();
        EXPECT_EQ(loadProfile(lastProfileName()).alias, c.alias.isEmpty() ? demo : c.alias) << c.choice;
        EXPECT_EQ(QFileInfo::exists(demo), c.alias.isEmpty()) << c.choice;
        if (c.alias.isEmpty()) {
            EXPECT_EQ(QFileInfo(demo).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                      QFile::ReadOwner | QFile::WriteOwner)
                << "the demo database is readable by others";
        }
        session.window().unloadModule();
    }
}

// Profiles kept and read back from the settings file under XDG_CONFIG_HOME: each by its
// name, the last saved the default, and never an alias that carries a password.
TEST(LoginProfileTest, ProfilesComeBackAsKeptWithoutAPassword)
{
    const QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Before the first QSettings of this process, which fixes where the file is.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString file = config.filePath(QStringLiteral("orvane/orvane.conf"));
    EXPECT_EQ(lastProfileName(), QStringLiteral("default"));
    const LoginProfile office{
        QStringLiteral("sqlite"), QStringLiteral("/srv/nomina.db"), {}, QStringLiteral("NOMINA"), QStringLiteral("2")};
    const LoginProfile central{QStringLiteral("postgresql"), QStringLiteral("nomina"), QStringLiteral("db:5432"),
                               QStringLiteral("SUPERV"), QStringLiteral("1")};
    saveProfile(QStringLiteral("oficina"), office);
    saveProfile(QStringLiteral("central"), central);
    ASSERT_TRUE(QFile::exists(file)) << "not under XDG_CONFIG_HOME";
    const auto text = [](const LoginProfile& p) {
        return QStringList{p.protocol, p.alias, p.server, p.user, p.company}.join(u'|').toStdString();
    };
    EXPECT_EQ(lastProfileName(), QStringLiteral("central"));
    EXPECT_EQ(text(loadProfile(QStringLiteral("oficina"))), text(office));
    EXPECT_EQ(text(loadProfile(QStringLiteral("central"))), text(central));
    EXPECT_EQ(text(loadProfile(QStringLiteral("nueva"))), "||||");

    // An alias with a password of its own is not kept, and the one kept before goes
    // too: read back with the new protocol and server, it would lead the next start
    // elsewhere.
    LoginProfile withPassword = central;
    withPassword.alias = QStringLiteral("postgresql://clerk1:se?creto@db/nomina");
    withPassword.server = QStringLiteral("otro:5432");
    saveProfile(QStringLiteral("central"), withPassword);
    EXPECT_EQ(text(loadProfile(QStringLiteral("central"))), "postgresql||otro:5432|SUPERV|1");
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_FALSE(kept.readAll().contains("creto"));
}

// The profile says where the clerk's database is and who works on it: its owner alone
// reads it, also when an older host left it readable by all.
TEST(LoginProfileTest, TheProfileIsReadableByItsOwnerAlone)
{
    const QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString file = config.filePath(QStringLiteral("orvane/orvane.conf"));
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([&] { ::umask(before); });
    saveProfile(QStringLiteral("caja"),
                {QStringLiteral("sqlite"),
                 QStringLiteral("/srv/nomina.db"),
                 {},
                 QStringLiteral("NOMINA"),
                 QStringLiteral("1")});
    ASSERT_TRUE(QFile::exists(file)) << "not under XDG_CONFIG_HOME";
    const auto mode = [&] { return QString::number(QFileInfo(file).permissions().toInt(), 16).toStdString(); };
    const QString ownerOnly =
        QString::number((QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser).toInt(), 16);
    EXPECT_EQ(mode(), ownerOnly.toStdString());
    ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadGroup | QFile::ReadOther));
    saveProfile(QStringLiteral("caja"), loadProfile(QStringLiteral("caja")));
    EXPECT_EQ(mode(), ownerOnly.toStdString());
}

TEST(LoginProfileTest, AnAliasThatCarriesAPasswordIsKnown)
{
    struct Case {
        const char* alias;
        bool holdsPassword;
    };
    const Case cases[] = {
        {"/home/clerk/.local/share/orvane/demo.db", false},
        {"nomina", false},
        {"host=db dbname=nomina user=clerk", false},
        {"host=db password=x dbname=nomina", true},
        {"password = x", true},
        {"host=db PASSWORD=x", true},
        {"dbname=passwords user=clerk", false},
        {"postgresql://clerk@db/nomina", false},
        {"postgresql://clerk:secreto@db/nomina", true},
        {"postgres://db/nomina?user=clerk&password=secreto", true},
        {"/data/clerk:2024@home.db", false},
        // Forms a hand-written pattern misses: a "?" inside the password, escapes in
        // the key or in the user part, a quoted value, an empty password.
        {"postgresql://clerk1:se?cret1@db/nomina", true},
        {"postgresql://db/nomina?user=clerk&pass%77ord=secret2", true},
        {"postgresql://%63lerk:s%65c@db", true},
        {"host=db password='con espacio'", true},
        {"postgresql://db/nomina?password=", false},
        {"postgresql://db/nomina?application_name=password", false},
        // Not libpq's, yet holding what reads like a password.
        {"host=db 'unterminated password=x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aliasHoldsPassword(QString::fromUtf8(c.alias)), c.holdsPassword) << c.alias;
    EXPECT_FALSE(isProfileName(QString()));
    EXPECT_FALSE(isProfileName(QStringLiteral("a/b")));
    EXPECT_FALSE(isProfileName(QStringLiteral("a\\b")));
    EXPECT_TRUE(isProfileName(QStringLiteral("oficina 2")));
}

// A session without LANG (the C or POSIX locale) gets Spanish dates and month names in
// Qt's widgets too, as the window's own texts are; a locale that names a language is
// kept.
TEST(HostLocaleTest, ALocaleThatNamesNoLanguageGivesSpanish)
{
    const struct {
        const char* system;
        const char* expected; // the locale's name, and a month as Qt's calendar writes it
    } cases[] = {
        {"C", "es_CO diciembre"},
        {"POSIX", "es_CO diciembre"},
        {"es_ES", "es_ES diciembre"},
        {"en_US", "en_US December"},
    };
    for (const auto& c : cases) {
        const QLocale locale = HostSession::clerkLocale(QLocale(QLatin1String(c.system)));
        EXPECT_EQ((locale.name() + QLatin1Char(' ') + locale.standaloneMonthName(12)).toStdString(), c.expected)
            << c.system;
    }
}

// A question with three of Qt's own buttons, shown as the framework shows it and
// answered with a click on Cancel; the texts of its buttons, and a conversion error,
// in the language the catalogs installed say.
TEST(HostLanguageTest, QtsButtonsAndTheRuntimesErrorsSpeakTheClerksLanguage)
{
    struct Case {
        UiLanguage language;
        QStringList buttons;
        QString conversionError;
    };
    const Case cases[] = {
        {UiLanguage::Spanish,
         {QStringLiteral("&Sí"), QStringLiteral("&No"), QStringLiteral("Cancelar")},
         QStringLiteral("'doce' no es válido como número entero")},
        {UiLanguage::English,
         {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")},
         QStringLiteral("'doce' is not a valid integer value")},
    };
    setDialogService(nullptr); // the real message boxes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language == UiLanguage::Spanish ? "Spanish" : "English");
        const Translations translations(
            {Translations::qtCatalog(), QStringLiteral("orvane-host"), QStringLiteral("orvane-rtl")}, c.language);
        EXPECT_TRUE(translations.missing().isEmpty()) << translations.missing().join(u' ').toStdString();
        QStringList shown;
        const ModalAnswerer<QMessageBox> clerk([&](QMessageBox& box) {
            for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                shown << (box.button(button) ? box.button(button)->text() : QStringLiteral("(none)"));
            if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                box.reject();
        });
        EXPECT_EQ(
            MessageDlg(QStringLiteral("¿Guardar los cambios?"), MsgDlgType::Confirmation, mbYes | mbNo | mbCancel, 0),
            mrCancel);
        EXPECT_EQ(shown, c.buttons);
        try {
            strToInt(QStringLiteral("doce"));
            ADD_FAILURE() << "converted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), c.conversionError);
        }
    }
}

} // namespace
} // namespace orvane::test
