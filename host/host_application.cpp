// SPDX-License-Identifier: Apache-2.0
#include "host/host_application.h"

#include "platform/rtl/identity.h"
#include "platform/rtl/private_files.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>

namespace {

QStringList catalogs(const QString& own)
{
    // The runtime's catalog completes Qt's (see translations.cpp).
    QStringList names{orvane::Translations::qtCatalog(), QStringLiteral("orvane-rtl"), QStringLiteral("orvane-host")};
    if (!own.isEmpty())
        names << own;
    return names;
}

// Qt's own options, which the widget application takes out of the command line as
// it starts (qguiapplication.cpp and qapplication.cpp read them).
bool onlyQtsOwn(const QStringList& names)
{
    static const QStringList own{QStringLiteral("platform"),
                                 QStringLiteral("platformpluginpath"),
                                 QStringLiteral("platformtheme"),
                                 QStringLiteral("plugin"),
                                 QStringLiteral("qwindowgeometry"),
                                 QStringLiteral("geometry"),
                                 QStringLiteral("qwindowicon"),
                                 QStringLiteral("icon"),
                                 QStringLiteral("qwindowtitle"),
                                 QStringLiteral("title"),
                                 QStringLiteral("reverse"),
                                 QStringLiteral("session"),
                                 QStringLiteral("display"),
                                 QStringLiteral("name"),
                                 QStringLiteral("style"),
                                 QStringLiteral("stylesheet"),
                                 QStringLiteral("widgetcount"),
                                 QStringLiteral("qmljsdebugger"),
                                 QStringLiteral("nograb"),
                                 QStringLiteral("dograb"),
                                 QStringLiteral("visual"),
                                 QStringLiteral("ncols"),
                                 QStringLiteral("cmap"),
                                 QStringLiteral("sync")};
    return !names.isEmpty()
        && std::all_of(names.begin(), names.end(), [](const QString& n) { return own.contains(n); });
}

// Without a display Qt's default platform (xcb) cannot start and aborts the program with
// a core dump; an administrator on a text console gets a sentence and exit status 1
// instead. A platform named in the environment or on the command line is Qt's to judge.
bool noDisplay()
{
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Bad usage (an unknown option, a missing value, a word where none is taken) ends
// with status 2, as in every program of the suite; --help and --version as Qt does.
void parseOrExit(QCommandLineParser& cli, const QStringList& arguments)
{
    QString error;
    if (!cli.parse(arguments))
        error = cli.errorText();
    else if (!cli.positionalArguments().isEmpty())
        error = QCoreApplication::translate("HostApplication", "Unexpected argument: %1")
                    .arg(cli.positionalArguments().first());
    if (error.isEmpty()) {
        cli.process(arguments); // --help, --help-all, --version; nothing else is left to fail
        return;
    }
    QTextStream(stderr)
        << QCoreApplication::applicationName() << ": " << error << "\n"
        << QCoreApplication::translate("HostApplication", "Try %1 --help.").arg(QCoreApplication::applicationName())
        << "\n";
    std::exit(2);
}

} // namespace

HostApplication::HostApplication(int& argc, char** argv, const QString& name, const QString& catalog)
    : m_argc(argc),
      m_argv(argv),
      m_core(std::in_place, argc, argv),
      m_translations(catalogs(catalog), orvane::systemUiLanguage())
{
    // Before anything is written: the profile, the SQLite database and its log.
    orvane::keepCreatedFilesPrivate();
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
}

HostApplication::~HostApplication() = default;

QIcon HostApplication::installedIcon()
{
    // The theme's copy once installed; the same file, built in, otherwise.
    return QIcon::fromTheme(QStringLiteral("orvane"), QIcon(QStringLiteral(":/orvane/orvane.svg")));
}

void HostApplication::process(QCommandLineParser& cli)
{
    // Qt's own options (-platform offscreen) are the widget application's: a command
    // line that holds them is read once that has taken them out, and needs what they ask.
    cli.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const bool withQtsOwn = !cli.parse(m_core->arguments()) && onlyQtsOwn(cli.unknownOptionNames());
    if (!withQtsOwn)
        parseOrExit(cli, m_core->arguments());
    if (!withQtsOwn && noDisplay()) {
        QTextStream(stderr)
            << QCoreApplication::applicationName() << ": "
            << QCoreApplication::translate(
                   "HostApplication",
                   "There is no display to open the window on (DISPLAY is not set); start it in a graphical session")
            << "\n";
        std::exit(1);
    }
    m_core.reset();
    m_gui.emplace(m_argc, m_argv);
    // The menu entry's name and icon, so that the desktop groups the window with it.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));
    QGuiApplication::setWindowIcon(installedIcon());
    m_translations.install();
    if (withQtsOwn)
        parseOrExit(cli, m_gui->arguments());
}
