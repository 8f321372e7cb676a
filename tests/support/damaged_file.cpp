// SPDX-License-Identifier: Apache-2.0
#include "tests/support/damaged_file.h"

#include <QFile>

namespace orvane::test {

namespace {

// Finds the page numbers of a SQLite file through queries on dbstat, and damages the file through
// plain writes. The two page queries need an open backend, while the two functions that do the
// damage take only a path and a page size, so the numbers are gathered first and used once the
// connection is closed.
QList<qint64> column(const server::DataPacket& rows)
{
    QList<qint64> out;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toLongLong();
    return out;
}

} // namespace

QList<qint64> pagesOf(server::Backend& backend, const QString& table)
{
    return column(
        backend.query(QStringLiteral("select pageno from dbstat where name = :ptable or name in "
                                     "(select name from sqlite_master where type = 'index' and tbl_name = :ptable) "
                                     "order by 1"),
                      {table, table}));
}

QList<qint64> pagesAfterTheFirst(server::Backend& backend)
{
    return column(backend.query(QStringLiteral("select pageno from dbstat where pageno > 1 order by 1"), {}));
}

bool overwritePages(const QString& path, const QList<qint64>& pages, qint64 pageSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // 0xA5 is no page type: the first read of the page reports the file as malformed.
    const QByteArray garbage(pageSize, char(0xA5));
    // Page n starts at (n - 1) times the page size, so page 3 of 4096 bytes starts at 8192. Page 1
    // is refused; pages listed before a refused one are already overwritten.
    for (qint64 page : pages)
        if (page < 2 || !file.seek((page - 1) * pageSize) || file.write(garbage) != pageSize)
            return false;
    return true;
}

bool truncateToHalf(const QString& path, qint64 pageSize)
{
    QFile file(path);
    // Whole pages only: seven become three. A file of fewer than two pages is left as it is.
    const qint64 pages = file.size() / pageSize;
    return pages >= 2 && file.resize(pages / 2 * pageSize);
}

} // namespace orvane::test
