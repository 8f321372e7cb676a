// SPDX-License-Identifier: Apache-2.0
#include "server/placeholders.h"

namespace orvane::server {

namespace {

// Letters and digits are judged by Unicode, so accented names pass. A digit cannot start a name,
// which leaves the colon in 12:30 as plain text.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

ParsedQuery parsePlaceholders(const QString& sql, PlaceholderStyle style)
{
    ParsedQuery parsed;
    parsed.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies from i up to end unchanged and moves i there, so skipped text is never scanned for
    // placeholders.
    auto copyUntil = [&](qsizetype end) {
        parsed.text += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Doubled quotes inside the literal simply reopen it on the next turn.
            const qsizetype close = sql.indexOf(c, i + 1);
            // An unclosed literal takes the rest of the query.
            copyUntil(close < 0 ? n : close + 1);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(eol < 0 ? n : eol);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(close < 0 ? n : close + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            // Both colons go at once; otherwise the second one in x::int would start a placeholder
            // named int.
            copyUntil(i + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            // Added before the number is taken, so numbering starts at $1: ":a + :b + :a" becomes
            // "$1 + $2 + $3" with names a, b, a.
            parsed.names << sql.mid(i + 1, end - i - 1);
            parsed.text += style == PlaceholderStyle::QuestionMark ? QStringLiteral("?")
                                                                   : QStringLiteral("$%1").arg(parsed.names.size());
            i = end;
        } else {
            parsed.text += c;
            ++i;
        }
    }
    return parsed;
}

} // namespace orvane::server
