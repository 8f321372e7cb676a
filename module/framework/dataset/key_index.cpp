#include "module/framework/dataset/key_index.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>

namespace orvane {

namespace {

constexpr std::size_t kNullHash = 0x9e3779b97f4a7c15ull;

std::size_t mix(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::size_t numberHash(double value)
{
    return qHash(value == 0 ? 0.0 : value);
}

double numberOf(const QVariant& value, FieldType type)
{
    return type == FieldType::DateTime ? double(value.toDateTime().toMSecsSinceEpoch()) : value.toDouble();
}

} // namespace

bool keyValueMatches(const Field& field, const QVariant& actual, const QVariant& wanted, LocateOptions options)
{
    if (actual.isNull() || wanted.isNull())
        return actual.isNull() == wanted.isNull();
    if (field.dataType() == FieldType::String) {
        const QString a = actual.toString();
        const QString w = wanted.toString();
        const Qt::CaseSensitivity cs = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return (options & LocatePartialKey) ? a.startsWith(w, cs) : a.compare(w, cs) == 0;
    }
    if ((options & LocatePartialKey) && field.dataType() != FieldType::DateTime) {
        // A code typed so far matches the codes that begin with it; a text that is
        // no number (letters, blanks only) matches none.
        const QString typed = trimText(wanted.toString());
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
        return digits.match(typed).hasMatch() && floatToStr(actual.toDouble()).startsWith(typed);
    }
    QVariant converted;
    try {
        converted = field.convert(wanted);
    } catch (const Exception&) {
        return false;
    }
    return numberOf(actual, field.dataType()) == numberOf(converted, field.dataType());
}

class KeyIndexes::Index {
public:
    explicit Index(const KeyPlan& plan)
        : m_types(plan.types)
    {
        for (const Field* f : plan.fields)
            m_columns.push_back(f->index());
    }

    void build(const RecordStore& store, const RowOrder& rows)
    {
        m_hashOfSlot.resize(store.slotCount());
        m_indexed.assign(store.slotCount(), false);
        m_entries.reserve(std::size_t(rows.size()));
        for (std::uint32_t slot : rows.inOrder())
            put(slot, hashOf(store, slot));
    }

    void add(const RecordStore& store, std::uint32_t slot)
    {
        if (m_hashOfSlot.size() <= slot) {
            m_hashOfSlot.resize(slot + 1);
            m_indexed.resize(slot + 1, false);
        }
        put(slot, hashOf(store, slot));
    }

    void remove(std::uint32_t slot)
    {
        if (slot >= m_indexed.size() || !m_indexed[slot])
            return;
        auto [begin, end] = m_entries.equal_range(m_hashOfSlot[slot]);
        for (auto it = begin; it != end; ++it) {
            if (it->second == slot) {
                m_entries.erase(it);
                break;
            }
        }
        m_indexed[slot] = false;
    }

    auto candidates(std::size_t hash) const { return m_entries.equal_range(hash); }

private:
    void put(std::uint32_t slot, std::size_t hash)
    {
        m_hashOfSlot[slot] = hash;
        m_indexed[slot] = true;
        m_entries.emplace(hash, slot);
    }

    std::size_t hashOf(const RecordStore& store, std::uint32_t slot) const
    {
        std::size_t h = 0;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const int c = m_columns[i];
            if (store.isNull(slot, c))
                h = mix(h, kNullHash);
            else if (m_types[i] == FieldType::String)
                h = mix(h, qHash(store.text(slot, c)));
            else
                h = mix(h, numberHash(store.number(slot, c)));
        }
        return h;
    }

    std::vector<int> m_columns;
    std::vector<FieldType> m_types;
    std::unordered_multimap<std::size_t, std::uint32_t> m_entries;
    std::vector<std::size_t> m_hashOfSlot;
    std::vector<bool> m_indexed;
};

KeyIndexes::KeyIndexes() = default;
KeyIndexes::~KeyIndexes() = default;

const KeyPlan* KeyIndexes::plan(const QString& keyFields) const
{
    const auto known = m_plans.find(keyFields);
    return known == m_plans.end() ? nullptr : &known->second;
}

const KeyPlan& KeyIndexes::addPlan(const QString& keyFields, KeyPlan plan)
{
    return m_plans.emplace(keyFields, std::move(plan)).first->second;
}

std::uint32_t KeyIndexes::findExact(const KeyPlan& plan, const QVariantList& values, const RecordStore& store,
                                    const RowOrder& rows)
{
    // Each wanted value converted once to its field's type. A row's text is compared
    // with the text asked for, as keyValueMatches does, and so is hashed: not as the
    // field would cut it, since a fetched text may be longer than its field.
    QVarLengthArray<WantedValue, 4> wanted(qsizetype(plan.fields.size()));
    QVarLengthArray<QString, 4> texts(qsizetype(plan.fields.size()));
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const QVariant& value = values[qsizetype(i)];
        if (value.isNull())
            continue;
        QVariant converted;
        try {
            converted = plan.fields[i]->convert(value);
        } catch (const Exception&) {
            return RecordStore::kNoSlot;
        }
        WantedValue& w = wanted[qsizetype(i)];
        w.null = false;
        if (plan.types[i] == FieldType::String) {
            texts[qsizetype(i)] = value.toString();
            w.text = texts[qsizetype(i)];
        } else {
            w.number = numberOf(converted, plan.types[i]);
        }
    }
    return findExact(plan, wanted.data(), store, rows);
}

std::uint32_t KeyIndexes::findExact(const KeyPlan& plan, const WantedValue* values, const RecordStore& store,
                                    const RowOrder& rows)
{
    auto found = m_indexes.find(plan.indexName);
    if (found == m_indexes.end()) {
        auto index = std::make_unique<Index>(plan);
        index->build(store, rows);
        found = m_indexes.emplace(plan.indexName, std::move(index)).first;
    }
    std::size_t h = 0;
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const WantedValue& w = values[i];
        if (w.null)
            h = mix(h, kNullHash);
        else
            h = plan.types[i] == FieldType::String ? mix(h, qHash(w.text)) : mix(h, numberHash(w.number));
    }
    const auto matches = [&](std::uint32_t slot) {
        for (std::size_t i = 0; i < plan.fields.size(); ++i) {
            const int c = plan.fields[i]->index();
            const WantedValue& w = values[i];
            if (store.isNull(slot, c) || w.null) {
                if (store.isNull(slot, c) != w.null)
                    return false;
            } else if (plan.types[i] == FieldType::String ? store.text(slot, c) != w.text
                                                          : store.number(slot, c) != w.number) {
                return false;
            }
        }
        return true;
    };
    std::uint32_t best = RecordStore::kNoSlot;
    int bestPosition = 0;
    auto [begin, end] = found->second->candidates(h);
    for (auto it = begin; it != end; ++it) {
        const std::uint32_t slot = it->second;
        if (!matches(slot))
            continue;
        const int position = rows.positionOf(slot);
        if (position >= 0 && (best == RecordStore::kNoSlot || position < bestPosition)) {
            best = slot;
            bestPosition = position;
        }
    }
    return best;
}

void KeyIndexes::add(const RecordStore& store, std::uint32_t slot)
{
    for (auto& [name, index] : m_indexes)
        index->add(store, slot);
}

void KeyIndexes::dropIndexes()
{
    m_indexes.clear();
}

void KeyIndexes::remove(std::uint32_t slot)
{
    for (auto& [name, index] : m_indexes)
        index->remove(slot);
}

} // namespace orvane
