// SPDX-License-Identifier: Apache-2.0
#pragma once

// A field object of a client dataset: one column of its rows, or a calculated value
// of its current row. Reads and writes go to the dataset's active record; a write
// outside edit or insert state is refused.

#include "module/framework/dataset/record_store.h"
#include "module/framework/export.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace orvane {

class SClientDataSet;

enum class FieldKind { Data, Calculated };

// How a field is declared before the dataset opens.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters of a String field
    QString displayLabel;
    bool required = false;
    bool fixedChar = false;
    bool inKey = false; // part of the key by which saved changes find their row
    FieldKind kind = FieldKind::Data;
    QString origin; // the column it comes from; the name when empty
    QString component; // the field object's own name; the dataset's name and the field's when empty
    // A text that names a row elsewhere (a contract's number): a longer one is refused,
    // never cut, since the cut one may name another row.
    bool keepWhole = false;
};

class ORVANE_FRAMEWORK_EXPORT Field {
public:
    Field(SClientDataSet* dataSet, FieldDef def, int index);

    SClientDataSet* dataSet() const { return m_dataSet; }
    const QString& fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    // The display label, or the name when none is set.
    QString displayLabel() const { return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel; }
    bool required() const { return m_def.required; }
    bool fixedChar() const { return m_def.fixedChar; }
    bool inKey() const { return m_def.inKey; }
    bool calculated() const { return m_def.kind == FieldKind::Calculated; }
    QString origin() const { return m_def.origin.isEmpty() ? m_def.name : m_def.origin; }
    QString componentName() const;
    const FieldDef& def() const { return m_def; }
    // Position among the dataset's data fields, or among its calculated fields.
    int index() const { return m_index; }

    QVariant value() const;
    bool isNull() const { return value().isNull(); }
    // Null reads as 0, an empty text or an invalid date.
    int asInteger() const;
    double asFloat() const;
    QString asString() const;
    QDateTime asDateTime() const;

    // The value is converted to the field's type: texts with the locale's
    // conversions, numbers rounded for integer fields, texts cut to the size.
    void setValue(const QVariant& value);
    void setAsInteger(int value) { setValue(value); }
    void setAsFloat(double value) { setValue(value); }
    void setAsString(const QString& value) { setValue(value); }
    void setAsDateTime(const QDateTime& value) { setValue(value); }
    void clear() { setValue(QVariant()); }

    // |value| in this field's type, or the reason it cannot be; shared with loading.
    QVariant convert(const QVariant& value) const;

private:
    SClientDataSet* m_dataSet;
    FieldDef m_def;
    int m_index;
};

// A value as the suite shows it: numbers in the general form, dates in the short
// format (with the time when there is one); null as the empty text.
ORVANE_FRAMEWORK_EXPORT QString displayText(const QVariant& value, FieldType type);

// Cuts |text| to |size| code points, never inside a surrogate pair; 0 keeps it whole.
ORVANE_FRAMEWORK_EXPORT QString cutText(const QString& text, int size);

} // namespace orvane
