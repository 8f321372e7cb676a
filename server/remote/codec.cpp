/*
 * Converts single values, data packets, change sets and saved novelties to protobuf messages
 * (toWire) and back (fromWire). A packet crosses column by column. A change set takes one of two
 * forms: whole-row inserts whose columns each hold one kind can go as columns, by way of
 * insertedKinds, and the rest go row by row through the single-value overloads. The writers append
 * to the message they are given, so it must come in empty. The readers measure lists against the
 * row or column count and raise EDatabaseError on a mismatch. Nothing is kept between calls.
 */
#include "server/remote/codec.h"


#include "platform/rtl/exception.h"

#include <QDateTime>

#include <limits>
#include <bit>
#include <optional>
#include <variant>
#include <vector>

namespace orvane::server::remote {

namespace {

// Any wire type without a case here, not just STRING, reads as String, so the column's values are
// then looked for in its texts list.
FieldType typeOf(remote::ColumnType type)
{
    switch (type) {
    case remote::SMALLINT: return FieldType::Smallint;
    case remote::INTEGER: return FieldType::Integer;
    case remote::FLOAT: return FieldType::Float;
    case remote::DATETIME: return FieldType::DateTime;
    default: return FieldType::String;
    }
}

remote::ColumnType wireType(FieldType type)
{
    switch (type) {
    case FieldType::Smallint: return remote::SMALLINT;
    case FieldType::Integer: return remote::INTEGER;
    case FieldType::Float: return remote::FLOAT;
    case FieldType::DateTime: return remote::DATETIME;
    case FieldType::String: return remote::STRING;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new FieldType lacks a case.
    return remote::STRING;
}

// The wall clock, counted as UTC, as the packets hold dates.
qint64 wallClockMsecs(const QDateTime& value)
{
    // A UTC value already has its wall clock equal to its instant. Any other keeps its date and
    // time digits and is relabelled as UTC: 09:30 in a zone five hours behind UTC is sent as 09:30
    // UTC, not 14:30, so the reader sees the same digits whatever its own zone.
    if (value.timeSpec() == Qt::UTC)
        return value.toMSecsSinceEpoch();
    return QDateTime(value.date(), value.time(), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

void toWire(const QVariant& value, Value* out)
{
    // Tested before the type, because a null QVariant can still carry one. That type does not
    // cross: fromWire gives back an invalid QVariant.
    if (value.isNull())
        return; // no kind: null
    // Keep these groups in step with kindOf, which must name the same kind for the same type when
    // inserts are sent by column. An unsigned 64-bit integer has no case and ends in the
    // exception.
    switch (value.typeId()) {
    case QMetaType::Bool: out->set_boolean(value.toBool()); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: out->set_integer(value.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: out->set_real(value.toDouble()); return;
    case QMetaType::QString: out->set_text(value.toString().toStdString()); return;
    case QMetaType::QDateTime: out->set_date(wallClockMsecs(value.toDateTime())); return;
    // A bare date travels as its midnight and comes back as a QDateTime, since the wire has one
    // kind for both.
    case QMetaType::QDate: out->set_date(wallClockMsecs(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC))); return;
    default: break;
    }
    throw EDatabaseError(QStringLiteral("A value of type %1 cannot be sent to the server").arg(QString::fromLatin1(value.typeName())));
}

QVariant fromWire(const Value& value)
{
    switch (value.kind_case()) {
    case Value::kInteger: {
        // Integers of every width share one 64-bit field, so the original width is lost. What fits
        // an int returns as int, the rest as qint64: 2147483647 is an int, 2147483648 a qint64.
        const qint64 v = value.integer();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
        return v;
    }
    case Value::kReal: return value.real();
    case Value::kText: return QString::fromStdString(value.text());
    case Value::kDate: return QDateTime::fromMSecsSinceEpoch(value.date(), Qt::UTC);
    case Value::kBoolean: return value.boolean();
    case Value::KIND_NOT_SET: break;
    }
    return {};
}

// The wire type is taken from the column's description but the list to fill from the data's own
// type. The reader picks its list by the wire type, so the two must lead to the same list;
// Smallint and Integer share one.
void toWire(const DataPacket& packet, Packet* out)
{
    out->set_rows(packet.rowCount());
    for (qsizetype c = 0; c < packet.columns.size(); ++c) {
        const ColumnDesc& desc = packet.columns[c];
        Column* column = out->add_columns();
        column->set_name(desc.name.toStdString());
        column->set_type(wireType(desc.type));
        column->set_size(desc.size);
        // Without rows only the descriptions travel, and the column data is not touched. The
        // reader likewise stops after the descriptions when the row count is 0.
        if (packet.rowCount() == 0) {
            column->set_kept(true);
            continue;
        }
        const PacketColumn& data = packet.column(c);
        column->set_kept(data.kept);
        // A column that is not kept sends its description and the flag, with neither null marks
        // nor values.
        if (!data.kept)
            continue;
        // One byte per row, zero bytes included, so the string's length is the row count and the
        // reader checks it as such.
        column->set_null(std::string(data.null.begin(), data.null.end()));
        switch (data.type) {
        case FieldType::Smallint:
        case FieldType::Integer: column->mutable_integers()->Add(data.integers.begin(), data.integers.end()); break;
        case FieldType::Float: column->mutable_floats()->Add(data.floats.begin(), data.floats.end()); break;
        case FieldType::DateTime: column->mutable_dates()->Add(data.dates.begin(), data.dates.end()); break;
        case FieldType::String:
            column->mutable_texts()->Reserve(int(data.texts.size()));
            for (const QString& text : data.texts)
                column->add_texts(text.toStdString());
            break;
        }
    }
}

// Works in two passes: the first measures every kept column, the second copies and takes those
// lengths for granted.
DataPacket fromWire(const Packet& wire)
{
    DataPacket packet;
    for (const Column& column : wire.columns())
        packet.columns.append({QString::fromStdString(column.name()), typeOf(column.type()), column.size()});
    const qsizetype rows = qsizetype(wire.rows());
    if (rows == 0)
        return packet;
    for (int c = 0; c < wire.columns_size(); ++c) {
        const Column& column = wire.columns(c);
        // Throws only when the size differs from the row count: with 3 rows, 2 floats are refused
        // and 3 pass. It is called for the null marks and then for the one list that the column's
        // type selects.
        const auto wrongSize = [&](std::size_t size) {
            if (size != std::size_t(rows))
                throw EDatabaseError(QStringLiteral("The server sent a column %1 of %2 values for %3 rows")
                                         .arg(QString::fromStdString(column.name()))
                                         .arg(size)
                                         .arg(rows));
        };
        if (!column.kept())
            continue;
        wrongSize(column.null().size());
        switch (typeOf(column.type())) {
        case FieldType::Smallint:
        case FieldType::Integer: wrongSize(std::size_t(column.integers_size())); break;
        case FieldType::Float: wrongSize(std::size_t(column.floats_size())); break;
        case FieldType::DateTime: wrongSize(std::size_t(column.dates_size())); break;
        case FieldType::String: wrongSize(std::size_t(column.texts_size())); break;
        }
    }
    packet.reserve(rows);
    for (int c = 0; c < wire.columns_size(); ++c) {
        const Column& wc = wire.columns(c);
        PacketColumn& data = packet.column(c);
        if (!wc.kept()) {
            // Keeps the type, empties the lists and clears the kept flag. The initializer is
            // positional, so it has to follow the field order of PacketColumn.
            data = PacketColumn{data.type, {}, {}, {}, {}, {}, false};
            continue;
        }
        data.null.assign(wc.null().begin(), wc.null().end());
        switch (data.type) {
        case FieldType::Smallint:
        case FieldType::Integer: data.integers.assign(wc.integers().begin(), wc.integers().end()); break;
        case FieldType::Float: data.floats.assign(wc.floats().begin(), wc.floats().end()); break;
        case FieldType::DateTime: data.dates.assign(wc.dates().begin(), wc.dates().end()); break;
        case FieldType::String:
            data.texts.reserve(std::size_t(rows));
            for (const std::string& text : wc.texts())
                data.texts.push_back(QString::fromStdString(text));
            break;
        }
    }
    // The columns were filled whole rather than row by row, so the rows are closed afterwards, one
    // endRow for each.
    for (qsizetype r = 0; r < rows; ++r)
        packet.endRow();
    return packet;
}

namespace {

// The kind a value crosses as (toWire's), KIND_NOT_SET for a null.
Value::KindCase kindOf(const QVariant& value)
{
    // A null fits a column of any kind, so it is reported apart and insertedKinds skips it.
    if (value.isNull())
        return Value::KIND_NOT_SET;
    switch (value.typeId()) {
    case QMetaType::Bool: return Value::kBoolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return Value::kInteger;
    case QMetaType::Double:
    case QMetaType::Float: return Value::kReal;
    case QMetaType::QString: return Value::kText;
    case QMetaType::QDateTime:
    case QMetaType::QDate: return Value::kDate;
    default: break;
    }
    throw EDatabaseError(QStringLiteral("A value of type %1 cannot be sent to the server").arg(QString::fromLatin1(value.typeName())));
}

// The kind of each column's values, when every change inserts a whole row and each
// column holds one kind (KIND_NOT_SET: only nulls); otherwise nothing.
std::optional<std::vector<Value::KindCase>> insertedKinds(const server::Delta& delta)
{
    // One value that breaks the pattern sends the whole delta row by row, not just its column. A
    // column holding null, 5, 7 is kInteger; one holding 5 and 2.5 mixes kInteger and kReal and
    // gives nothing. A type that kindOf does not know raises its exception here.
    const std::size_t width = std::size_t(delta.columns.size());
    std::vector<Value::KindCase> kinds(width, Value::KIND_NOT_SET);
    if (delta.changes.empty())
        return std::nullopt;
    for (const RowChange& change : delta.changes) {
        // The column form has no place for old values or changed flags, so a change carrying
        // either cannot use it. The width test also makes the indexing by column below valid.
        if (change.kind != ChangeKind::Insert || change.newValues.size() != width || !change.oldValues.empty() || !change.changed.empty())
            return std::nullopt;
        for (std::size_t c = 0; c < width; ++c) {
            const Value::KindCase kind = kindOf(change.newValues[c]);
            if (kind == Value::KIND_NOT_SET || kind == kinds[c])
                continue;
            if (kinds[c] != Value::KIND_NOT_SET)
                return std::nullopt;
            kinds[c] = kind;
        }
    }
    return kinds;
}

// Expects the kinds that insertedKinds returned for this same delta: rows are indexed by column
// without another check, and each value is read as its column's kind.
void toWire(const server::Delta& delta, const std::vector<Value::KindCase>& kinds, InsertedRows* out)
{
    const std::size_t rows = delta.changes.size();
    out->set_rows(int(rows));
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        ValueColumn* column = out->add_columns();
        // The same value in every row (the company, the concept, the date of a
        // capture) goes once.
        const auto wireOf = [&](std::size_t r) -> std::variant<std::monostate, qint64, quint64, QString, bool> {
            const QVariant& v = delta.changes[r].newValues[c];
            if (v.isNull())
                return std::monostate{};
            switch (kinds[c]) {
            case Value::kInteger: return v.toLongLong();
            case Value::kReal: return std::bit_cast<quint64>(v.toDouble());
            case Value::kText: return v.toString();
            case Value::kDate:
                return v.typeId() == QMetaType::QDate ? wallClockMsecs(QDateTime(v.toDate(), QTime(0, 0), Qt::UTC)) : wallClockMsecs(v.toDateTime());
            case Value::kBoolean: return v.toBool();
            case Value::KIND_NOT_SET: break;
            }
            return std::monostate{};
        };
        // A single row needs no shortcut, since one entry is already one per row; the reader also
        // asks for more than one row before it repeats an entry.
        bool constant = rows > 1 && kinds[c] != Value::KIND_NOT_SET;
        if (constant) {
            const auto first = wireOf(0);
            // A null in the first row rules the shortcut out here, and a later null does so by
            // differing from the first value. A column sent once therefore has no null marks.
            constant = !std::holds_alternative<std::monostate>(first);
            for (std::size_t r = 1; constant && r < rows; ++r)
                constant = wireOf(r) == first;
        }
        const std::size_t written = constant ? 1 : rows;
        // Stays empty while no null is met; the first null makes it one zero byte per row. The
        // values 5, null, 7 give the integers 5, 0, 7 and the marks 0, 1, 0.
        std::string null;
        for (std::size_t r = 0; r < written; ++r) {
            const QVariant& v = delta.changes[r].newValues[c];
            const bool isNull = v.isNull();
            if (isNull && null.empty())
                null.assign(rows, '\0');
            if (isNull)
                null[r] = 1;
            // A null still adds a filler entry, so that an entry's index is its row number. A
            // column of nulls only has no kind and adds no entries: its marks alone describe it.
            switch (kinds[c]) {
            case Value::kInteger: column->add_integers(isNull ? 0 : v.toLongLong()); break;
            case Value::kReal: column->add_reals(isNull ? 0 : v.toDouble()); break;
            case Value::kText: column->add_texts(isNull ? std::string() : v.toString().toStdString()); break;
            case Value::kDate:
                column->add_dates(isNull                                  ? 0
                                  : v.typeId() == QMetaType::QDate ? wallClockMsecs(QDateTime(v.toDate(), QTime(0, 0), Qt::UTC))
                                                                          : wallClockMsecs(v.toDateTime()));
                break;
            case Value::kBoolean: column->add_booleans(!isNull && v.toBool()); break;
            case Value::KIND_NOT_SET: break;
            }
        }
        column->set_null(std::move(null));
    }
}

// The inverse of the column form. Values start as null and are filled column by column; old values
// and changed flags stay empty, as insertedKinds required of the sender.
std::vector<RowChange> fromWire(const InsertedRows& wire, std::size_t width, const QString& provider)
{
    const auto malformed = [&] {
        return EDatabaseError(QStringLiteral("The inserted rows of %1 do not have one value per row and column").arg(provider));
    };
    // The sign is tested before the conversion to an unsigned size, where a negative count would
    // become a huge one.
    if (wire.rows() < 0 || std::size_t(wire.columns_size()) != width)
        throw malformed();
    const std::size_t rows = std::size_t(wire.rows());
    std::vector<RowChange> changes(rows);
    for (RowChange& change : changes) {
        change.kind = ChangeKind::Insert;
        change.newValues.resize(width);
    }
    for (std::size_t c = 0; c < width; ++c) {
        const ValueColumn& column = wire.columns(int(c));
        const std::size_t filled = std::size_t(column.integers_size()) + std::size_t(column.reals_size()) + std::size_t(column.texts_size())
            + std::size_t(column.dates_size()) + std::size_t(column.booleans_size());
        const int lists = int(column.integers_size() > 0) + int(column.reals_size() > 0) + int(column.texts_size() > 0)
            + int(column.dates_size() > 0) + int(column.booleans_size() > 0);
        const std::string& null = column.null();
        // One kind's list of one entry per row, of one entry for a value in every row,
        // or none for a column of nulls only.
        const bool constant = filled == 1 && rows > 1 && null.empty();
        // For 3 rows, three integers pass with or without marks, one integer passes only without
        // marks, and no entries pass only with three nonzero marks. Two integers, or entries in
        // two lists, are refused. Marks, when present, must number one per row.
        if (lists > 1 || (filled != rows && !constant && !(filled == 0 && null.size() == rows && null.find('\0') == std::string::npos))
            || (!null.empty() && null.size() != rows))
            throw malformed();
        if (filled == 0)
            continue;
        for (std::size_t r = 0; r < rows; ++r) {
            if (!null.empty() && null[r])
                continue;
            QVariant& v = changes[r].newValues[c];
            // Relies on row 0 being filled first, which holds because rows go in ascending order
            // and a constant column has no marks that could skip it.
            if (constant && r > 0) {
                v = changes[0].newValues[c]; // shared, as the client's were
                continue;
            }
            const int i = int(r);
            if (column.integers_size()) {
                const qint64 n = column.integers(i);
                // The same narrowing as for single values, so both forms of a change set yield the
                // same types. Each branch is wrapped in a QVariant because a bare conditional
                // would widen the int to qint64.
                v = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? QVariant(int(n)) : QVariant(n);
            } else if (column.reals_size()) {
                v = column.reals(i);
            } else if (column.texts_size()) {
                v = QString::fromStdString(column.texts(i));
            } else if (column.dates_size()) {
                v = QDateTime::fromMSecsSinceEpoch(column.dates(i), Qt::UTC);
            } else {
                v = column.booleans(i);
            }
        }
    }
    return changes;
}

} // namespace

// The columns argument only permits the column form; a delta that insertedKinds turns down still
// goes row by row. An empty delta does too, with no changes listed.
void toWire(const server::Delta& delta, remote::ChangeSet* out, bool columns)
{
    out->set_provider(delta.providerName.toStdString());
    for (const QString& column : delta.columns)
        out->add_columns(column.toStdString());
    for (bool key : delta.keyColumns)
        out->add_key_columns(key);
    if (columns) {
        if (const std::optional<std::vector<Value::KindCase>> kinds = insertedKinds(delta)) {
            // Asking for the mutable message marks it as present, which is what the reader tests
            // to tell the two forms apart.
            toWire(delta, *kinds, out->mutable_inserted());
            return;
        }
    }
    for (const RowChange& change : delta.changes) {
        Change* wire = out->add_changes();
        wire->set_kind(change.kind == ChangeKind::Insert ? Change::INSERT : change.kind == ChangeKind::Modify ? Change::MODIFY : Change::DELETE);
        for (const QVariant& v : change.oldValues)
            toWire(v, wire->add_old_values());
        for (const QVariant& v : change.newValues)
            toWire(v, wire->add_new_values());
        for (bool c : change.changed)
            wire->add_changed(c);
    }
}

server::Delta fromWire(const remote::ChangeSet& wire)
{
    server::Delta delta;
    delta.providerName = QString::fromStdString(wire.provider());
    for (const std::string& column : wire.columns())
        delta.columns << QString::fromStdString(column);
    delta.keyColumns.assign(wire.key_columns().begin(), wire.key_columns().end());
    const std::size_t width = std::size_t(delta.columns.size());
    // The message can hold both forms but gives no order between them, so a set that uses both is
    // refused.
    if (wire.has_inserted()) {
        if (wire.changes_size() > 0)
            throw EDatabaseError(QStringLiteral("The changes of %1 come both row by row and column by column").arg(delta.providerName));
        delta.changes = fromWire(wire.inserted(), width, delta.providerName);
    }
    for (const Change& c : wire.changes()) {
        RowChange change;
        change.kind = c.kind() == Change::INSERT ? ChangeKind::Insert : c.kind() == Change::MODIFY ? ChangeKind::Modify : ChangeKind::Delete;
        for (const Value& v : c.old_values())
            change.oldValues.push_back(fromWire(v));
        for (const Value& v : c.new_values())
            change.newValues.push_back(fromWire(v));
        change.changed.assign(c.changed().begin(), c.changed().end());
        // A row of another width than its columns would be read past its end.
        const bool needsOld = change.kind != ChangeKind::Insert;
        const bool needsNew = change.kind != ChangeKind::Delete;
        if ((needsOld && change.oldValues.size() != width) || (needsNew && change.newValues.size() != width))
            throw EDatabaseError(QStringLiteral("A change of %1 does not have one value per column").arg(delta.providerName));
        // Brings the flags to one per column: surplus flags are dropped and missing ones read as
        // not changed.
        if (change.kind == ChangeKind::Modify)
            change.changed.resize(width);
        delta.changes.push_back(std::move(change));
    }
    // Drops key flags beyond the last column; a shorter list is left as it came.
    if (delta.keyColumns.size() > width)
        delta.keyColumns.resize(width);
    return delta;
}

void toWire(const server::SavedNovelty& novelty, remote::SavedNovelty* out)
{
    out->set_delta_index(novelty.deltaIndex);
    out->set_change_index(novelty.changeIndex);
    out->set_cod_empl(novelty.codEmpl);
    out->set_nro_cont(novelty.nroCont.toStdString());
    out->set_saved_by(novelty.savedBy.toStdString());
    // Sent as the true instant, unlike the dates among the values, which keep their wall clock. 0
    // stands for no valid time.
    out->set_saved_at_ms(novelty.savedAt.isValid() ? novelty.savedAt.toMSecsSinceEpoch() : 0);
}

server::SavedNovelty fromWire(const remote::SavedNovelty& novelty)
{
    server::SavedNovelty n;
    n.deltaIndex = novelty.delta_index();
    n.changeIndex = novelty.change_index();
    n.codEmpl = novelty.cod_empl();
    n.nroCont = QString::fromStdString(novelty.nro_cont());
    n.savedBy = QString::fromStdString(novelty.saved_by());
    // On 0 the time is left as the struct's default; otherwise it is the sender's instant,
    // expressed in UTC.
    if (novelty.saved_at_ms() != 0)
        n.savedAt = QDateTime::fromMSecsSinceEpoch(novelty.saved_at_ms(), Qt::UTC);
    return n;
}

} // namespace orvane::server::remote
