// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/field.h"

#include "module/framework/dataset/client_dataset.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>

namespace orvane {

// Turns values into a field's own type and back into texts, numbers and dates for its readers. A
// Field holds its definition and its position but no value: value() and setValue go to the
// dataset, which finds or stores the value in its record. The typed readers all start from
// value(), so they follow the dataset as its current row changes. convert either gives a value of
// the field's type, null included, or raises through the dataset's fail.
QString cutText(const QString& text, int size)
{
    if (size <= 0)
        return text;
    qsizetype units = 0;
    int points = 0;
    while (units < text.size() && points < size) {
        // A surrogate pair counts as one character and is taken whole; a lone surrogate counts as
        // one by itself. A letter, a pair and a letter cut to 2 leave three UTF-16 units.
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate())
            ? 2
            : 1;
        ++points;
    }
    return units == text.size() ? text : text.left(units);
}

Field::Field(SClientDataSet* dataSet, FieldDef def, int index)
    : m_dataSet(dataSet),
      m_def(std::move(def)),
      m_index(index)
{
}

QString Field::componentName() const
{
    // Without a name of its own, field "CODE" of dataset "cdsItems" is called "cdsItemsCODE".
    return m_def.component.isEmpty() ? m_dataSet->name() + m_def.name : m_def.component;
}

QVariant Field::value() const
{
    return m_dataSet->activeValue(*this);
}

void Field::setValue(const QVariant& value)
{
    m_dataSet->writeField(*this, value);
}

QVariant Field::convert(const QVariant& value) const
{
    if (value.isNull())
        return {};
    // A value already of the field's type, and within it, is kept as it is: what the
    // conversions below would make of it is the same value.
    switch (value.typeId()) {
    case QMetaType::Int:
        if (m_def.type == FieldType::Integer
            || (m_def.type == FieldType::Smallint && value.toInt() >= -32768 && value.toInt() <= 32767))
            return value;
        break;
    case QMetaType::Double:
        if (m_def.type == FieldType::Float)
            return value;
        break;
    // A text with more units than the size may still fit once its pairs are counted as one; it
    // goes on to cutText below, which decides.
    case QMetaType::QString:
        // Code points are never more than UTF-16 units.
        if (m_def.type == FieldType::String
            && (m_def.size <= 0 || static_cast<const QString*>(value.constData())->size() <= m_def.size))
            return value;
        break;
    default:
        break;
    }
    // fail leaves by raising, so no value comes back; the return type only lets the branches below
    // write "return refuse()".
    const auto refuse = [&]() -> QVariant {
        m_dataSet->fail(QCoreApplication::translate("Field", "'%1' is not a valid value for field '%2'")
                            .arg(value.toString(), m_def.name));
    };
    const int typeId = value.typeId();
    const bool isText = typeId == QMetaType::QString;
    // A text the conversions cannot read raises EConvertError, caught below so that the message
    // names the field and the value.
    try {
        switch (m_def.type) {
        case FieldType::Smallint:
        case FieldType::Integer: {
            // Kept as a double so that a number beyond int, such as 3e9, reaches the range check
            // instead of overflowing in the cast.
            double number;
            if (isText) {
                const QString text = trimText(value.toString());
                // Blank text clears a number or date field, while a String field keeps it as text.
                if (text.isEmpty())
                    return {};
                number = strToInt(text);
            } else if (typeId == QMetaType::QDateTime || typeId == QMetaType::QDate) {
                return refuse();
            } else {
                bool ok = false;
                number = value.toDouble(&ok);
                if (!ok || !std::isfinite(number))
                    return refuse();
                // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Rounding comes before
                // the range check, so a Smallint takes 32767.4 as 32767 but refuses 32767.5.
                number = std::round(number);
            }
            const double low = m_def.type == FieldType::Smallint ? -32768.0 : double(std::numeric_limits<int>::min());
            const double high = m_def.type == FieldType::Smallint ? 32767.0 : double(std::numeric_limits<int>::max());
            if (number < low || number > high)
                m_dataSet->fail(QCoreApplication::translate(
                                    "Field", "%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                    .arg(floatToStr(number), m_def.name, floatToStr(low), floatToStr(high)));
            return int(number);
        }
        case FieldType::Float: {
            if (isText) {
                const QString text = trimText(value.toString());
                return text.isEmpty() ? QVariant() : QVariant(strToFloat(text));
            }
            if (typeId == QMetaType::QDateTime || typeId == QMetaType::QDate)
                return refuse();
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok)
                return refuse();
            return number;
        }
        case FieldType::DateTime: {
            if (typeId == QMetaType::QDateTime) {
                const QDateTime dt = value.toDateTime();
                if (!dt.isValid())
                    return {};
                // A value not in UTC passes on its date and clock time as they read, without a
                // shift to UTC: 10:00 local stays 10:00.
                return dt.timeSpec() == Qt::UTC ? QVariant(dt) : QVariant(makeDateTime(dt.date(), dt.time()));
            }
            if (typeId == QMetaType::QDate)
                return makeDateTime(value.toDate());
            if (isText) {
                const QString text = trimText(value.toString());
                return text.isEmpty() ? QVariant() : QVariant(strToDateTime(text));
            }
            return refuse();
        }
        case FieldType::String:
            break;
        }
    } catch (const EConvertError&) {
        return refuse();
    }
    QString text;
    if (typeId == QMetaType::Double || typeId == QMetaType::Float)
        text = floatToStr(value.toDouble());
    else if (typeId == QMetaType::QDateTime)
        text = dateToStr(value.toDateTime().date());
    else
        text = value.toString();
    const QString cut = cutText(text, m_def.size);
    // The cut is a prefix of the text, so a different length means something was lost. With size
    // 5, "ABC-123" is refused here, where a field without keepWhole would store "ABC-1".
    if (m_def.keepWhole && cut.size() != text.size())
        m_dataSet->fail(QCoreApplication::translate("Field", "'%1' is longer than the %2 characters of field '%3'")
                            .arg(text)
                            .arg(m_def.size)
                            .arg(m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel));
    return cut;
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    // There is no catch here as in convert: a text that is no number raises EConvertError to the
    // caller and does not read as 0.
    if (m_def.type == FieldType::String)
        return strToInt(trimText(v.toString()));
    if (m_def.type == FieldType::Float)
        return int(std::round(v.toDouble()));
    return v.toInt();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (m_def.type == FieldType::String)
        return strToFloat(v.toString());
    return v.toDouble();
}

QString Field::asString() const
{
    return displayText(value(), m_def.type);
}

QString displayText(const QVariant& value, FieldType type)
{
    if (value.isNull())
        return {};
    switch (type) {
    case FieldType::Float:
        return floatToStr(value.toDouble());
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        const QString date = dateToStr(dt.date());
        // A time of exactly midnight counts as no time, so such a value shows its date alone.
        return dt.time() == QTime(0, 0) ? date : date + dt.time().toString(QStringLiteral(" HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (m_def.type == FieldType::String)
        return strToDateTime(v.toString());
    return v.toDateTime();
}

} // namespace orvane
