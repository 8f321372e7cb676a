// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/key_index.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>

namespace orvane {

namespace {

// Finds the row whose key columns equal the wanted values, through hash tables built at the first
// search that needs them. findExact hashes the wanted values the way Index hashes stored rows,
// takes the slots with the same tag, compares them with the store and returns the one that comes
// first in the row order. The tables hold tags and slots, not values, so add and remove must
// follow each change of a row's key, or dropIndexes must discard them. keyValueMatches stands
// apart: it compares one value at a time and also handles partial and case-insensitive searches.
constexpr std::size_t kNullHash = 0x9e3779b97f4a7c15ull;

// The result depends on the order of the calls, so rows and wanted values must both be folded in
// the plan's field order.
std::size_t mix(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// -0.0 and 0.0 compare equal, so they must hash alike; both are hashed as 0.0.
std::size_t numberHash(double value)
{
    return qHash(value == 0 ? 0.0 : value);
}

// findExact compares this with store.number, so dates must be on the same scale in both.
double numberOf(const QVariant& value, FieldType type)
{
    return type == FieldType::DateTime ? double(value.toDateTime().toMSecsSinceEpoch()) : value.toDouble();
}

} // namespace

bool keyValueMatches(const Field& field, const QVariant& actual, const QVariant& wanted, LocateOptions options)
{
    // Null matches null and nothing else, even in a partial search.
    if (actual.isNull() || wanted.isNull())
        return actual.isNull() == wanted.isNull();
    if (field.dataType() == FieldType::String) {
        const QString a = actual.toString();
        const QString w = wanted.toString();
        const Qt::CaseSensitivity cs = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // In a partial search an empty wanted text matches every text that is not null.
        return (options & LocatePartialKey) ? a.startsWith(w, cs) : a.compare(w, cs) == 0;
    }
    if ((options & LocatePartialKey) && field.dataType() != FieldType::DateTime) {
        // A code typed so far matches the codes that begin with it; a text that is
        // no number (letters, blanks only) matches none.
        const QString typed = trimText(wanted.toString());
        // A typed "12" matches 12 and 1250 but not 312; "1.5" or a lone "-" matches nothing.
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
        return digits.match(typed).hasMatch() && floatToStr(actual.toDouble()).startsWith(typed);
    }
    QVariant converted;
    try {
        // convert rounds for integer fields, so 2.6 looks for 3; a value it refuses matches no row
        // instead of raising.
        converted = field.convert(wanted);
    } catch (const Exception&) {
        return false;
    }
    return numberOf(actual, field.dataType()) == numberOf(converted, field.dataType());
}

// The table for one key plan. It holds a slot at most once and remembers the tag the slot went in
// under, so that remove finds the entry even after the row's values have changed.
class KeyIndexes::Index {
public:
    explicit Index(const KeyPlan& plan)
        : m_types(plan.types)
    {
        for (const Field* f : plan.fields)
            m_columns.push_back(f->index());
    }

    // For a new Index only: entries already in the table are not cleared.
    void build(const RecordStore& store, const RowOrder& rows)
    {
        m_tagOfSlot.resize(store.slotCount());
        m_indexed.assign(store.slotCount(), false);
        reserve(std::size_t(rows.size()));
        for (std::uint32_t slot : rows.inOrder())
            put(slot, hashOf(store, slot));
    }

    void add(const RecordStore& store, std::uint32_t slot)
    {
        // The store may have gained slots since build.
        if (m_tagOfSlot.size() <= slot) {
            m_tagOfSlot.resize(slot + 1);
            m_indexed.resize(slot + 1, false);
        }
        put(slot, hashOf(store, slot));
    }

    void remove(std::uint32_t slot)
    {
        // A slot that is not in the table is ignored. The search below has no other end than
        // finding the slot, so it relies on this check.
        if (slot >= m_indexed.size() || !m_indexed[slot])
            return;
        std::size_t at = home(m_tagOfSlot[slot]);
        while (m_entries[at].slot != slot)
            at = (at + 1) & mask();
        // Entries after it that it kept from their home move back, so that every
        // entry stays reachable from its home without a gap.
        for (std::size_t next = (at + 1) & mask(); m_entries[next].slot != kEmpty; next = (next + 1) & mask()) {
            const std::size_t wanted = home(m_entries[next].tag);
            // An entry stays if its home lies after the gap and up to its own place, counted
            // around the end of the table. With the gap at 5, an entry at 7 stays if its home is 6
            // and moves if it is 4. With the gap at 15, an entry at 1 stays if its home is 0 and
            // moves if it is 14.
            const bool stays = at <= next ? (wanted > at && wanted <= next) : (wanted > at || wanted <= next);
            if (!stays) {
                m_entries[at] = m_entries[next];
                // The place just vacated is now the gap to fill.
                at = next;
            }
        }
        m_entries[at] = Entry{};
        --m_count;
        m_indexed[slot] = false;
    }

    // Calls |visit| with every slot whose values hash as |hash|, and a few others.
    template<typename Visit> void forCandidates(std::size_t hash, Visit&& visit) const
    {
        if (m_entries.empty())
            return;
        const std::uint32_t tag = tagOf(hash);
        // Ends because reserve keeps at least a quarter of the table empty. Different keys can
        // share a tag, so the visitor must compare the values itself.
        for (std::size_t at = home(tag); m_entries[at].slot != kEmpty; at = (at + 1) & mask())
            if (m_entries[at].tag == tag)
                visit(m_entries[at].slot);
    }

private:
    // One open-addressed table of (tag, slot) pairs, probed linearly: a search reads
    // one or two cache lines, where a table of nodes reads a bucket, then a node.
    static constexpr std::uint32_t kEmpty = RecordStore::kNoSlot;
    struct Entry {
        std::uint32_t tag = 0;
        std::uint32_t slot = kEmpty;
    };

    // The hash's high bits after a multiplication: the row values' hashes may differ
    // only in a few low bits.
    static std::uint32_t tagOf(std::size_t hash)
    {
        return std::uint32_t((std::uint64_t(hash) * 0x9e3779b97f4a7c15ull) >> 32);
    }
    // The tag's top bits: with 16 entries the shift is 28, and tag 0xA0000000 has its home at 10.
    std::size_t home(std::uint32_t tag) const { return std::size_t(tag) >> m_shift; }
    std::size_t mask() const { return m_entries.size() - 1; }

    // Room for |count| entries at most three quarters full.
    void reserve(std::size_t count)
    {
        std::size_t size = 16;
        int bits = 4;
        // 12 entries still fit in 16 places; a 13th doubles the table to 32.
        while (size * 3 < count * 4) {
            size *= 2;
            ++bits;
        }
        if (size <= m_entries.size())
            return;
        std::vector<Entry> old(size);
        old.swap(m_entries);
        // Set before the entries are placed again, since home depends on it. They move by their
        // stored tags, without reading the store.
        m_shift = 32 - bits;
        for (const Entry& e : old)
            if (e.slot != kEmpty)
                place(e);
    }

    void place(const Entry& e)
    {
        std::size_t at = home(e.tag);
        while (m_entries[at].slot != kEmpty)
            at = (at + 1) & mask();
        m_entries[at] = e;
    }

    // The slot must not be in the table already: a second entry would replace its remembered tag,
    // and remove would take out only one of the two.
    void put(std::uint32_t slot, std::size_t hash)
    {
        const Entry e{tagOf(hash), slot};
        m_tagOfSlot[slot] = e.tag;
        m_indexed[slot] = true;
        reserve(m_count + 1);
        place(e);
        ++m_count;
    }

    // Must stay in step with the hash in findExact; if only one of them changes, rows that exist
    // are no longer found.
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
    std::vector<Entry> m_entries; // a power of two of them, or none
    std::size_t m_count = 0;
    int m_shift = 32;
    std::vector<std::uint32_t> m_tagOfSlot;
    std::vector<bool> m_indexed;
};

// Defined here because destroying the owned indexes needs the complete Index type.
KeyIndexes::KeyIndexes() = default;
KeyIndexes::~KeyIndexes() = default;

const KeyPlan* KeyIndexes::plan(const QString& keyFields) const
{
    // Compared as text, so the same fields in another order make another plan.
    for (const auto& [fields, plan] : m_plans)
        if (fields == keyFields)
            return &plan;
    return nullptr;
}

const KeyPlan& KeyIndexes::addPlan(const QString& keyFields, KeyPlan plan)
{
    if (const KeyPlan* known = this->plan(keyFields))
        return *known;
    return m_plans.emplace_back(keyFields, std::move(plan)).second;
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
        // The entry stays as constructed, which findExact must read as null.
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
    // Plans with the same indexName share one table, so they must name the same columns and types
    // in the same order.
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
    found->second->forCandidates(h, [&](std::uint32_t slot) {
        if (!matches(slot))
            return;
        const int position = rows.positionOf(slot);
        // Candidates come in no useful order, so all are looked at and the lowest position wins:
        // of slot 9 at position 2 and slot 4 at position 7, slot 9 is returned. A slot with a
        // negative position is passed over.
        if (position >= 0 && (best == RecordStore::kNoSlot || position < bestPosition)) {
            best = slot;
            bestPosition = position;
        }
    });
    return best;
}

// The row's values must be in the store by now, since they are hashed here. An index not built yet
// needs no call: it reads the rows when it is built.
void KeyIndexes::add(const RecordStore& store, std::uint32_t slot)
{
    for (auto& [name, index] : m_indexes)
        index->add(store, slot);
}

// The plans stay; the next findExact builds its index again from the rows of that moment.
void KeyIndexes::dropIndexes()
{
    m_indexes.clear();
}

// Works from the remembered tags and never reads the store, so the row's values may already have
// changed.
void KeyIndexes::remove(std::uint32_t slot)
{
    for (auto& [name, index] : m_indexes)
        index->remove(slot);
}

} // namespace orvane
