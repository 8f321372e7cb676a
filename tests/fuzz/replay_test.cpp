// SPDX-License-Identifier: Apache-2.0
// Every input kept in fuzz/corpus, run through its target again: the ones that once
// broke something stay fixed.

#include "fuzz/targets.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

using Target = void (*)(const std::uint8_t*, std::size_t);

// The name is the corpus subfolder, and each file in it goes to the target whole, as raw bytes.
void replay(const char* name, Target target)
{
    const QDir dir(QStringLiteral(ORVANE_FUZZ_CORPUS "/") + QLatin1String(name));
    const QStringList files = dir.entryList(QDir::Files);
    // A missing folder lists as empty too; without this check the loop would run nothing and the
    // test would pass.
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString& file : files) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Names the input file in a failure reported while the target runs.
        SCOPED_TRACE(file.toStdString());
        target(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
    // The default locale is shared by the whole process, so it goes back to C before the next
    // test.
    QLocale::setDefault(QLocale::c());
}

TEST(FuzzCorpus, FilterParameters)
{
    replay("separarParametros", orvane::fuzz::separarParametros);
}
TEST(FuzzCorpus, HostConditions)
{
    replay("condition", orvane::fuzz::condition);
}
TEST(FuzzCorpus, LocaleConversions)
{
    replay("conversions", orvane::fuzz::conversions);
}
TEST(FuzzCorpus, QueryPlaceholders)
{
    replay("placeholders", orvane::fuzz::placeholders);
}
TEST(FuzzCorpus, ExportArguments)
{
    replay("arguments", orvane::fuzz::arguments);
}

} // namespace
