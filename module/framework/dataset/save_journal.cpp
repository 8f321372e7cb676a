#include "module/framework/dataset/save_journal.h"

#include "platform/rtl/exception.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr quint32 kMagic = 0x4f524a4e; // "ORJN"
constexpr quint16 kFormat = 1;
constexpr int kSlots = 16;

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

template <typename T>
void writeVector(QDataStream& out, const std::vector<T>& values)
{
    out << quint32(values.size());
    for (const T& v : values)
        out << v;
}

template <typename T>
bool readVector(QDataStream& in, std::vector<T>* values)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || n > (1u << 28))
        return false;
    values->clear();
    values->reserve(n);
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        T v{};
        in >> v;
        values->push_back(std::move(v));
    }
    return in.status() == QDataStream::Ok;
}

void writeBools(QDataStream& out, const std::vector<bool>& values)
{
    out << quint32(values.size());
    for (bool v : values)
        out << v;
}

bool readBools(QDataStream& in, std::vector<bool>* values)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || n > (1u << 20))
        return false;
    values->assign(n, false);
    for (quint32 i = 0; i < n; ++i) {
        bool v = false;
        in >> v;
        (*values)[i] = v;
    }
    return in.status() == QDataStream::Ok;
}

QByteArray serialise(const JournalContents& contents)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kFormat << contents.token << quint32(contents.changes.size());
    for (const auto& [name, delta] : contents.changes) {
        out << name << delta.providerName << delta.columns;
        writeBools(out, delta.keyColumns);
        out << quint32(delta.changes.size());
        for (const server::RowChange& change : delta.changes) {
            out << qint8(change.kind);
            writeVector(out, change.oldValues);
            writeVector(out, change.newValues);
            writeBools(out, change.changed);
        }
    }
    // A digest of what precedes it: a file that a disk or a hand damaged is not read as work.
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return bytes;
}

std::optional<JournalContents> deserialise(const QByteArray& file)
{
    constexpr qsizetype kDigest = 32;
    if (file.size() < kDigest)
        return std::nullopt;
    const QByteArray bytes = file.left(file.size() - kDigest);
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != file.right(kDigest))
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 format = 0;
    quint32 count = 0;
    JournalContents contents;
    in >> magic >> format >> contents.token >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat || count > 1024)
        return std::nullopt;
    for (quint32 d = 0; d < count; ++d) {
        QString name;
        server::Delta delta;
        quint32 changes = 0;
        in >> name >> delta.providerName >> delta.columns;
        if (!readBools(in, &delta.keyColumns))
            return std::nullopt;
        in >> changes;
        if (in.status() != QDataStream::Ok || changes > (1u << 28))
            return std::nullopt;
        delta.changes.reserve(changes);
        for (quint32 c = 0; c < changes; ++c) {
            qint8 kind = 0;
            server::RowChange change;
            in >> kind;
            if (kind < qint8(server::ChangeKind::Insert) || kind > qint8(server::ChangeKind::Delete))
                return std::nullopt;
            change.kind = server::ChangeKind(kind);
            if (!readVector(in, &change.oldValues) || !readVector(in, &change.newValues) || !readBools(in, &change.changed))
                return std::nullopt;
            delta.changes.push_back(std::move(change));
        }
        contents.changes.emplace_back(std::move(name), std::move(delta));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return contents;
}

// Writes all of |bytes| to |fd|.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int JournalContents::changeCount() const
{
    int n = 0;
    for (const auto& entry : changes)
        n += int(entry.second.changes.size());
    return n;
}

QString SaveJournal::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The specification asks for an absolute path and says to ignore any other.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/orvane");
}

SaveJournal::SaveJournal(const QString& folder, const QString& identity)
{
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("No se pudo crear la carpeta del diario de cambios %1").arg(folder));
    // Whoever made the folder, and whatever the umask: only the clerk reads it.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw Exception(systemError(QStringLiteral("No se pudieron fijar los permisos de"), folder));
    const QString name = QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    for (int slot = 0; slot < kSlots; ++slot) {
        const QString base = QStringLiteral("%1/%2%3").arg(folder, name, slot == 0 ? QString() : QStringLiteral("-%1").arg(slot));
        const QString lockPath = base + QStringLiteral(".lock");
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Exception(systemError(QStringLiteral("No se pudo abrir"), lockPath));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::fchmod(fd, 0600);
            m_lock = fd;
            m_path = base + QStringLiteral(".journal");
            return;
        }
        ::close(fd);
    }
    throw Exception(QStringLiteral("Todos los diarios de cambios de %1 están en uso").arg(folder));
}

SaveJournal::~SaveJournal()
{
    if (m_lock >= 0)
        ::close(m_lock); // releases the lock
}

std::optional<JournalContents> SaveJournal::leftOver() const
{
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<JournalContents> contents = deserialise(bytes);
    if (!contents) {
        QFile::remove(m_path + QStringLiteral(".unreadable"));
        QFile::rename(m_path, m_path + QStringLiteral(".unreadable"));
        return std::nullopt;
    }
    if (contents->empty())
        return std::nullopt;
    return contents;
}

void SaveJournal::write(const JournalContents& contents)
{
    const QByteArray path = QFile::encodeName(m_path);
    if (contents.empty()) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw Exception(systemError(QStringLiteral("No se pudo borrar"), m_path));
        return;
    }
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception(systemError(QStringLiteral("No se pudo escribir"), m_path));
    // A file left from before by another umask keeps no wider rights.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, serialise(contents)) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        errno = written ? errno : error;
        throw Exception(systemError(QStringLiteral("No se pudo escribir"), m_path));
    }
    syncFolder(QFileInfo(m_path).absolutePath());
}

} // namespace orvane
