// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/save_journal.h"

#include "platform/rtl/exception.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>
#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace orvane {

namespace {

constexpr quint32 kMagic = 0x4f524a4e; // "ORJN"
constexpr quint16 kFormat = 1;
// Bytes of the whole file's digest that follows the contents.
constexpr qsizetype kDigest = 32;
constexpr int kSlots = 16;

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The journal's own binary form, little-endian as the machines it runs on: values are
// copied as they are held, with none of a general stream's cost per value, which over
// the hundreds of thousands of values of a large capture is most of the time.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the journal is written as the machine holds values");

class Out {
public:
    explicit Out(QByteArray* bytes)
        : m_bytes(bytes)
    {
    }
    template<typename T>
    requires std::is_arithmetic_v<T> Out& operator<<(T value)
    {
        m_bytes->append(reinterpret_cast<const char*>(&value), qsizetype(sizeof value));
        return *this;
    }
    Out& operator<<(const QString& text)
    {
        *this << quint32(text.size());
        m_bytes->append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
        return *this;
    }
    Out& operator<<(const QStringList& texts)
    {
        *this << quint32(texts.size());
        for (const QString& text : texts)
            *this << text;
        return *this;
    }
    // A value of a type the journal has no form of its own for, as Qt streams it.
    Out& operator<<(const QVariant& value)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        stream << value;
        *this << quint32(bytes.size());
        m_bytes->append(bytes);
        return *this;
    }

    QDateTime lastMoment;
    qint64 lastDay = 0;
    qint32 lastMsecs = 0;

private:
    QByteArray* m_bytes;
};

class In {
public:
    explicit In(const QByteArray& bytes)
        : m_at(bytes.constData()),
          m_end(bytes.constData() + bytes.size())
    {
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }
    // The next byte, not taken; 0xFF at the end.
    quint8 peekTag() const { return m_ok && m_at < m_end ? quint8(*m_at) : 0xFF; }
    template<typename T>
    requires std::is_arithmetic_v<T> In& operator>>(T& value)
    {
        value = T{};
        if (take(sizeof value))
            std::memcpy(&value, m_at - sizeof value, sizeof value);
        return *this;
    }
    In& operator>>(QString& text)
    {
        quint32 size = 0;
        *this >> size;
        const std::size_t bytes = std::size_t(size) * sizeof(QChar);
        if (!m_ok || !take(bytes)) {
            text.clear();
            return *this;
        }
        text = QString(qsizetype(size), Qt::Uninitialized);
        std::memcpy(text.data(), m_at - bytes, bytes);
        return *this;
    }
    In& operator>>(QStringList& texts)
    {
        quint32 size = 0;
        *this >> size;
        texts.clear();
        for (quint32 i = 0; i < size && m_ok; ++i) {
            QString text;
            *this >> text;
            texts << text;
        }
        return *this;
    }
    In& operator>>(QVariant& value)
    {
        quint32 size = 0;
        *this >> size;
        if (!m_ok || !take(size))
            return *this;
        QDataStream stream(QByteArray(m_at - size, qsizetype(size)));
        stream.setVersion(QDataStream::Qt_6_0);
        stream >> value;
        m_ok = stream.status() == QDataStream::Ok;
        return *this;
    }

private:
    bool take(std::size_t bytes)
    {
        if (!m_ok || std::size_t(m_end - m_at) < bytes) {
            m_ok = false;
            return false;
        }
        m_at += bytes;
        return true;
    }

    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

// A row's values by the few types a dataset holds, each behind a tag: cheaper to write
// and read than QVariant's own streaming, which goes through the type registry.
// Same: the value the row written before holds in that column, as most of a
// capture's columns are (company, concept, dates, user): a byte instead of the value.
enum class Tag : quint8 { Null, Text, Number, Integer, Moment, Flag, Other, Same };

void writeValue(Out& out, const QVariant& v)
{
    if (v.isNull()) {
        out << quint8(Tag::Null) << quint32(v.typeId());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        out << quint8(Tag::Text) << v.toString();
        return;
    case QMetaType::Double:
        out << quint8(Tag::Number) << v.toDouble();
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        out << quint8(Tag::Integer) << quint32(v.typeId()) << v.toLongLong();
        return;
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        // Taking a local time apart costs a time-zone look-up; a capture's rows share
        // their few dates, so the last one's parts serve again.
        if (!(out.lastMoment == d)) {
            out.lastMoment = d;
            out.lastDay = d.date().toJulianDay();
            out.lastMsecs = d.time().msecsSinceStartOfDay();
        }
        out << quint8(Tag::Moment) << qint64(out.lastDay) << qint32(out.lastMsecs);
        return;
    }
    case QMetaType::Bool:
        out << quint8(Tag::Flag) << v.toBool();
        return;
    default:
        out << quint8(Tag::Other) << v;
        return;
    }
}

bool readValue(In& in, QVariant* v)
{
    quint8 tag = 0;
    in >> tag;
    switch (Tag(tag)) {
    case Tag::Null: {
        quint32 type = 0;
        in >> type;
        *v = QVariant(QMetaType(int(type)));
        break;
    }
    case Tag::Text: {
        QString text;
        in >> text;
        *v = text;
        break;
    }
    case Tag::Number: {
        double number = 0;
        in >> number;
        *v = number;
        break;
    }
    case Tag::Integer: {
        quint32 type = 0;
        qint64 number = 0;
        in >> type >> number;
        *v = type == QMetaType::Int ? QVariant(int(number)) : QVariant(qlonglong(number));
        break;
    }
    case Tag::Moment: {
        qint64 day = 0;
        qint32 msecs = 0;
        in >> day >> msecs;
        *v = QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(msecs));
        break;
    }
    case Tag::Flag: {
        bool flag = false;
        in >> flag;
        *v = flag;
        break;
    }
    case Tag::Other:
        in >> *v;
        break;
    default:
        return false;
    }
    return in.ok();
}

// The values of a row, each column's compared with |previous| (the row of the same
// kind written before it in the frame; null for the first).
void writeVector(Out& out, const std::vector<QVariant>& values, const std::vector<QVariant>* previous)
{
    out << quint32(values.size());
    const bool comparable = previous && previous->size() == values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const QVariant* before = comparable ? &(*previous)[i] : nullptr;
        if (before && v.typeId() == before->typeId() && v.isNull() == before->isNull() && v == *before)
            out << quint8(Tag::Same);
        else
            writeValue(out, v);
    }
}

bool readVector(In& in, std::vector<QVariant>* values, const std::vector<QVariant>* previous)
{
    quint32 n = 0;
    in >> n;
    if (!in.ok() || n > (1u << 20))
        return false;
    values->assign(n, QVariant());
    const bool comparable = previous && previous->size() == n;
    for (quint32 i = 0; i < n; ++i) {
        // The tag is read again by readValue unless it says "the same".
        if (in.peekTag() == quint8(Tag::Same)) {
            quint8 tag = 0;
            in >> tag;
            if (!comparable)
                return false;
            (*values)[i] = (*previous)[i];
            continue;
        }
        if (!readValue(in, &(*values)[i]))
            return false;
    }
    return true;
}

void writeBools(Out& out, const std::vector<bool>& values)
{
    out << quint32(values.size());
    for (bool v : values)
        out << v;
}

bool readBools(In& in, std::vector<bool>* values)
{
    quint32 n = 0;
    in >> n;
    if (!in.ok() || n > (1u << 20))
        return false;
    values->assign(n, false);
    for (quint32 i = 0; i < n; ++i) {
        bool v = false;
        in >> v;
        (*values)[i] = v;
    }
    return in.ok();
}

// BLAKE2b of |bytes|: as strong a check as SHA-256 here, at a fraction of its time over megabytes.
QByteArray digestOf(const QByteArray& bytes)
{
    QByteArray digest(kDigest, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), std::size_t(kDigest),
                       reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), nullptr,
                       0);
    return digest;
}

// The file: a header, then frames, each its size, its bytes and their digest. The
// first frame holds the whole contents; each one after it adds rows a dataset inserted
// since (Added), replaces what the journal holds of one dataset (Replaced), or sets
// the token of the save being sent (Token, empty when none is). A frame cut short or
// damaged ends the reading: what came before it is what the journal holds.
enum class FrameKind : quint8 { Whole = 1, Added = 2, Replaced = 3, Token = 4 };

QByteArray header()
{
    QByteArray bytes;
    Out out(&bytes);
    out << kMagic << kFormat;
    return bytes;
}

void writeDelta(Out& out, const QString& name, const server::Delta& delta)
{
    out << name << delta.providerName << delta.columns;
    writeBools(out, delta.keyColumns);
    out << quint32(delta.changes.size());
    const server::RowChange* previous = nullptr;
    for (const server::RowChange& change : delta.changes) {
        out << qint8(change.kind);
        writeVector(out, change.oldValues, previous ? &previous->oldValues : nullptr);
        writeVector(out, change.newValues, previous ? &previous->newValues : nullptr);
        writeBools(out, change.changed);
        previous = &change;
    }
}

bool readDelta(In& in, QString* name, server::Delta* delta)
{
    quint32 changes = 0;
    in >> *name >> delta->providerName >> delta->columns;
    if (!readBools(in, &delta->keyColumns))
        return false;
    in >> changes;
    if (!in.ok() || changes > (1u << 28))
        return false;
    delta->changes.reserve(delta->changes.size() + changes);
    for (quint32 c = 0; c < changes; ++c) {
        qint8 kind = 0;
        server::RowChange change;
        in >> kind;
        if (kind < qint8(server::ChangeKind::Insert) || kind > qint8(server::ChangeKind::Delete))
            return false;
        change.kind = server::ChangeKind(kind);
        const server::RowChange* previous = c > 0 ? &delta->changes.back() : nullptr;
        if (!readVector(in, &change.oldValues, previous ? &previous->oldValues : nullptr)
            || !readVector(in, &change.newValues, previous ? &previous->newValues : nullptr)
            || !readBools(in, &change.changed))
            return false;
        delta->changes.push_back(std::move(change));
    }
    return in.ok();
}

QByteArray frame(const QByteArray& payload)
{
    QByteArray bytes;
    Out out(&bytes);
    out << quint32(payload.size());
    bytes += payload;
    bytes += digestOf(payload);
    return bytes;
}

QByteArray wholeFrame(const JournalContents& contents)
{
    QByteArray payload;
    Out out(&payload);
    out << quint8(FrameKind::Whole) << contents.token << quint32(contents.changes.size());
    for (const auto& [name, delta] : contents.changes)
        writeDelta(out, name, delta);
    return frame(payload);
}

QByteArray datasetFrame(FrameKind kind, const QString& name, const server::Delta& delta)
{
    QByteArray payload;
    Out out(&payload);
    out << quint8(kind);
    writeDelta(out, name, delta);
    return frame(payload);
}

QByteArray tokenFrame(const QString& token)
{
    QByteArray payload;
    Out out(&payload);
    out << quint8(FrameKind::Token) << token;
    return frame(payload);
}

// Applies one frame's payload to |contents|; false when it is not one.
bool readFrame(const QByteArray& payload, JournalContents* contents, bool first)
{
    In in(payload);
    quint8 kind = 0;
    in >> kind;
    if (FrameKind(kind) == FrameKind::Whole && first) {
        JournalContents whole;
        quint32 count = 0;
        in >> whole.token >> count;
        if (!in.ok() || count > 1024)
            return false;
        for (quint32 d = 0; d < count; ++d) {
            QString name;
            server::Delta delta;
            if (!readDelta(in, &name, &delta))
                return false;
            whole.changes.emplace_back(std::move(name), std::move(delta));
        }
        if (!in.atEnd())
            return false;
        *contents = std::move(whole);
        return true;
    }
    if (first)
        return false;
    if (FrameKind(kind) == FrameKind::Token) {
        QString token;
        in >> token;
        if (!in.ok() || !in.atEnd())
            return false;
        contents->token = token;
        return true;
    }
    if (FrameKind(kind) != FrameKind::Added && FrameKind(kind) != FrameKind::Replaced)
        return false;
    QString name;
    server::Delta delta;
    if (!readDelta(in, &name, &delta) || !in.atEnd())
        return false;
    const auto entry = std::find_if(contents->changes.begin(), contents->changes.end(),
                                    [&](const auto& e) { return e.first == name; });
    if (entry == contents->changes.end()) {
        contents->changes.emplace_back(std::move(name), std::move(delta));
        return true;
    }
    if (FrameKind(kind) == FrameKind::Replaced) {
        entry->second = std::move(delta);
        return true;
    }
    if (entry->second.columns != delta.columns || entry->second.providerName != delta.providerName)
        return false;
    for (server::RowChange& change : delta.changes)
        entry->second.changes.push_back(std::move(change));
    return true;
}

// The contents of a file: nullopt when its header or first frame is not whole. A frame
// cut short after it (a crash in the middle of adding rows) ends it.
std::optional<JournalContents> deserialise(const QByteArray& file)
{
    const QByteArray head = header();
    if (!file.startsWith(head))
        return std::nullopt;
    JournalContents contents;
    qsizetype at = head.size();
    bool first = true;
    while (at < file.size()) {
        if (file.size() - at < 4)
            break;
        quint32 size = 0;
        In(file.mid(at, 4)) >> size;
        if (qsizetype(size) > file.size() - at - 4 - kDigest)
            break;
        const QByteArray payload = file.mid(at + 4, size);
        if (digestOf(payload) != file.mid(at + 4 + size, kDigest) || !readFrame(payload, &contents, first))
            break;
        first = false;
        at += 4 + size + kDigest;
    }
    if (first)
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
    // The XDG base-directory rules: only an absolute path counts; anything else falls back.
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
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    for (int slot = 0; slot < kSlots; ++slot) {
        const QString base =
            QStringLiteral("%1/%2%3").arg(folder, name, slot == 0 ? QString() : QStringLiteral("-%1").arg(slot));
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

void SaveJournal::write(const JournalContents& contents, bool durable)
{
    const QByteArray path = QFile::encodeName(m_path);
    if (contents.empty()) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw Exception(systemError(QStringLiteral("No se pudo borrar"), m_path));
        m_frames = 0;
        return;
    }
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception(systemError(QStringLiteral("No se pudo escribir"), m_path));
    // A file left from before by another umask keeps no wider rights.
    const bool written =
        ::fchmod(fd, 0600) == 0 && writeAll(fd, header() + wholeFrame(contents)) && (!durable || ::fsync(fd) == 0);
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        errno = written ? errno : error;
        throw Exception(systemError(QStringLiteral("No se pudo escribir"), m_path));
    }
    if (durable)
        syncFolder(QFileInfo(m_path).absolutePath());
    m_frames = 1;
}

void SaveJournal::appendFrame(const QByteArray& bytes, bool durable)
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw Exception(systemError(QStringLiteral("No se pudo escribir"), m_path));
    const bool written = writeAll(fd, bytes) && (!durable || ::fsync(fd) == 0);
    const int error = errno;
    ::close(fd);
    if (!written) {
        errno = error;
        throw Exception(systemError(QStringLiteral("No se pudo escribir"), m_path));
    }
    ++m_frames;
}

void SaveJournal::append(const QString& dataSet, const server::Delta& added)
{
    appendFrame(datasetFrame(FrameKind::Added, dataSet, added), false);
}

void SaveJournal::replace(const QString& dataSet, const server::Delta& delta)
{
    appendFrame(datasetFrame(FrameKind::Replaced, dataSet, delta), false);
}

void SaveJournal::setToken(const QString& token, bool durable)
{
    appendFrame(tokenFrame(token), durable);
}

} // namespace orvane
