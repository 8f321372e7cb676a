// SPDX-License-Identifier: Apache-2.0
#pragma once

// Searches of a client dataset by key fields (locate, lookup, finding a row again on
// refresh).
//
// A key plan is a list of field names as a caller wrote it ("cod_empl;nro_cont"),
// resolved to the dataset's fields once. A key index maps the hash of a row's values
// in some data fields to the slots holding them, so an exact search checks the few
// rows with that hash instead of walking them all; candidates are compared value by
// value, so collisions are harmless.
//
// KeyIndexes belongs to one dataset. Its plans point at that dataset's fields and
// must be forgotten whenever the fields change. Its indexes name slots of the
// dataset's record store: each is built on the first exact search over its fields
// and kept current by remove before and add after every write of a row; dropping
// them is always safe, the next search builds them again. Nothing here raises an
// error: a searched value that does not convert to its field's type matches no row.

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/field.h"
#include "module/framework/dataset/record_store.h"
#include "module/framework/dataset/row_order.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace orvane {

struct KeyPlan {
    std::vector<Field*> fields;
    std::vector<FieldType> types;
    QString indexName; // the names in lower case: one index however a list is spelled
    bool anyCalculated = false;
};

// Whether a row's value of |field| is what a search asked for. Nulls match only
// nulls; texts compare whole, or as a prefix with a partial key, with or without
// case; with a partial key a number matches the numbers whose digits begin with the
// typed ones; anything else compares in the field's type.
bool keyValueMatches(const Field& field, const QVariant& actual, const QVariant& wanted, LocateOptions options);

// Whether a row matches |values| in every field of |plan|; valueOf(field) reads the
// row's value. A template, so a walk over the rows calls no function object per row.
template<typename ValueOf>
bool rowMatches(const KeyPlan& plan, const QVariantList& values, LocateOptions options, ValueOf&& valueOf)
{
    for (std::size_t i = 0; i < plan.fields.size(); ++i)
        if (!keyValueMatches(*plan.fields[i], valueOf(*plan.fields[i]), values[qsizetype(i)], options))
            return false;
    return true;
}

// One searched value of an exact search, in the terms its field compares: a null,
// a number (a date as its milliseconds), or the text a row's text must equal whole.
struct WantedValue {
    bool null = true;
    double number = 0;
    QStringView text;
};

class KeyIndexes {
public:
    KeyIndexes();
    ~KeyIndexes();
    KeyIndexes(const KeyIndexes&) = delete;
    KeyIndexes& operator=(const KeyIndexes&) = delete;

    // The plan made for this spelling of a field list, or null.
    const KeyPlan* plan(const QString& keyFields) const;
    // Keeps |plan| for |keyFields|; the reference stays valid as other plans are added.
    const KeyPlan& addPlan(const QString& keyFields, KeyPlan plan);
    void forgetPlans() { m_plans.clear(); }

    // The first slot in |rows| whose values in the data fields of |plan| equal |values|
    // taken in the fields' types, or RecordStore::kNoSlot. Builds the index over the
    // plan's fields from |rows| when there is none yet.
    std::uint32_t findExact(const KeyPlan& plan, const QVariantList& values, const RecordStore& store,
                            const RowOrder& rows);
    // The same with the values already in their fields' terms, one per plan field.
    std::uint32_t findExact(const KeyPlan& plan, const WantedValue* values, const RecordStore& store,
                            const RowOrder& rows);

    // A row's values were written to |slot| (add) or are about to be written or the
    // row is about to go (remove).
    void add(const RecordStore& store, std::uint32_t slot);
    void remove(std::uint32_t slot);
    void dropIndexes();

private:
    class Index;

    std::map<QString, std::unique_ptr<Index>> m_indexes; // by the plan's index name
    // By the field list as written. A dataset is searched by a few lists, each again
    // and again: comparing the text with each is cheaper than hashing it.
    std::deque<std::pair<QString, KeyPlan>> m_plans;
};

} // namespace orvane
