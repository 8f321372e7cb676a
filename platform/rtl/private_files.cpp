// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/private_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace orvane {

// Keeps files and folders to their owner through POSIX mode bits: the umask covers what the
// process creates later, while the other functions work on one path with mkdir, chmod and stat.
// Failures come back as return values, not exceptions.
void keepCreatedFilesPrivate()
{
    ::umask(077);
}

bool makePrivateFolders(const QString& path, QString* error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Top-down, so that each folder this call makes gets 0700 whatever the umask;
    // folders that were there already are left as their owner set them.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            ::chmod(native.constData(), 0700);
            continue;
        }
        struct stat st { };
        if (errno == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        // A plain file standing in the way makes mkdir fail with EEXIST, which would read as
        // success here, so it is reported as ENOTDIR.
        if (error)
            *error = QStringLiteral("%1: %2").arg(
                current, QString::fromLocal8Bit(std::strerror(errno == EEXIST ? ENOTDIR : errno)));
        return false;
    }
    return true;
}

bool makeFilePrivate(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

QString widerModeThanPrivate(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // The mask drops the file type bits. Mode 0640 leaves 040 under 077, so the result is "0640";
    // 0600 leaves nothing and gives an empty text.
    const unsigned mode = st.st_mode & 07777;
    if ((mode & 077) == 0)
        return {};
    return QStringLiteral("0%1").arg(mode, 3, 8, QLatin1Char('0'));
}

} // namespace orvane
