// The client dataset's searches by key fields: locate and lookup, and the finding of
// a row that refresh and the views rest on.

#include "module/framework/dataset/client_dataset.h"

#include "module/framework/dataset/active_record.h"
#include "module/framework/dataset/key_index.h"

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
        fail(QCoreApplication::translate("ClientDataSet", "%1 key values were given for %2 key fields").arg(values.size()).arg(plan.fields.size()));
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
    const std::uint32_t slot = findRow(keyFields, values, 0);
    const KeyPlan& results = keyPlan(resultFields);
    if (slot == kNoSlot)
        return {};
    std::optional<ActiveRecordScope> row;
    if (results.anyCalculated)
        row.emplace(*this, false, slot);
    QVariantList out;
    for (Field* f : results.fields)
        out << (f->calculated() ? row->calculated(*f) : m_store.value(slot, f->index()));
    return out.size() == 1 ? out.front() : QVariant(out);
}

} // namespace orvane
