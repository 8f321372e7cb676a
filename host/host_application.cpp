#include "host/host_application.h"

#include <QCommandLineParser>

namespace {

// Two texts of Qt's own that its Spanish catalog lacks; the host's gives them.
[[maybe_unused]] const char* const kQtTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
};

QStringList catalogs(const QString& own)
{
    QStringList names{orvane::Translations::qtCatalog(), QStringLiteral("orvane-host")};
    if (!own.isEmpty())
        names << own;
    return names;
}

} // namespace

HostApplication::HostApplication(int& argc, char** argv, const QString& name, const QString& catalog)
    : m_argc(argc)
    , m_argv(argv)
    , m_core(std::in_place, argc, argv)
    , m_translations(catalogs(catalog), orvane::systemUiLanguage())
{
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
}

HostApplication::~HostApplication() = default;

void HostApplication::process(QCommandLineParser& cli)
{
    cli.process(*m_core);
    m_core.reset();
    m_gui.emplace(m_argc, m_argv);
    m_translations.install();
}
