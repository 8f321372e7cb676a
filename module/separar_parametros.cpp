// SPDX-License-Identifier: Apache-2.0
#include "module/separar_parametros.h"

#include "module/framework/login_values.h"

#include <utility>

// Filter-parameter text, as the host writes it:
//
//   text     := { blank } [ token { blank { blank } token } ] { blank }
//   token    := unquoted | quoted
//   unquoted := one or more characters other than blank (U+0020) and quote (U+0022);
//               tabs and other control characters inside belong to it
//   quoted   := '"' { any character but '"' } '"'    (no escape for a quote inside)
//
// Every token gives one entry, trimmed of the characters up to U+0020. A closing
// quote ends its token even when no blank follows, and so does an opening quote met
// inside an unquoted token: "ab\"c d\"" gives "ab" and "c d", losing no character.
// A text that begins with a blank gives an empty first entry; two quotes with nothing
// between give an empty entry; an opening quote that is never closed gives an empty
// entry, and the rest of the text is read on without it. Then every entry whose
// first three letters, upper-cased, are "AND" leaves the list, and the first of
// them in text order becomes the condition text.

namespace orvane {

namespace {

bool isSpaceOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrControl(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool beginsWithAnd(const QString& entry)
{
    if (entry.size() < 3)
        return false;
    const char16_t want[] = u"AND";
    for (int i = 0; i < 3; ++i) {
        char16_t c = entry.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != want[i])
            return false;
    }
    return true;
}

} // namespace

void SepararParametros(QString& S)
{
    QStringList list;
    // Positions are plain sizes: texts of any length are read. rest views a copy,
    // since S is rewritten at the end.
    const QString text = S;
    // The last character that trimming would keep, found once: a token reaching it is
    // the last, and nothing but blanks and control characters follows it. Looking for
    // it afresh per token cost a scan of the text's end each time.
    qsizetype last = text.size() - 1;
    while (last >= 0 && isSpaceOrControl(text[last]))
        --last;
    // Offsets are taken within one view: a null text's view has no data at all, while
    // the text's own constData() points at a shared empty string, and the two would
    // differ without end.
    const QStringView whole(text);
    QStringView rest = whole;
    const auto offset = [&] { return qsizetype(rest.data() - whole.data()); };
    auto trimFront = [&rest] {
        qsizetype i = 0;
        while (i < rest.size() && isSpaceOrControl(rest[i]))
            ++i;
        rest = rest.mid(i);
    };
    // Blanks come off the front after each token (a blank before the first one gives
    // an empty entry), so rest is blank once it begins past last.
    while (offset() <= last) {
        const qsizetype lastInRest = last - offset();
        qsizetype i = 0;
        bool quoted = false;
        for (; i < rest.size(); ++i) {
            const QChar c = rest[i];
            if (c == QLatin1Char(' '))
                break;
            if (c == QLatin1Char('"')) {
                quoted = true;
                break;
            }
            if (i >= lastInRest) {
                ++i; // the character belongs to the token
                break;
            }
        }
        if (!quoted || i > 0) {
            // An unquoted token (possibly cut short by a quote, which starts the next one).
            const QString entry = trimmed(rest.left(i));
            if (!quoted || !entry.isEmpty())
                list << entry;
            rest = rest.mid(i);
            if (!quoted) {
                trimFront();
                continue;
            }
        }
        // rest begins with the opening quote.
        rest = rest.mid(1);
        const qsizetype close = rest.indexOf(QLatin1Char('"'));
        if (close >= 0) {
            list << trimmed(rest.left(close));
            rest = rest.mid(close + 1);
        } else {
            list << QString();
        }
        trimFront();
    }
    // The entries that begin with "AND" leave in one pass (removing each from the list
    // shifted the rest); the first of them is the condition.
    S.clear();
    bool found = false;
    gSlParams.clear();
    gSlParams.reserve(list.size());
    for (QString& entry : list) {
        if (!beginsWithAnd(entry))
            gSlParams << std::move(entry);
        else if (!std::exchange(found, true))
            S = std::move(entry);
    }
}

} // namespace orvane
