// SPDX-License-Identifier: Apache-2.0
// The client dataset's searches by key fields: locate and lookup, and the finding of
// a row that refresh and the views rest on.

#include "module/framework/dataset/client_dataset.h"

#include "module/framework/dataset/active_record.h"
#include "module/framework/dataset/key_index.h"
#include "platform/rtl/exception.h"

#include <optional>

#include <QCoreApplication>

namespace orvane {

namespace {

QStringList splitNames(const QString& names)
{
    QStringList parts = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

} // namespace

const KeyPlan& SClientDataSet::keyPlan(const QString& keyFields) const
{
    // Searches repeat the same few field lists once per row of a walk: each list is
    // read once.
    if (const KeyPlan* known = m_keys->plan(keyFields))
        return *known;
    KeyPlan plan;
    const QStringList names = splitNames(keyFields);
    for (const QString& name : names) {
        Field* f = &fieldByName(name);
        plan.fields.push_back(f);
        plan.types.push_back(f->dataType());
        plan.anyCalculated = plan.anyCalculated || f->calculated();
    }
    if (plan.fields.empty())
        fail(QCoreApplication::translate("ClientDataSet", "No key fields were given"));
    plan.indexName = names.join(QLatin1Char(';')).toLower();
    return m_keys->addPlan(keyFields, std::move(plan));
}

std::uint32_t SClientDataSet::findRow(const QString& keyFields, const QVariantList& values, LocateOptions options)
{
    requireActive();
    const KeyPlan& plan = keyPlan(keyFields);
    if (qsizetype(plan.fields.size()) != values.size())
        fail(QCoreApplication::translate("ClientDataSet", "%1 key values were given for %2 key fields")
                 .arg(values.size())
                 .arg(plan.fields.size()));
    if (options == 0 && !plan.anyCalculated)
        return m_keys->findExact(plan, values, m_store, m_order);
    for (std::uint32_t slot : m_order.inOrder()) {
        const auto valueOf = [&](const Field& f) {
            if (!f.calculated())
                return m_store.value(slot, f.index());
            // Calculated keys are computed for the row like any view would see it.
            const ActiveRecordScope row(*this, false, slot);
            return row.calculated(f);
        };
        if (rowMatches(plan, values, options, valueOf))
            return slot;
    }
    return kNoSlot;
}

bool SClientDataSet::locate(const QString& keyFields, const QVariantList& values, LocateOptions options)
{
    checkBrowseMode();
    const std::uint32_t slot = findRow(keyFields, values, options);
    if (slot == kNoSlot)
        return false;
    moveCursor(m_order.positionOf(slot));
    m_bof = m_eof = false;
    return true;
}

QVariant SClientDataSet::lookup(const QString& keyFields, const QVariantList& values, const QString& resultFields)
{
    return resultOf(findRow(keyFields, values, 0), resultFields);
}

QVariant KeyValue::toVariant() const
{
    switch (m_kind) {
    case Kind::Null:
        break;
    case Kind::Number:
        return m_number;
    case Kind::Text:
        return m_text.toString();
    }
    return {};
}

std::uint32_t SClientDataSet::findKey(const QString& keyFields, std::initializer_list<KeyValue> values)
{
    requireActive();
    const KeyPlan& plan = keyPlan(keyFields);
    if (plan.fields.size() != values.size())
        fail(QStringLiteral("%1 key values were given for %2 key fields").arg(values.size()).arg(plan.fields.size()));
    // Each value taken as Field::convert would take it; a value of another kind than
    // its field's (a date given as a number) goes the way of the variants.
    constexpr std::size_t kMostFields = 4;
    WantedValue wanted[kMostFields];
    bool typed = !plan.anyCalculated && plan.fields.size() <= kMostFields;
    for (std::size_t i = 0; typed && i < plan.fields.size(); ++i) {
        const KeyValue& v = values.begin()[i];
        const Field& f = *plan.fields[i];
        WantedValue& w = wanted[i];
        w.null = v.kind() == KeyValue::Kind::Null;
        if (v.kind() == KeyValue::Kind::Text) {
            typed = f.dataType() == FieldType::String;
            w.text = v.text();
        } else if (v.kind() == KeyValue::Kind::Number) {
            switch (f.dataType()) {
            case FieldType::Smallint:
            case FieldType::Integer:
                // Rounded and range-checked as a write would be; one that no such
                // field can hold matches no row.
                try {
                    w.number = f.convert(v.number()).toDouble();
                } catch (const Exception&) {
                    return kNoSlot;
                }
                break;
            case FieldType::Float:
                w.number = v.number();
                break;
            case FieldType::DateTime:
            case FieldType::String:
                typed = false;
                break;
            }
        }
    }
    if (typed)
        return m_keys->findExact(plan, wanted, m_store, m_order);
    QVariantList list;
    for (const KeyValue& v : values)
        list << v.toVariant();
    return findRow(keyFields, list, 0);
}

bool SClientDataSet::locateKey(const QString& keyFields, std::initializer_list<KeyValue> values)
{
    checkBrowseMode();
    const std::uint32_t slot = findKey(keyFields, values);
    if (slot == kNoSlot)
        return false;
    moveCursor(m_order.positionOf(slot));
    m_bof = m_eof = false;
    return true;
}

QVariant SClientDataSet::lookupKey(const QString& keyFields, std::initializer_list<KeyValue> values,
                                   const QString& resultFields)
{
    return resultOf(findKey(keyFields, values), resultFields);
}

QVariant SClientDataSet::resultOf(std::uint32_t slot, const QString& resultFields)
{
    const KeyPlan& results = keyPlan(resultFields);
    if (slot == kNoSlot)
        return {};
    // One field, the usual case, without a list made and taken apart again.
    if (results.fields.size() == 1 && !results.anyCalculated)
        return m_store.value(slot, results.fields.front()->index());
    std::optional<ActiveRecordScope> row;
    if (results.anyCalculated)
        row.emplace(*this, false, slot);
    QVariantList out;
    for (Field* f : results.fields)
        out << (f->calculated() ? row->calculated(*f) : m_store.value(slot, f->index()));
    return out.size() == 1 ? out.front() : QVariant(out);
}

} // namespace orvane
