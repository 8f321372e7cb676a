// SPDX-License-Identifier: Apache-2.0
#include "host/host_session.h"
#include "host/connection_dialog.h"
#include "module/framework/application.h"
#include "module/framework/guards.h"
#include "module/framework/master_form.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/secret_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

QString defaultModulePath()
{
    return ModuleLibrary::defaultPath();
}

QString defaultAlias()
{
    // Where scripts/demo makes the demo database: the XDG data folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orvane/demo.db");
}

QString hostText(const char* text)
{
    return QCoreApplication::translate("HostSession", text);
}

QCommandLineOption valued(const char* name, const char* description, const char* valueName,
                          const QString& fallback = {})
{
    return QCommandLineOption(QLatin1String(name), hostText(description), hostText(valueName), fallback);
}

// One line of standard input, read a byte at a time with read(2) so that no stream
// buffer keeps what follows or what was read; the buffer is wiped before it goes.
// A line longer than the buffer is cut.
QString readSecretLine()
{
    std::array<char, 1024> buffer;
    const auto wipe = qScopeGuard([&] { orvane::wipeBytes(buffer.data(), buffer.size()); });
    std::size_t size = 0;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        if (size < buffer.size())
            buffer[size++] = c;
    }
    orvane::wipeBytes(&c, 1);
    if (size > 0 && buffer[size - 1] == '\r')
        --size;
    return QString::fromUtf8(buffer.data(), qsizetype(size));
}

// The dialog's line edit shares its text with what it returns: wiping that in place
// wipes the edit's own copy before the dialog is destroyed. What the edit held while
// the clerk typed (shorter texts it has already let go of) is beyond our reach.
QString askPassword(const QString& user, const QString& refusal, bool* ok)
{
    QInputDialog dialog;
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Orvane"));
    const QString question = QStringLiteral("Contraseña de %1:").arg(user);
    dialog.setLabelText(refusal.isEmpty() ? question : refusal + QStringLiteral("\n\n") + question);
    dialog.setTextEchoMode(QLineEdit::Password);
    *ok = dialog.exec() == QDialog::Accepted;
    QString typed = dialog.textValue();
    QString password = *ok ? QString(typed.constData(), typed.size()) : QString();
    orvane::wipeText(typed);
    dialog.setTextValue(QString());
    return password;
}

// Where orvane-db, beside the host, reads the demo users from (its own rule): the
// tree's etc/orvane/, or /etc/orvane/ for an install into /usr.
QString demoUsersFile()
{
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../etc/orvane/demo-users.ini"));
    return QFileInfo::exists(beside) ? beside : QStringLiteral("/etc/orvane/demo-users.ini");
}

// Makes the demo database with orvane-db, the tool installed beside the host, so that
// the seeding stays out of the runtime. Each step is bounded.
bool createDemoDatabase(const QString& path, QString* error)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-db");
    for (const QString& command : {QStringLiteral("create"), QStringLiteral("seed-demo")}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool, {command, path});
        const bool finished = process.waitForFinished(60000);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            if (!finished)
                process.kill();
            *error = QStringLiteral("No se pudo crear la base de datos de demostración %1: %2")
                         .arg(path, QString::fromLocal8Bit(process.readAll()).trimmed());
            return false;
        }
    }
    return true;
}

} // namespace

HostSession::HostSession(bool remembers)
    : m_module(valued("module", QT_TRANSLATE_NOOP("HostSession", "The module to load."),
                      QT_TRANSLATE_NOOP("HostSession", "path"), defaultModulePath())),
      m_protocol(valued("protocol", QT_TRANSLATE_NOOP("HostSession", "sqlite, postgresql or orvane (default: sqlite)."),
                        QT_TRANSLATE_NOOP("HostSession", "name"))),
      m_alias(valued("alias",
                     QT_TRANSLATE_NOOP("HostSession",
                                       "The SQLite file, or a libpq connection string or service name "
                                       "(default: demo.db in the data folder)."),
                     QT_TRANSLATE_NOOP("HostSession", "alias"))),
      m_server(valued("server",
                      QT_TRANSLATE_NOOP("HostSession",
                                        "PostgreSQL host[:port]; with --protocol orvane, "
                                        "the application servers as HOST:PORT[,HOST:PORT...]."),
                      QT_TRANSLATE_NOOP("HostSession", "host"))),
      m_ca(valued(
          "ca",
          QT_TRANSLATE_NOOP("HostSession", "With --protocol orvane: the CA certificate that signed the server's."),
          QT_TRANSLATE_NOOP("HostSession", "file"))),
      m_user(valued("user", QT_TRANSLATE_NOOP("HostSession", "User code."), QT_TRANSLATE_NOOP("HostSession", "code"))),
      m_company(valued("company", QT_TRANSLATE_NOOP("HostSession", "Company code (default: 1)."),
                       QT_TRANSLATE_NOOP("HostSession", "code"))),
      m_filter(valued("filter", QT_TRANSLATE_NOOP("HostSession", "Filter parameters for the module."),
                      QT_TRANSLATE_NOOP("HostSession", "text"))),
      m_locale(valued("locale", QT_TRANSLATE_NOOP("HostSession", "Locale such as es_CO (default: the system's)."),
                      QT_TRANSLATE_NOOP("HostSession", "name"))),
      m_passwordStdin(QStringLiteral("password-stdin"),
                      hostText(QT_TRANSLATE_NOOP("HostSession", "Read the password as one line from standard input."))),
      m_profile(valued("profile",
                       QT_TRANSLATE_NOOP("HostSession",
                                         "The connection profile that fills what the other options leave out "
                                         "and keeps them (default: the last one used)."),
                       QT_TRANSLATE_NOOP("HostSession", "name"))),
      m_remembers(remembers)
{
}

HostSession::~HostSession()
{
    if (m_window)
        m_window->unloadModule();
    m_window.reset();
}

void HostSession::addOptions(QCommandLineParser& parser) const
{
    for (const QCommandLineOption* option : {&m_module, &m_protocol, &m_alias, &m_server, &m_ca, &m_user, &m_company,
                                             &m_filter, &m_locale, &m_passwordStdin})
        parser.addOption(*option);
    if (m_remembers)
        parser.addOption(m_profile);
}

QString HostSession::value(const QCommandLineParser& parser, const QCommandLineOption& option, const QString& kept,
                           const QString& fallback) const
{
    if (parser.isSet(option))
        return parser.value(option);
    return kept.isEmpty() ? fallback : kept;
}

bool HostSession::readLogin(const QCommandLineParser& parser, bool mayAsk, const QString& refusal, QString* user,
                            QString* password, QString* error) const
{
    if (parser.isSet(m_passwordStdin)) {
        *password = readSecretLine();
        return true;
    }
    if (!mayAsk) {
        *error = hostText(
            QT_TRANSLATE_NOOP("HostSession", "the password is read from standard input: give --password-stdin"));
        return false;
    }
    bool ok = true;
    if (user->isEmpty() || (!refusal.isEmpty() && !parser.isSet(m_user))) {
        // A user typed here may be what was wrong: it is asked again with the password.
        QString note = refusal;
        do {
            const QString label = note.isEmpty() ? QStringLiteral("Usuario:") : note + QStringLiteral("\n\nUsuario:");
            *user = QInputDialog::getText(nullptr, QStringLiteral("Orvane"), label, QLineEdit::Normal, *user, &ok)
                        .trimmed();
            // Accepted empty: asked again rather than ending the host without a word.
            note = QStringLiteral("Escriba el código de usuario.");
        } while (ok && user->isEmpty());
    }
    if (ok && !user->isEmpty())
        *password = askPassword(*user, refusal, &ok);
    return ok && !user->isEmpty();
}

bool HostSession::start(const QCommandLineParser& parser, bool mayAsk, QString* error)
{
    error->clear();
    QLocale::setDefault(parser.isSet(m_locale) ? QLocale(parser.value(m_locale)) : clerkLocale(QLocale::system()));
    if (m_remembers) {
        m_profileName = parser.isSet(m_profile) ? parser.value(m_profile) : lastProfileName();
        if (!isProfileName(m_profileName)) {
            *error =
                hostText(QT_TRANSLATE_NOOP("HostSession", "\"%1\" is no profile name: it is empty or holds / or \\"))
                    .arg(m_profileName);
            return false;
        }
        m_kept = loadProfile(m_profileName);
    }
    m_used = {value(parser, m_protocol, m_kept.protocol, QStringLiteral("sqlite")),
              value(parser, m_alias, m_kept.alias, defaultAlias()), value(parser, m_server, m_kept.server),
              value(parser, m_user, m_kept.user), value(parser, m_company, m_kept.company, QStringLiteral("1"))};
    // The application server needs no database alias: the module's alias carries the
    // CA file of its certificate instead (empty: plain TCP on loopback).
    if (m_used.protocol == QLatin1String("orvane"))
        m_used.alias = parser.value(m_ca);
    // Started from the desktop's menu by a new clerk: no alias given or kept, and no
    // demo database where the host would look. Asked rather than failing on a file
    // that is not there.
    if (m_remembers && mayAsk && !parser.isSet(m_passwordStdin) && !parser.isSet(m_alias) && m_kept.alias.isEmpty()
        && m_used.protocol != QLatin1String("orvane") && !QFileInfo::exists(m_used.alias)) {
        ConnectionDialog dialog(defaultAlias(), demoUsersFile());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        m_used.protocol = QStringLiteral("sqlite");
        m_used.server.clear();
        m_used.alias = dialog.alias();
        if (dialog.demoChosen() && !QFileInfo::exists(m_used.alias)) {
            const orvane::ScreenCursor busy(Qt::WaitCursor);
            if (!createDemoDatabase(m_used.alias, error))
                return false;
        }
    }
    if (!m_library.open(parser.value(m_module), error))
        return false;

    QString refusal;
    for (int attempt = 1;; ++attempt) {
        QString password;
        // Every copy of the password the host makes is wiped once the module has it,
        // however the load ends: the module checks it during the load and keeps none.
        const auto forget = qScopeGuard([&] { orvane::wipeText(password); });
        if (!readLogin(parser, mayAsk, refusal, &m_used.user, &password, error))
            return false;

        auto window = std::make_unique<HostWindow>(m_library);
        std::uint32_t handle = 0;
        try {
            std::u16string texts[8] = {m_used.protocol.toStdU16String(),
                                       m_used.alias.toStdU16String(),
                                       m_used.server.toStdU16String(),
                                       m_used.user.toStdU16String(),
                                       password.toStdU16String(),
                                       m_used.company.toStdU16String(),
                                       parser.value(m_filter).toStdU16String(),
                                       u"1.0;" + QDate::currentDate().toString(Qt::ISODate).toStdU16String()};
            const auto forgetText = qScopeGuard([&] { orvane::wipeText(texts[4]); });
            orvane::wipeText(password);
            handle =
                m_library.entries().loadW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                          texts[4].c_str(), texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
        } catch (const orvane::ELoginRefused& e) {
            m_library.entries().unload();
            if (parser.isSet(m_passwordStdin) || attempt == kLoginTries) {
                *error = e.message();
                return false;
            }
            refusal = e.message();
            continue;
        } catch (const std::exception& e) {
            *error = orvane::messageOf(e);
            m_library.entries().unload();
            return false;
        }
        if (!window->embed(handle)) {
            *error = QStringLiteral("El módulo no devolvió una ventana");
            m_library.entries().unload();
            return false;
        }
        m_window = std::move(window);
        break;
    }
    if (m_remembers)
        saveProfile(m_profileName, m_used);
    return true;
}

QLocale HostSession::clerkLocale(const QLocale& system)
{
    // A locale that names no language (C, POSIX: a session started without LANG) would
    // give Qt's calendar and dialogs English month and day names beside the Spanish
    // window; the clerks' own formats stand in.
    return system.language() == QLocale::C ? QLocale(QLocale::Spanish, QLocale::Colombia) : system;
}

void HostSession::rememberCompany()
{
    // The Tag outlives the module's window, which closing the host unloads first.
    if (!m_remembers || !m_window || orvane::Application().Tag() == 0)
        return;
    m_used.company = QString::number(orvane::Application().Tag());
    saveProfile(m_profileName, m_used);
}

void reportHostError(const QString& text, bool gui)
{
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    if (gui)
        QMessageBox::critical(nullptr, orvane::Application().title(), text);
}
