// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/client_dataset.h"

#include "module/framework/dataset/change_log.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dataset/key_index.h"
#include "platform/rtl/exception.h"
#include "server/placeholders.h"

#include <QCoreApplication>
#include <QVarLengthArray>

#include <algorithm>

namespace orvane {

// Holds a query's rows on the client: fetches them over the connection, keeps them in m_store and
// moves a cursor over them for fields, callers and views. A slot is a row's place in the store,
// while m_order gives the sequence of rows, so the cursor counts positions and bookmarks name
// slots. open and refresh both pass a packet to load, which maps columns to fields, fills slots
// and starts the change log afresh. Navigation first settles an edit in progress, then computes
// calculated fields, then signals. Signals are withheld while display is suspended, and one reset
// makes up for them.
SClientDataSet::SClientDataSet(const QString& name, QObject* parent)
    : QObject(parent),
      m_changes(std::make_unique<ChangeLog>(m_store)),
      m_keys(std::make_unique<KeyIndexes>()),
      m_announceLater(this, [this] { announceAppended(); })
{
    setObjectName(name);
    m_params.setOwnerName(name);
}

SClientDataSet::~SClientDataSet()
{
    if (m_remoteServer)
        m_remoteServer->detach(this);
}

void SClientDataSet::setRemoteServer(SDCOMConnection* connection)
{
    if (m_remoteServer == connection)
        return;
    if (m_remoteServer)
        m_remoteServer->detach(this);
    m_remoteServer = connection;
    if (connection)
        connection->attach(this);
}

void SClientDataSet::fail(const QString& message) const
{
    throw EDatabaseError(QStringLiteral("%1: %2").arg(name(), message));
}

// Each line ends in CR LF, the last one included. The parameters are rebuilt from the placeholders
// in the text, so values set before this call, or before addSqlLine, which comes through here, are
// gone.
void SClientDataSet::setSql(const QStringList& lines)
{
    m_sql = lines;
    m_commandText = lines.isEmpty() ? QString() : lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    m_params.clear();
    const auto parsed = server::parsePlaceholders(commandText(), server::PlaceholderStyle::QuestionMark);
    for (const QString& p : parsed.names)
        m_params.add(p);
}

void SClientDataSet::addSqlLine(const QString& line)
{
    QStringList lines = m_sql;
    lines << line;
    setSql(lines);
}

QString SClientDataSet::commandText() const
{
    return m_commandText;
}

// Data and calculated fields are numbered apart, each from 0: a data index names a store column, a
// calculated index a place in m_active.calc. The returned reference holds until dropFields.
Field& SClientDataSet::addField(const FieldDef& def)
{
    if (active())
        fail(
            QCoreApplication::translate("ClientDataSet", "Cannot add the field '%1' to an open dataset").arg(def.name));
    if (findField(def.name))
        fail(QCoreApplication::translate("ClientDataSet", "Duplicate field name '%1'").arg(def.name));
    if (m_dynamicFields)
        dropFields();
    const bool calculated = def.kind == FieldKind::Calculated;
    auto field = std::make_unique<Field>(this, def, int(calculated ? m_calcFields.size() : m_dataFields.size()));
    (calculated ? m_calcFields : m_dataFields).push_back(field.get());
    m_fieldNames.emplace(field->fieldName(), field.get());
    m_keys->forgetPlans();
    // The column mapping was made for the previous set of fields, so load has to make it again.
    m_source.clear();
    m_sourceOf = {};
    m_fields.push_back(std::move(field));
    return *m_fields.back();
}

// The name map and the two lists hold pointers into m_fields, so they have to be emptied together
// with it.
void SClientDataSet::dropFields()
{
    m_source.clear();
    m_sourceOf = {};
    m_keys->forgetPlans();
    m_fieldNames.clear();
    m_fields.clear();
    m_dataFields.clear();
    m_calcFields.clear();
    m_dynamicFields = false;
}

std::size_t SClientDataSet::FieldNameHash::operator()(QStringView name) const
{
    // Folded as the case-insensitive comparison folds; a surrogate adds a constant,
    // which keeps names equal under that comparison in one bucket.
    std::size_t h = 0;
    // "ID" and "id" both fold to 105 and 100, giving 105 * 31 + 100 = 3355.
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const char16_t folded = u < 0x80 ? (u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u)
                                         : (c.isSurrogate() ? char16_t(1) : c.toCaseFolded().unicode());
        h = h * 31 + folded;
    }
    return h;
}

bool SClientDataSet::FieldNameEqual::operator()(QStringView a, QStringView b) const
{
    // Names are nearly always written as declared: the exact comparison decides first.
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

Field* SClientDataSet::findField(QStringView name) const
{
    const auto found = m_fieldNames.find(name);
    return found == m_fieldNames.end() ? nullptr : found->second;
}

Field& SClientDataSet::fieldByName(QStringView name) const
{
    Field* f = findField(name);
    if (!f)
        fail(QCoreApplication::translate("ClientDataSet", "Field '%1' not found").arg(name));
    return *f;
}

void SClientDataSet::requireActive() const
{
    if (!active())
        fail(QCoreApplication::translate("ClientDataSet", "Cannot perform this operation on a closed dataset"));
}

void SClientDataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (notifying())
        emit stateChanged();
}

// Does nothing when already open. The state turns to Browse only once the fetch and the load have
// succeeded, so a failure in either leaves the dataset closed.
void SClientDataSet::open()
{
    if (active())
        return;
    if (!m_remoteServer)
        fail(QCoreApplication::translate("ClientDataSet", "No remote server is set"));
    server::DataPacket packet =
        m_remoteServer->getRecords(m_providerName, commandText(), m_params.values(), keptColumns());
    if (m_fields.empty() || m_dynamicFields)
        buildFieldsFrom(packet);
    load(packet);
    // Set directly rather than through setState, so that stateChanged goes out after the rows are
    // in place; first() refuses a closed dataset, so this comes before it.
    m_state = DataSetState::Browse;
    first();
    notifyReset();
    if (notifying())
        emit stateChanged();
}

QStringList SClientDataSet::keptColumns() const
{
    // A dataset of its own fields loads only their columns: the values of any other
    // column the query brings would be read and dropped. Fields made from the packet
    // take every column.
    if (m_fields.empty() || m_dynamicFields)
        return {};
    QStringList names;
    for (const Field* f : m_dataFields)
        names << f->origin();
    return names;
}

void SClientDataSet::buildFieldsFrom(const server::DataPacket& packet)
{
    dropFields();
    for (const server::ColumnDesc& column : packet.columns) {
        // Of columns whose names differ at most in case, the first makes the field and the rest
        // are skipped.
        if (findField(column.name))
            continue;
        FieldDef def;
        def.name = column.name;
        def.type = column.type;
        def.size = column.size;
        auto field = std::make_unique<Field>(this, def, int(m_dataFields.size()));
        m_dataFields.push_back(field.get());
        m_fieldNames.emplace(field->fieldName(), field.get());
        m_fields.push_back(std::move(field));
    }
    m_dynamicFields = true;
}

// Empties rows, order, pending changes, edit buffer and key indexes together, so that none of them
// refers to a row that is gone. Signals nothing; close and open announce the result.
void SClientDataSet::resetRows()
{
    // On the stack: a small dataset opened once per row of a walk comes here twice.
    QVarLengthArray<FieldType, 64> types;
    for (Field* f : m_dataFields)
        types.push_back(f->dataType());
    m_store.setColumns(std::span<const FieldType>(types.constData(), std::size_t(types.size())));
    m_order.clear();
    m_changes->clear();
    m_buffer.clear();
    m_modified = false;
    m_cursor = -1;
    // Both ends at once is how an empty set reads, so a loop until m_eof takes no step.
    m_eof = m_bof = true;
    m_active.fromBuffer = false;
    m_active.slot = kNoSlot;
    m_active.calc.assign(m_calcFields.size(), QVariant());
    m_keys->dropIndexes();
}

// Fills the store from |packet|, whose texts may be moved out, so the packet is spent afterwards.
// Without |keepSlots| the old rows are dropped first. With it they stay until matched by key; when
// no field is in the key, or there were no rows, it works as a first load.
void SClientDataSet::load(server::DataPacket& packet, bool keepSlots)
{
    // Each data field reads the packet column of its origin; a missing one fails.
    // A query opened again describes its columns with the same shared list.
    if (m_sourceOf.constData() != packet.columns.constData() || m_sourceOf.size() != packet.columns.size()
        || m_source.size() != m_dataFields.size()) {
        m_source.clear();
        m_sourceOf = {};
        for (Field* f : m_dataFields) {
            const int at = packet.indexOf(f->origin());
            if (at < 0)
                fail(QCoreApplication::translate("ClientDataSet", "Field '%1' not found").arg(f->fieldName()));
            m_source.push_back(at);
        }
        // Kept only once each field has found its column: after a failure it is empty, and the
        // next load maps again. Holding the list also keeps its address from being reused by
        // another list, which the pointer comparison above relies on.
        m_sourceOf = packet.columns;
        // A column of the field's own type is taken over as it came (a fetched text
        // longer than its field is kept); any other is converted value by value.
        m_direct.clear();
        for (std::size_t c = 0; c < m_dataFields.size(); ++c)
            m_direct.push_back(packet.columns[m_source[c]].type == m_dataFields[c]->dataType());
    }
    const std::vector<int>& source = m_source;
    const std::vector<bool>& direct = m_direct;
    const auto valueAt = [&](qsizetype row, std::size_t c) {
        const QVariant value = packet.value(row, source[c]);
        return direct[c] ? value : m_dataFields[c]->convert(value);
    };
    // Only a refresh looks for its rows by key.
    std::vector<std::size_t> keys;
    for (std::size_t c = 0; keepSlots && c < m_dataFields.size(); ++c)
        if (m_dataFields[c]->inKey())
            keys.push_back(c);
    const qsizetype rows = packet.rowCount();
    const auto sameKey = [&](std::uint32_t slot, qsizetype row) {
        for (std::size_t c : keys) {
            const bool same = direct[c] ? m_store.equals(slot, int(c), packet.column(source[c]), row)
                                        : m_store.value(slot, int(c)) == valueAt(row, c);
            if (!same)
                return false;
        }
        return true;
    };

    // Row r goes to slot r whenever the slots allow it: on a first load, and on a
    // refresh whose rows come back in the order and with the keys they had (the
    // usual case), each keeping its slot and bookmark. The values then go over a
    // column at a time, texts moved out of the packet rather than copied.
    bool inPlace = !keepSlots || keys.empty() || m_order.empty();
    if (inPlace) {
        resetRows();
    } else {
        const std::vector<std::uint32_t>& old = m_order.inOrder();
        // No slot may be free and no row may have gone, as slots 0 to count - 1 are about to
        // become the whole order. Extra rows at the end fit: keys 1, 2 coming back as 1, 2, 3 keep
        // slots 0 and 1 and add slot 2.
        inPlace = !m_store.hasFreeSlots() && old.size() == m_store.slotCount() && qsizetype(old.size()) <= rows;
        for (std::size_t r = 0; inPlace && r < old.size(); ++r)
            inPlace = old[r] == r && sameKey(std::uint32_t(r), qsizetype(r));
    }
    if (inPlace) {
        const auto count = std::uint32_t(rows);
        m_store.allocateUpTo(count);
        QVarLengthArray<int, 128> uses(packet.columns.size(), 0);
        for (std::size_t c = 0; c < m_dataFields.size(); ++c)
            ++uses[source[c]];
        for (std::size_t c = 0; c < m_dataFields.size() && rows > 0; ++c) {
            if (direct[c]) {
                // Texts may be moved out only when a single field reads the column; a second field
                // of the same origin would find them gone.
                const bool take = uses[source[c]] == 1;
                m_store.fillColumn(int(c), packet.column(source[c]), count, take);
            } else {
                for (qsizetype r = 0; r < rows; ++r)
                    m_store.setValue(std::uint32_t(r), int(c), valueAt(r, c));
            }
        }
        m_order.assignFirst(count);
    } else {
        // A refresh that finds its rows elsewhere: rows whose key comes again keep
        // their slot, found by key, so a grid's selection survives.
        const auto put = [&](std::uint32_t slot, qsizetype row) {
            for (std::size_t c = 0; c < m_dataFields.size(); ++c) {
                if (direct[c])
                    m_store.setFrom(slot, int(c), packet.column(source[c]), row);
                else
                    m_store.setValue(slot, int(c), valueAt(row, c));
            }
        };
        QStringList keyNames;
        for (std::size_t c : keys)
            keyNames << m_dataFields[c]->fieldName();
        const QString keyList = keyNames.join(QLatin1Char(';'));
        const std::vector<std::uint32_t> oldOrder = m_order.inOrder();
        std::vector<bool> reused(m_store.slotCount(), false);
        std::vector<std::uint32_t> order;
        order.reserve(std::size_t(rows));
        // The slot at the same position is tried first, which saves a key search. With keys 10,
        // 20, 30 in slots 0, 1, 2 and 10, 30, 40 coming back, 10 keeps slot 0, 30 is found in slot
        // 2, 40 gets a new slot, and slot 1 is released below.
        for (qsizetype r = 0; r < rows; ++r) {
            std::uint32_t slot = std::size_t(r) < oldOrder.size() ? oldOrder[std::size_t(r)] : kNoSlot;
            if (slot != kNoSlot && !sameKey(slot, r))
                slot = kNoSlot;
            if (slot == kNoSlot) {
                QVariantList key;
                for (std::size_t c : keys)
                    key << valueAt(r, c);
                slot = findRow(keyList, key, 0);
            }
            // A slot is kept once only: a second row with the same key gets a slot of its own.
            if (slot != kNoSlot && slot < reused.size() && !reused[slot]) {
                reused[slot] = true;
            } else {
                slot = m_store.allocate();
            }
            put(slot, r);
            order.push_back(slot);
        }
        // Released after the loop, so that a new row is not given a slot the key search may still
        // return.
        for (std::uint32_t slot : oldOrder)
            if (!reused[slot])
                m_store.release(slot);
        m_order.assign(std::move(order));
    }
    // The indexes were built over the old rows, so they go now, after the last findRow above.
    if (keepSlots) {
        m_buffer.clear();
        m_modified = false;
        m_keys->dropIndexes();
    }
    m_changes->fetched(m_order.inOrder());
}

// An edit in progress and all pending changes go with the rows; nothing is posted first.
void SClientDataSet::close()
{
    if (!active())
        return;
    m_state = DataSetState::Inactive;
    resetRows();
    if (m_dynamicFields)
        dropFields();
    notifyReset();
    if (notifying())
        emit stateChanged();
}

int SClientDataSet::recordCount() const
{
    return active() ? m_order.size() : 0;
}

// Counts from 1; 0 stands for a closed dataset, no current row or an insert in progress.
int SClientDataSet::recNo() const
{
    if (!active() || m_cursor < 0 || m_state == DataSetState::Insert)
        return 0;
    return m_cursor + 1;
}

std::uint32_t SClientDataSet::currentSlot() const
{
    return m_cursor >= 0 && m_cursor < m_order.size() ? m_order.at(m_cursor) : kNoSlot;
}

// Ends an edit or insert before the cursor or the rows move. It is posted when modified, and
// cancelled when not, or when the m_unfinishedInsert hook judges an insert unfinished. An error
// from post leaves here before the caller has moved.
void SClientDataSet::checkBrowseMode()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (m_modified && !unfinishedInsert())
            post();
        else
            cancel();
    }
}

bool SClientDataSet::unfinishedInsert() const
{
    return m_state == DataSetState::Insert && m_unfinishedInsert && m_unfinishedInsert(*this);
}

// Reads the store and not the edit buffer, so during an edit it does not show what the buffer
// holds.
QVariant SClientDataSet::storedValue(const Field& field) const
{
    const std::uint32_t slot = currentSlot();
    if (!active() || field.calculated() || m_state == DataSetState::Insert || slot == kNoSlot)
        return {};
    return m_store.value(slot, field.index());
}

void SClientDataSet::requireBrowsable()
{
    checkBrowseMode();
}

// Callers settle an edit first and set m_bof and m_eof afterwards. A position past either end is
// clamped, so 7 among 3 rows becomes 2, and an empty set gives -1. Calculated fields come before
// the signal, so that listeners read those of the new row.
void SClientDataSet::moveCursor(int position)
{
    const int count = m_order.size();
    m_cursor = count == 0 ? -1 : std::clamp(position, 0, count - 1);
    calculateCurrent();
    if (notifying() && rowShown(m_cursor))
        emit currentRowChanged(m_cursor);
}

void SClientDataSet::first()
{
    requireBrowsable();
    moveCursor(0);
    m_bof = true;
    m_eof = m_order.empty();
}

void SClientDataSet::last()
{
    requireBrowsable();
    moveCursor(m_order.size() - 1);
    m_eof = true;
    m_bof = m_order.empty();
}

// On the last row the cursor stays and only m_eof turns true, so a loop until the end visits each
// row once: with 2 rows, the first call moves to 1, and the second finds 1 + 1 >= 2.
void SClientDataSet::next()
{
    requireBrowsable();
    if (m_cursor + 1 >= m_order.size()) {
        m_eof = true;
        return;
    }
    moveCursor(m_cursor + 1);
    m_bof = m_eof = false;
}

void SClientDataSet::prior()
{
    requireBrowsable();
    if (m_cursor <= 0) {
        m_bof = true;
        return;
    }
    moveCursor(m_cursor - 1);
    m_bof = m_eof = false;
}

// Makes the buffer or |slot| the active record and runs the handler on it. The values start out
// null, so a field the handler does not set cannot show the previous row's value.
void SClientDataSet::calculate(bool fromBuffer, std::uint32_t slot)
{
    m_active.fromBuffer = fromBuffer;
    m_active.slot = slot;
    m_active.stale = false;
    // Assigned rather than cleared in place: a scope that took the record leaves none.
    m_active.calc.assign(m_calcFields.size(), QVariant());
    if (!m_onCalcFields || m_calcFields.empty() || (!fromBuffer && slot == kNoSlot))
        return;
    // Puts the flag back even when the handler throws. Restoring the saved value rather than false
    // keeps an outer run marked when runs nest.
    struct Flag {
        bool& flag;
        bool saved;
        ~Flag() { flag = saved; }
    } calculating{m_calculating, m_calculating};
    m_calculating = true;
    m_onCalcFields(*this);
}

void SClientDataSet::recalculate()
{
    if (m_state != DataSetState::Browse || m_cursor < 0)
        return;
    calculateCurrent();
    if (notifying() && rowShown(m_cursor))
        emit rowChanged(m_cursor);
}

void SClientDataSet::calculateCurrent()
{
    const bool editing = m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    calculate(editing, editing ? kNoSlot : currentSlot());
}

QVariant SClientDataSet::activeValue(const Field& field)
{
    if (field.calculated()) {
        // Not while the handler runs: it reads what it has set so far.
        if (m_active.stale && !m_calculating)
            calculate(true, kNoSlot);
        return std::size_t(field.index()) < m_active.calc.size() ? m_active.calc[std::size_t(field.index())]
                                                                 : QVariant();
    }
    if (m_active.fromBuffer)
        return m_buffer[std::size_t(field.index())];
    if (m_active.slot == kNoSlot || !active())
        return {};
    return m_store.value(m_active.slot, field.index());
}

void SClientDataSet::refresh()
{
    requireActive();
    checkBrowseMode();
    // load starts the change log afresh, so pending changes would be lost. The check follows
    // checkBrowseMode because posting the current edit can itself add one.
    if (changeCount() > 0)
        fail(QCoreApplication::translate("ClientDataSet", "Must apply updates before refreshing data"));
    // Stay on the same row when the key says which it is, else on the same position.
    std::vector<Field*> keys;
    for (Field* f : m_dataFields)
        if (f->inKey())
            keys.push_back(f);
    QVariantList keyValues;
    QStringList keyNames;
    const std::uint32_t slot = currentSlot();
    if (slot != kNoSlot)
        for (Field* f : keys) {
            keyNames << f->fieldName();
            keyValues << m_store.value(slot, f->index());
        }
    // Taken before load, which may set the cursor to -1. The fetch also comes before load, so a
    // failed request leaves the rows as they were.
    const int position = m_cursor;
    server::DataPacket packet =
        m_remoteServer->getRecords(m_providerName, commandText(), m_params.values(), keptColumns());
    load(packet, true);
    const std::uint32_t same = keyValues.isEmpty() ? kNoSlot : findRow(keyNames.join(QLatin1Char(';')), keyValues, 0);
    // The key's row may have come back at another position; if it is gone, the old position is
    // used, clamped to the rows there are now.
    moveCursor(same != kNoSlot ? m_order.positionOf(same) : position);
    m_bof = m_cursor <= 0;
    m_eof = m_order.empty();
    notifyReset();
}

// Holds the generation plus 1 in the upper 32 bits and the slot in the lower. The added 1 keeps
// slot 0 at generation 0 from giving 0, which means no bookmark. Slot 5 at generation 0 gives
// 4294967301.
Bookmark SClientDataSet::bookmark() const
{
    const std::uint32_t slot = currentSlot();
    if (slot == kNoSlot || m_state == DataSetState::Insert)
        return 0;
    return (Bookmark(m_store.generation(slot) + 1) << 32) | slot;
}

Bookmark SClientDataSet::bookmarkAt(int row) const
{
    if (row < 0 || row >= m_order.size())
        return 0;
    const std::uint32_t slot = m_order.at(row);
    return (Bookmark(m_store.generation(slot) + 1) << 32) | slot;
}

// A matching generation is not enough: a fetched row deleted but not yet saved keeps its slot, and
// only its missing position tells that it left.
bool SClientDataSet::bookmarkValid(Bookmark bookmark) const
{
    const auto slot = std::uint32_t(bookmark & 0xFFFFFFFFu);
    if (!active() || bookmark == 0 || slot >= m_store.slotCount())
        return false;
    return Bookmark(m_store.generation(slot) + 1) == (bookmark >> 32) && m_order.positionOf(slot) >= 0;
}

void SClientDataSet::gotoBookmark(Bookmark bookmark)
{
    checkBrowseMode();
    if (!bookmarkValid(bookmark))
        fail(QCoreApplication::translate("ClientDataSet", "Record not found"));
    moveCursor(m_order.positionOf(std::uint32_t(bookmark & 0xFFFFFFFFu)));
    m_bof = m_eof = false;
}

void SClientDataSet::disableControls()
{
    ++m_disableCount;
}

// Calls nest, and only the one that brings the count to 0 signals. A call without a matching
// disableControls is ignored, so the count cannot go below 0.
void SClientDataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_announcedRows = displayRowCount();
        emit dataReset();
    }
}

void SClientDataSet::notifyReset()
{
    if (!notifying())
        return;
    // Brought up to date before the signal, so that rows covered by the reset are not announced
    // again as appended.
    m_announcedRows = displayRowCount();
    emit dataReset();
}

void SClientDataSet::beginAppendBatch()
{
    // Views know every row now, or hear of all of them when their display resumes.
    if (m_appendBatches++ == 0)
        m_announcedRows = displayRowCount();
}

void SClientDataSet::endAppendBatch()
{
    if (m_appendBatches == 0)
        return;
    // Announced before the count falls to 0, since announceAppended does nothing outside a batch.
    // Inner batches only count down.
    if (m_appendBatches == 1)
        announceAppended();
    --m_appendBatches;
}

void SClientDataSet::announceAppended()
{
    // While display is suspended the reset that resumes it tells views of every row.
    if (m_appendBatches == 0 || !notifying())
        return;
    const int count = displayRowCount();
    if (count <= m_announcedRows)
        return;
    // The rows added since the last announcement go out as one range: with 10 announced and 13
    // present, 10 to 12.
    emit rowsAboutToBeInserted(m_announcedRows, count - 1);
    m_announcedRows = count;
    emit rowsInserted();
    emit currentRowChanged(m_cursor);
}

} // namespace orvane
