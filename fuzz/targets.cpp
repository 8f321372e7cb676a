// SPDX-License-Identifier: Apache-2.0
#include "fuzz/targets.h"

#include "module/framework/condition.h"
#include "module/framework/login_values.h"
#include "module/separar_parametros.h"
#include "module/text_arguments.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "server/placeholders.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvane::fuzz {

namespace {

// Ends the process through abort(), which libFuzzer records as a crash together with the input;
// unlike assert() it still works in a build with NDEBUG.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The first three characters are A, N, D, in either case of a to z only.
bool beginsWithAnd(const QString& text)
{
    // The length test must come first, since at(i) requires an index inside the text.
    if (text.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const char16_t c = text.at(i).unicode();
        // Each position is compared with both spellings on its own, so a mixed "aNd" passes. No
        // word boundary is asked for: "Andes" counts as well.
        if (c != u"AND"[i] && c != u"and"[i])
            return false;
    }
    return true;
}

QString textOf(const std::uint8_t* data, std::size_t size)
{
    // fromUtf8 turns invalid sequences into replacement characters, so arbitrary bytes still give
    // a usable text. The size is passed along because the input has no terminator.
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace

void separarParametros(const std::uint8_t* data, std::size_t size)
{
    // No bytes stand for the null text a host may pass as well as for an empty one.
    QString text = size == 0 ? QString() : textOf(data, size);
    // The call works through two outputs: the entries in the global gSlParams and what it leaves
    // in |text|. Both are checked below.
    SepararParametros(text);
    // Entries are trimmed and hold no quote; no condition text is left among them.
    for (const QString& entry : std::as_const(gSlParams)) {
        check(entry == trimText(entry));
        check(!entry.contains(QLatin1Char('"')));
        check(!beginsWithAnd(entry));
    }
    // What stays in |text| is either nothing or a condition that starts at its AND.
    check(text.isEmpty() || beginsWithAnd(text));
}

void condition(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<ConditionColumn> columns = {{"cod_ccos", FieldType::Smallint},
                                                         {"cod_empl", FieldType::Float},
                                                         {"nro_cont", FieldType::String},
                                                         {"fec_ingr", FieldType::DateTime},
                                                         {"rmt_nive", FieldType::Integer}};
    // A text the parser refuses with an Exception is a valid outcome; only accepted text has to
    // meet the checks.
    try {
        const SqlCondition out = parseCondition(textOf(data, size), columns, QStringLiteral("m."), QStringLiteral("c"));
        // Every literal became a placeholder of its own, and nothing else did.
        const auto parsed = server::parsePlaceholders(out.sql, server::PlaceholderStyle::QuestionMark);
        check(parsed.names.size() == out.params.size());
        // A semicolon or a quote here would mean that input text had reached the SQL itself
        // instead of the parameters.
        check(!out.sql.contains(QLatin1Char(';')) && !out.sql.contains(QLatin1Char('\'')));
    } catch (const Exception&) {
    }
}

void conversions(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // The first byte picks the locale and the rest is the text: for the bytes "11,5" the leading
    // '1' is 49, odd, so "1,5" is read under es_CO. The default is process-wide, so each nonempty
    // input sets it anew.
    QLocale::setDefault(QLocale(data[0] % 2 ? QStringLiteral("es_CO") : QStringLiteral("en_US")));
    const QString text = textOf(data + 1, size - 1);
    try {
        const double value = strToFloat(text);
        check(std::isfinite(value));
        const double again = strToFloat(floatToStr(value));
        // The text form may lose the last digits, so a relative error of 1e-14 is allowed: 1e-8
        // for a value of 1000000. For zero the allowance is zero too.
        check(again == value || std::fabs(again - value) <= std::fabs(value) * 1e-14);
    } catch (const EConvertError&) {
    }
    try {
        const QDateTime value = strToDateTime(text);
        check(value.isValid());
        // Only the dates are compared, as dateToStr is given no time of day.
        check(strToDateTime(dateToStr(value.date())).date() == value.date());
    } catch (const EConvertError&) {
    }
    try {
        const std::int32_t value = strToInt(text);
        // QString::number writes no group separators whatever the default locale, so the same
        // digits must be readable under both locales.
        check(strToInt(QString::number(value)) == value);
    } catch (const EConvertError&) {
    }
}

void placeholders(const std::uint8_t* data, std::size_t size)
{
    const QString sql = textOf(data, size);
    const auto q = server::parsePlaceholders(sql, server::PlaceholderStyle::QuestionMark);
    const auto n = server::parsePlaceholders(sql, server::PlaceholderStyle::Numbered);
    // The style may change only the output text, never which names are found or their order.
    check(q.names == n.names);
    // A question mark is a single character, so putting it in place of a name cannot lengthen the
    // text.
    check(q.text.size() <= sql.size());
    // Reading the output again finds no placeholder: none is left behind.
    check(server::parsePlaceholders(q.text, server::PlaceholderStyle::QuestionMark).names.isEmpty());
}

void arguments(const std::uint8_t* data, std::size_t size)
{
    const auto* units = reinterpret_cast<const char16_t*>(data);
    // Half the size, rounded down: 7 bytes give 3 units, and the odd last byte is ignored.
    const auto length = std::uint32_t(size / 2);
    BSTR bstr = SysAllocStringLen(units, length);
    check(bstr != nullptr);
    const QString copy = fromBstr(bstr);
    // A BSTR carries its length, so null units inside it must survive the copy; the memcmp below
    // compares their bytes too.
    check(copy.size() == qsizetype(length));
    check(std::memcmp(copy.utf16(), data, std::size_t(length) * 2) == 0);
    SysFreeString(bstr);
    std::u16string terminated(units, length);
    const QString wide = fromUtf16(terminated.c_str());
    // Without a length the text ends at its first null: the units 'A', 0, 'B' give 3 characters
    // through the BSTR but 1 here.
    check(wide.size() == qsizetype(std::char_traits<char16_t>::length(terminated.c_str())));
    check(fromBstr(nullptr).isEmpty() && fromUtf16(nullptr).isEmpty());
}

} // namespace orvane::fuzz
