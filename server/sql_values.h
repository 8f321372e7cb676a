// SPDX-License-Identifier: Apache-2.0
#pragma once

// Date-times are stored as "yyyy-MM-dd HH:mm:ss.zzz", always with milliseconds, so
// that SQLite compares the texts in date order; PostgreSQL reads the same text.

#include "server/data_packet.h"
#include "server/export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace orvane::server {

ORVANE_SERVER_EXPORT QByteArray dateTimeToSqlText(const QDateTime& value);
// Accepts "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" with an optional fraction and "T"
// in place of the blank. An invalid QDateTime when the text is none of these.
QDateTime dateTimeFromSqlText(const char* text, qsizetype length);
// The same, as milliseconds since the epoch of the wall clock; false when invalid.
bool msecsFromSqlText(const char* text, qsizetype length, std::int64_t* msecs);

// A decimal integer, optionally signed, and nothing else; false otherwise or when
// it does not fit 64 bits.
bool integerFromText(const char* text, qsizetype length, std::int64_t* value);
// Whether an integer fits a packet field of the type: 16 bits for Smallint, 32 for
// Integer.
bool fitsField(std::int64_t value, FieldType type);
// Raises EDatabaseError for a value that its column's type cannot hold, naming the
// query, the column and the row (counted from 1).
[[noreturn]] void unreadableValue(const QString& sql, const ColumnDesc& column, qsizetype row, const QByteArray& text);

// Short texts repeat down a column (flags, codes, blanks): a column hands out one
// shared string per distinct short value, which saves a conversion and an
// allocation per row, and the memory of each copy.
class TextCache {
public:
    QString text(const char* bytes, int size);

private:
    static constexpr int kShortText = 16;
    static constexpr std::size_t kEntries = 16;
    // A column whose first texts nearly all differ (numbers, names) is not searched
    // again: comparing each text with sixteen others would only cost.
    static constexpr int kTrial = 256;
    // A short text zero-padded to two words, so that comparing is two loads, not a call.
    struct Key {
        std::uint64_t words[2];
        int size;
        bool operator==(const Key&) const = default;
    };
    static_assert(kShortText == sizeof Key::words);
    struct Entry {
        Key key;
        QString text;
    };
    std::vector<Entry> m_entries;
    int m_lookups = 0;
    int m_hits = 0;
};

// Text of a parameter value as both databases read it; a null value gives a null array.
// A type that cannot be sent raises EDatabaseError.
QByteArray parameterText(const QVariant& value);
// The same text of a value that is not null, appended to |out| without an array of
// its own: a save writes every value of every row this way, having told the nulls
// apart already.
void appendParameterText(QByteArray& out, const QVariant& value);

} // namespace orvane::server
