// SPDX-License-Identifier: Apache-2.0
#pragma once

// The parameters of a dataset's query, set by position or by name.

#include "module/framework/dataset/record_store.h"
#include "module/framework/export.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace orvane {

// Holds the values that go into a query, each with a name and a type, in a list whose order of
// adding is the order of positions. A parameter may start as Unknown and take its type from the
// first typed setter called on it. The types only label the values: nothing here converts a value
// to fit its type.
enum class ParamType { Unknown, Smallint, Integer, String, DateTime };

class ORVANE_FRAMEWORK_EXPORT Param {
public:
    Param(QString name, ParamType type = ParamType::Unknown, QVariant value = {})
        : m_name(std::move(name)),
          m_type(type),
          m_value(std::move(value))
    {
    }

    const QString& name() const { return m_name; }
    ParamType dataType() const { return m_type; }
    const QVariant& value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }

    // A type already set stays: a String parameter given 5 here holds the integer 5 and still
    // reports String.
    void setAsInteger(int value)
    {
        m_value = value;
        if (m_type == ParamType::Unknown)
            m_type = ParamType::Integer;
    }
    // Unlike the other setters, this one replaces a type already set, so an Integer parameter
    // becomes Smallint.
    void setAsSmallInt(int value)
    {
        m_value = value;
        m_type = ParamType::Smallint;
    }
    void setAsString(const QString& value)
    {
        m_value = value;
        if (m_type == ParamType::Unknown)
            m_type = ParamType::String;
    }
    void setAsDateTime(const QDateTime& value)
    {
        m_value = value;
        if (m_type == ParamType::Unknown)
            m_type = ParamType::DateTime;
    }
    // Name and type stay, so a later setter other than setAsSmallInt finds the type already fixed.
    void clear() { m_value = QVariant(); }
    void setValue(const QVariant& value) { m_value = value; }

private:
    QString m_name;
    ParamType m_type;
    QVariant m_value;
};

class ORVANE_FRAMEWORK_EXPORT Params {
public:
    int count() const { return int(m_items.size()); }
    // By position; out of range raises EDatabaseError.
    Param& operator[](int index);
    const Param& operator[](int index) const;
    // The first parameter of that name (case-insensitive); EDatabaseError when none.
    Param& paramByName(QStringView name);
    // Null when no name matches; the pointer ends with the next add or clear.
    Param* findParam(QStringView name);

    // Names are not checked for duplicates; a second parameter of the same name is reached by
    // position only.
    Param& add(const QString& name, ParamType type = ParamType::Unknown, const QVariant& value = {});
    void clear() { m_items.clear(); }
    QVariantList values() const;

    void setOwnerName(const QString& name) { m_owner = name; }

private:
    std::vector<Param> m_items;
    QString m_owner;
};

} // namespace orvane
