// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Two texts of Qt's own that its Spanish catalog lacks: this library's catalog gives
// them, so every program that loads it with Qt's has its whole --help in Spanish.
[[maybe_unused]] const char* const kQtTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
};

} // namespace

namespace orvane {

UiLanguage uiLanguageOf(const QStringList& uiLanguages)
{
    if (!uiLanguages.isEmpty() && QLocale(uiLanguages.first()).language() == QLocale::English)
        return UiLanguage::English;
    return UiLanguage::Spanish;
}

UiLanguage systemUiLanguage()
{
    return uiLanguageOf(QLocale::system().uiLanguages());
}

Translations::Translations(const QStringList& catalogs, UiLanguage language)
{
    if (language == UiLanguage::English)
        return;
    for (const QString& catalog : catalogs) {
        auto translator = std::make_unique<QTranslator>();
        const bool loaded = catalog == qtCatalog()
            ? translator->load(catalog + QStringLiteral("_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            : translator->load(QStringLiteral(":/i18n/%1_es.qm").arg(catalog));
        if (!loaded) {
            m_missing << catalog;
            continue;
        }
        m_translators.push_back(std::move(translator));
    }
    install();
}

Translations::~Translations()
{
    if (!QCoreApplication::instance())
        return; // gone with the application object
    for (auto t = m_translators.rbegin(); t != m_translators.rend(); ++t)
        QCoreApplication::removeTranslator(t->get());
}

void Translations::install()
{
    if (!QCoreApplication::instance())
        return;
    for (const auto& translator : m_translators)
        QCoreApplication::installTranslator(translator.get());
}

} // namespace orvane
