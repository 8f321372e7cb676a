// SPDX-License-Identifier: Apache-2.0
// The catalogs as the build compiles them: every text translated with the same
// placeholders, each catalog loadable by its name, and the language chosen from the
// messages locale.

#include "module/framework/application.h"
#include "platform/rtl/translations.h"
#include "server/login.h"
#include "server/remote/remote_transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <set>

using namespace orvane;

namespace {

// Checks the translation catalogs twice over: as XML sources, read element by element for entries
// that are not properly translated, and as loaded catalogs, by asking Qt for known texts. The XML
// check is itself tested first on small made-up catalogs, then run on the files the build names.
// The remaining tests cover the choice of language and the lifetime of loaded translations.
std::set<QString> placeholders(const QString& text)
{
    // Takes all the digits, so %10 is not read as %1. The results go into a set: a translation may
    // reorder or repeat placeholders, but not lose or add one.
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    std::set<QString> found;
    for (const auto& match : marker.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// What is wrong with the catalog |xml|, one line a message: a translation that is
// missing, empty, unfinished or left from a text that is gone, or whose %1 %2 ... are
// not those of its source.
QStringList problemsOf(const QString& xml)
{
    QStringList problems;
    QXmlStreamReader reader(xml);
    QString context;
    QString source;
    // The context name stays in force for all the messages after it, and each source for the
    // translation that follows it. An XML error also makes atEnd() true, so malformed input ends
    // the loop and is reported below.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"name") {
            context = reader.readElementText();
        } else if (reader.name() == u"source") {
            source = reader.readElementText();
        } else if (reader.name() == u"translation") {
            const QString type = reader.attributes().value(QLatin1String("type")).toString();
            // readElementText() raises an error on a child element, so a translation split into
            // plural forms ends up reported as "not a catalog".
            const QString text = reader.readElementText();
            const QString where = context + QStringLiteral(": ") + source;
            // The type is tested first, so an unfinished entry is reported once as unfinished,
            // whether or not it has text. A finished translation carries no type.
            if (!type.isEmpty())
                problems << where + QStringLiteral(" (") + type + QLatin1Char(')');
            else if (text.trimmed().isEmpty())
                problems << where + QStringLiteral(" (empty)");
            else if (placeholders(text) != placeholders(source))
                problems << where + QStringLiteral(" (placeholders differ: ") + text + QLatin1Char(')');
        }
    }
    if (reader.hasError())
        problems << QStringLiteral("not a catalog: ") + reader.errorString();
    return problems;
}

QString catalog(const char* messages)
{
    // arg() does not scan the text it inserts, so a %1 inside |messages| survives: "Field '%1' not
    // found" arrives in the catalog unchanged.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"es\">"
                          "<context><name>C</name>%1</context></TS>")
        .arg(QString::fromUtf8(messages));
}

QStringList catalogFiles()
{
    // The build passes the paths as one string, separated by '|'; empty parts are skipped, so an
    // empty definition gives an empty list.
    return QStringLiteral(ORVANE_CATALOG_FILES).split(u'|', Qt::SkipEmptyParts);
}

TEST(TranslationsTest, TheCheckFindsEveryKindOfMissingTranslation)
{
    struct Case {
        const char* messages;
        QStringList problems;
    };
    // An empty problem list marks a catalog that must pass. The last case puts a good message
    // before a bad one, to show that only the bad one is reported.
    const Case cases[] = {
        {"<message><source>Field '%1' not found</source><translation>No se encontró el campo '%1'</translation></message>",
         {}},
        {"<message><source>Record not found</source><translation type=\"unfinished\"></translation></message>",
         {QStringLiteral("C: Record not found (unfinished)")}},
        {"<message><source>Record not found</source><translation type=\"unfinished\">No se encontró</translation></message>",
         {QStringLiteral("C: Record not found (unfinished)")}},
        {"<message><source>Gone</source><translation type=\"vanished\">Ido</translation></message>",
         {QStringLiteral("C: Gone (vanished)")}},
        {"<message><source>Record not found</source><translation> </translation></message>",
         {QStringLiteral("C: Record not found (empty)")}},
        {"<message><source>Cannot open %1: %2</source><translation>No se puede abrir %1</translation></message>",
         {QStringLiteral("C: Cannot open %1: %2 (placeholders differ: No se puede abrir %1)")}},
        {"<message><source>a</source><translation>b</translation></message>"
         "<message><source>c</source><translation type=\"unfinished\"></translation></message>",
         {QStringLiteral("C: c (unfinished)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages);
        // Joined into one string, the lists are compared whole, so an extra problem fails as
        // surely as a missing one, and a failure prints readable text.
        EXPECT_EQ(problemsOf(catalog(c.messages)).join(u'\n').toStdString(), c.problems.join(u'\n').toStdString());
    }
}

TEST(TranslationsTest, EveryTextOfEveryCatalogIsTranslated)
{
    // With no files the loop below would check nothing and the test would pass.
    ASSERT_FALSE(catalogFiles().isEmpty());
    for (const QString& path : catalogFiles()) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        const QString xml = QString::fromUtf8(file.readAll());
        // A catalog without messages has no problems to report either, so it needs this check of
        // its own.
        EXPECT_TRUE(xml.contains(QLatin1String("<message>"))) << "an empty catalog";
        EXPECT_EQ(problemsOf(xml).join(u'\n').toStdString(), "");
    }
}

TEST(TranslationsTest, TheLanguageFollowsTheMessagesLocaleAndIsSpanishUnlessEnglish)
{
    struct Case {
        QStringList uiLanguages;
        UiLanguage language;
    };
    // Only the first language counts: fr-FR followed by en-US gives Spanish, although English is
    // on the list. An empty list and the C locale give Spanish too.
    const Case cases[] = {
        {{QStringLiteral("en-US"), QStringLiteral("en")}, UiLanguage::English},
        {{QStringLiteral("en-GB")}, UiLanguage::English},
        {{QStringLiteral("es-CO"), QStringLiteral("es")}, UiLanguage::Spanish},
        {{QStringLiteral("C")}, UiLanguage::Spanish},
        {{}, UiLanguage::Spanish},
        {{QStringLiteral("fr-FR"), QStringLiteral("en-US")}, UiLanguage::Spanish},
        {{QStringLiteral("es-MX"), QStringLiteral("en-US")}, UiLanguage::Spanish},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiLanguageOf(c.uiLanguages), c.language) << c.uiLanguages.join(u':').toStdString();
}

// Each library's catalog by its name, and Qt's own: found, installed while the object
// lives, and gone with it. (A program's catalog is in the program; orvane-capture's is
// seen in its --help by tests/e2e/host_command_line.sh, orvane-db's by its own test.)
TEST(TranslationsTest, EveryCatalogLoadsByItsNameWhileItsObjectLives)
{
    // QCoreApplication keeps a reference to argc and uses argv, so these are declared before it
    // and outlive it. The name is an array because argv needs writable characters.
    int argc = 1;
    char name[] = "translations_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Used, so that the linker keeps the libraries whose resources hold the catalogs.
    EXPECT_FALSE(server::loginMessage(server::LoginOutcome::Refused).isEmpty());
    EXPECT_EQ(Application().Tag(), 0);
    EXPECT_TRUE(server::remote::isLoopbackHost(QStringLiteral("127.0.0.1")));
    const QStringList names{Translations::qtCatalog(),          QStringLiteral("orvane-rtl"),
                            QStringLiteral("orvane-appserver"), QStringLiteral("orvane-remote"),
                            QStringLiteral("orvane-framework"), QStringLiteral("orvane-host")};
    // These are accepted as known but not loaded below.
    const QStringList programs{QStringLiteral("orvane-capture"), QStringLiteral("orvane-db")};
    for (const QString& path : catalogFiles()) {
        // Takes the file name and cuts the six characters of "_es.ts": a path ending in
        // /orvane-rtl_es.ts gives orvane-rtl. The sizeof counts the terminating zero, hence the
        // -1.
        const QString catalogName = path.section(u'/', -1).chopped(int(sizeof("_es.ts") - 1));
        EXPECT_TRUE(names.contains(catalogName) || programs.contains(catalogName))
            << catalogName.toStdString() << ": a new catalog; add it here";
    }
    for (const QString& catalogName : names) {
        const Translations loaded({catalogName}, UiLanguage::Spanish);
        EXPECT_TRUE(loaded.missing().isEmpty()) << catalogName.toStdString();
    }
    const char* text = "'%1' is not a valid %2";
    {
        const Translations spanish({QStringLiteral("orvane-rtl"), Translations::qtCatalog()}, UiLanguage::Spanish);
        EXPECT_EQ(QCoreApplication::translate("Conversions", text), QStringLiteral("'%1' no es válido como %2"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        // Asking for English must not count the catalog as missing.
        const Translations english({QStringLiteral("orvane-rtl")}, UiLanguage::English);
        EXPECT_TRUE(english.missing().isEmpty());
    }
    // Both objects are gone here, so translate() falls back to the source text. A translator left
    // installed would still answer in Spanish.
    EXPECT_EQ(QCoreApplication::translate("Conversions", text), QLatin1String(text));
    // Shows that missing() does name a catalog that cannot be found; otherwise the empty results
    // expected above would prove nothing.
    EXPECT_EQ(Translations({QStringLiteral("no-such-catalog")}, UiLanguage::Spanish).missing().join(u' ').toStdString(),
              "no-such-catalog");
}

} // namespace
