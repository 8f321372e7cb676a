#include "host/host_session.h"
#include "module/framework/application.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/secret_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLocale>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>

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

QCommandLineOption valued(const char* name, const char* description, const char* valueName, const QString& fallback = {})
{
    return QCommandLineOption(QLatin1String(name), QString::fromUtf8(description), QLatin1String(valueName), fallback);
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
QString askPassword(const QString& user, bool* ok)
{
    QInputDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Orvane"));
    dialog.setLabelText(QStringLiteral("Contraseña de %1:").arg(user));
    dialog.setTextEchoMode(QLineEdit::Password);
    *ok = dialog.exec() == QDialog::Accepted;
    QString typed = dialog.textValue();
    QString password = *ok ? QString(typed.constData(), typed.size()) : QString();
    orvane::wipeText(typed);
    dialog.setTextValue(QString());
    return password;
}

} // namespace

HostSession::HostSession()
    : m_module(valued("module", "The module to load.", "path", defaultModulePath()))
    , m_protocol(valued("protocol", "sqlite or postgresql.", "name", QStringLiteral("sqlite")))
    , m_alias(valued("alias", "The SQLite file, or a libpq connection string or service name.", "alias"))
    , m_server(valued("server", "PostgreSQL host[:port].", "host"))
    , m_user(valued("user", "User code.", "code"))
    , m_company(valued("company", "Company code.", "code", QStringLiteral("1")))
    , m_filter(valued("filter", "Filter parameters for the module.", "text"))
    , m_locale(valued("locale", "Locale such as es_CO (default: the system's).", "name"))
    , m_passwordStdin(QStringLiteral("password-stdin"), QStringLiteral("Read the password as one line from standard input."))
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
    for (const QCommandLineOption* option :
         {&m_module, &m_protocol, &m_alias, &m_server, &m_user, &m_company, &m_filter, &m_locale, &m_passwordStdin})
        parser.addOption(*option);
}

bool HostSession::readLogin(const QCommandLineParser& parser, bool mayAsk, QString* user, QString* password,
                            QString* error) const
{
    *user = parser.value(m_user);
    if (parser.isSet(m_passwordStdin)) {
        *password = readSecretLine();
        return true;
    }
    if (!mayAsk) {
        *error = QStringLiteral("the password is read from standard input: give --password-stdin");
        return false;
    }
    bool ok = false;
    if (user->isEmpty())
        *user = QInputDialog::getText(nullptr, QStringLiteral("Orvane"), QStringLiteral("Usuario:"), QLineEdit::Normal, {}, &ok);
    if (!user->isEmpty())
        *password = askPassword(*user, &ok);
    return ok;
}

bool HostSession::start(const QCommandLineParser& parser, bool mayAsk, QString* error)
{
    error->clear();
    QLocale::setDefault(parser.isSet(m_locale) ? QLocale(parser.value(m_locale)) : QLocale::system());
    if (!m_library.open(parser.value(m_module), error))
        return false;

    QString user;
    QString password;
    // Every copy of the password the host makes is wiped once the module has it,
    // however the load ends: the module checks it during the load and keeps none.
    const auto forget = qScopeGuard([&] { orvane::wipeText(password); });
    if (!readLogin(parser, mayAsk, &user, &password, error))
        return false;

    auto window = std::make_unique<HostWindow>(m_library);
    std::uint32_t handle = 0;
    try {
        std::u16string texts[8] = {parser.value(m_protocol).toStdU16String(), parser.value(m_alias).toStdU16String(),
                                   parser.value(m_server).toStdU16String(),   user.toStdU16String(),
                                   password.toStdU16String(),                 parser.value(m_company).toStdU16String(),
                                   parser.value(m_filter).toStdU16String(),
                                   u"1.0;" + QDate::currentDate().toString(Qt::ISODate).toStdU16String()};
        const auto forgetText = qScopeGuard([&] { orvane::wipeText(texts[4]); });
        orvane::wipeText(password);
        handle = m_library.entries().loadW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                           texts[4].c_str(), texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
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
    return true;
}

void reportHostError(const QString& text, bool gui)
{
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(), text.toLocal8Bit().constData());
    if (gui)
        QMessageBox::critical(nullptr, orvane::Application().title(), text);
}
