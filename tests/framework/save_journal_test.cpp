// SPDX-License-Identifier: Apache-2.0
// The journal of unsaved work on disk: what is written is read back exactly, in whole
// writes and the frames added after them; a crash in the middle of adding leaves what
// came before; a damaged file is set aside, never taken for work; only the clerk may
// read it, whatever the umask; and a slot another process holds is not read as left over.

#include "module/framework/dataset/save_journal.h"
#include "platform/rtl/conversions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvane;

namespace {

// Each value depends on the row number i alone, so batches that join up equal one larger batch:
// novelties(0, 5) followed by novelties(5, 5) is novelties(0, 10). The tests below rely on this to
// say what a journal must hold after frames were added.
server::Delta novelties(int from, int rows)
{
    server::Delta d;
    d.providerName = QStringLiteral("DtsPNmNoved");
    d.columns = {QStringLiteral("cod_empl"), QStringLiteral("nro_cont"), QStringLiteral("fec_pago"),
                 QStringLiteral("val_cuot"), QStringLiteral("obs_erva"), QStringLiteral("sec_apli")};
    d.keyColumns = {false, false, false, false, false, false};
    for (int i = from; i < from + rows; ++i) {
        server::RowChange c;
        // Row 0 has both typed nulls, the Double (i % 3 == 0) and the QString (i % 2 == 0); row 1
        // has neither, row 2 only the string and row 3 only the Double. Seven rows therefore cover
        // every mix.
        c.kind = server::ChangeKind::Insert;
        // Columns alike from row to row and not, nulls of a type, a time with milliseconds.
        c.newValues = {QVariant(1000.0 + i),
                       QVariant(QStringLiteral("C%1").arg(i)),
                       QVariant(makeDateTime(QDate(2026, 1, 15), QTime(10, 30, 0, 250))),
                       i % 3 ? QVariant(50.0) : QVariant(QMetaType(QMetaType::Double)),
                       i % 2 ? QVariant(QStringLiteral("CAPTURA ñandú")) : QVariant(QMetaType(QMetaType::QString)),
                       QVariant(i)};
        d.changes.push_back(c);
    }
    return d;
}

// A Modify and a Delete of the same row, the kinds novelties() never makes. Row 0 has a null in
// column 3, so the change goes from a typed null to 77.0 and only that flag is set; the Delete
// carries old values and leaves the other lists empty.
server::Delta edit()
{
    server::Delta d = novelties(0, 1);
    server::RowChange c;
    c.kind = server::ChangeKind::Modify;
    c.oldValues = d.changes[0].newValues;
    c.newValues = d.changes[0].newValues;
    c.newValues[3] = 77.0;
    c.changed = {false, false, false, true, false, false};
    d.changes = {c, server::RowChange{server::ChangeKind::Delete, c.oldValues, {}, {}}};
    return d;
}

// Permission bits alone, without the file type. A path that cannot be read gives 0, which equals
// neither mode expected below, so a missing file fails the check.
unsigned modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

class SaveJournalTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Two levels below the temporary directory, neither of them made here: the journal has to
    // create the folder itself.
    QString folder() const { return m_dir.filePath(QStringLiteral("state/orvane")); }
};

TEST_F(SaveJournalTest, WhatIsWrittenIsReadBackAsItWas)
{
    const QString novel = QStringLiteral("QryNmNoved");
    const QString other = QStringLiteral("QryNmContr");
    // The steps build on one another: each works on the file the one before left, and expected is
    // the whole content afterwards, not the step's own part. Their order matters: seven rows stand
    // after the second step, and the fourth replaces them with row 9 alone while the other dataset
    // stays.
    struct Step {
        const char* what;
        std::function<void(SaveJournal&)> write;
        JournalContents expected;
    };
    const auto concat = [](server::Delta a, const server::Delta& b) {
        a.changes.insert(a.changes.end(), b.changes.begin(), b.changes.end());
        return a;
    };
    const QString token = QString(32, QLatin1Char('7'));
    const Step steps[] = {
        {"a whole write",
         [&](SaveJournal& j) {
             j.write({{}, {{novel, novelties(0, 3)}}});
         },
         {{}, {{novel, novelties(0, 3)}}}},
        {"rows added",
         [&](SaveJournal& j) { j.append(novel, novelties(3, 4)); },
         {{}, {{novel, concat(novelties(0, 3), novelties(3, 4))}}}},
        {"another dataset's changes",
         [&](SaveJournal& j) { j.replace(other, edit()); },
         {{}, {{novel, concat(novelties(0, 3), novelties(3, 4))}, {other, edit()}}}},
        {"one dataset replaced",
         [&](SaveJournal& j) { j.replace(novel, novelties(9, 1)); },
         {{}, {{novel, novelties(9, 1)}, {other, edit()}}}},
        {"the token of a save sent",
         [&](SaveJournal& j) { j.setToken(token, true); },
         {token, {{novel, novelties(9, 1)}, {other, edit()}}}},
        {"the token settled",
         [&](SaveJournal& j) { j.setToken({}, false); },
         {{}, {{novel, novelties(9, 1)}, {other, edit()}}}},
        {"a whole write with a token",
         [&](SaveJournal& j) {
             j.write({token, {{other, edit()}}}, true);
         },
         {token, {{other, edit()}}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        {
            // The inner scope ends the writer before the reader opens. Were it still alive it
            // would hold its slot, and the reader would be given another, empty one.
            // QStringLiteral takes its length from the literal, so the NUL and the text after it
            // are part of the key.
            SaveJournal journal(folder(), QStringLiteral("db\0user"));
            s.write(journal);
        }
        SaveJournal again(folder(), QStringLiteral("db\0user"));
        const std::optional<JournalContents> read = again.leftOver();
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->token, s.expected.token);
        // Fatal, because the loop below indexes the expected list by the size of the one read.
        ASSERT_EQ(read->changes.size(), s.expected.changes.size());
        for (std::size_t i = 0; i < read->changes.size(); ++i) {
            EXPECT_EQ(read->changes[i].first, s.expected.changes[i].first);
            EXPECT_TRUE(read->changes[i].second == s.expected.changes[i].second) << i;
            for (const auto& change : read->changes[i].second.changes) {
                for (const QVariant& v : change.newValues) {
                    if (v.isNull()) {
                        EXPECT_NE(v.typeId(), QMetaType::UnknownType); // a null keeps its type
                    }
                }
            }
        }
    }
    // Written empty: no file, nothing left over.
    {
        SaveJournal journal(folder(), QStringLiteral("db\0user"));
        // The last step left a token and a dataset on disk, so this write has to remove an
        // existing file, and does so while the journal is still open.
        journal.write({});
        EXPECT_FALSE(QFile::exists(journal.path()));
    }
    EXPECT_FALSE(SaveJournal(folder(), QStringLiteral("db\0user")).leftOver().has_value());
}

TEST_F(SaveJournalTest, ACutOrDamagedFileGivesWhatCameBeforeOrIsSetAside)
{
    const QString novel = QStringLiteral("QryNmNoved");
    QString path;
    qint64 wholeSize = 0;
    {
        SaveJournal journal(folder(), QStringLiteral("x"));
        journal.write({{}, {{novel, novelties(0, 5)}}});
        path = journal.path();
        // Taken between the write and the append, so it is also the offset at which the added
        // frame starts.
        wholeSize = QFileInfo(path).size();
        journal.append(novel, novelties(5, 5));
    }
    const QByteArray whole = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The file is closed, and so flushed, when the lambda returns. A failed ASSERT here leaves
    // only the lambda, not the test.
    const auto rewrite = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        int rows; // -1: set aside, nothing read
    };
    QByteArray flipped = whole;
    // One bit, 40 bytes before the end of the first write; lateFlip does the same 40 bytes before
    // the end of the file, in the added frame. Damage in the first costs all ten rows, though the
    // frame after it is intact; damage in the second costs only its own five.
    flipped[int(wholeSize) - 40] = char(flipped[int(wholeSize) - 40] ^ 1);
    QByteArray lateFlip = whole;
    lateFlip[lateFlip.size() - 40] = char(lateFlip[lateFlip.size() - 40] ^ 1);
    const Case cases[] = {
        {"whole", whole, 10},
        {"the added frame cut short", whole.left(whole.size() - 7), 5},
        {"the added frame damaged", lateFlip, 5},
        {"the first frame damaged", flipped, -1},
        {"not a journal", QByteArray("hello"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rewrite(c.bytes);
        // Clears what an earlier case set aside; otherwise "not a journal" would find the file
        // left by "the first frame damaged" and pass without having made one.
        QFile::remove(path + QStringLiteral(".unreadable"));
        // The journal is a temporary, gone at the end of this statement, so its slot is free again
        // for the next case.
        const std::optional<JournalContents> read = SaveJournal(folder(), QStringLiteral("x")).leftOver();
        if (c.rows < 0) {
            EXPECT_FALSE(read.has_value());
            EXPECT_TRUE(QFile::exists(path + QStringLiteral(".unreadable")));
            EXPECT_FALSE(QFile::exists(path));
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->changeCount(), c.rows);
            EXPECT_TRUE(read->changes[0].second == novelties(0, c.rows));
        }
    }
}

TEST_F(SaveJournalTest, OnlyTheClerkReadsItAndAHeldSlotIsNotLeftOver)
{
    // With no umask to take bits away, the modes checked below are those the journal asks for
    // itself. The mask belongs to the whole process, hence the restoring right after the write.
    const mode_t before = ::umask(0);
    // Stays alive to the end of the test, which is what keeps its slot held when the second
    // journal opens with the same key.
    SaveJournal first(folder(), QStringLiteral("same"));
    first.write({{}, {{QStringLiteral("QryNmNoved"), novelties(0, 2)}}});
    ::umask(before);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(first.path()), 0600u);
    // A second process of the same user and database meanwhile: a slot of its own, empty.
    SaveJournal second(folder(), QStringLiteral("same"));
    EXPECT_NE(second.path(), first.path());
    EXPECT_FALSE(second.leftOver().has_value());
    // The file names say nothing of what they are for.
    for (const QString& name : QDir(folder()).entryList(QDir::Files))
        EXPECT_FALSE(name.contains(QLatin1String("same"))) << name.toStdString();
}

} // namespace
