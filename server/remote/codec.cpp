#include "server/remote/codec.h"


#include "platform/rtl/exception.h"

#include <QDateTime>

#include <limits>

namespace orvane::server::remote {

namespace {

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
    return remote::STRING;
}

// The wall clock, counted as UTC, as the packets hold dates.
qint64 wallClockMsecs(const QDateTime& value)
{
    if (value.timeSpec() == Qt::UTC)
        return value.toMSecsSinceEpoch();
    return QDateTime(value.date(), value.time(), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

void toWire(const QVariant& value, Value* out)
{
    if (value.isNull())
        return; // no kind: null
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
    case QMetaType::QDate: out->set_date(wallClockMsecs(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC))); return;
    default: break;
    }
    throw EDatabaseError(QStringLiteral("A value of type %1 cannot be sent to the server").arg(QString::fromLatin1(value.typeName())));
}

QVariant fromWire(const Value& value)
{
    switch (value.kind_case()) {
    case Value::kInteger: {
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

void toWire(const DataPacket& packet, Packet* out)
{
    out->set_rows(packet.rowCount());
    for (qsizetype c = 0; c < packet.columns.size(); ++c) {
        const ColumnDesc& desc = packet.columns[c];
        Column* column = out->add_columns();
        column->set_name(desc.name.toStdString());
        column->set_type(wireType(desc.type));
        column->set_size(desc.size);
        if (packet.rowCount() == 0) {
            column->set_kept(true);
            continue;
        }
        const PacketColumn& data = packet.column(c);
        column->set_kept(data.kept);
        if (!data.kept)
            continue;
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
    for (qsizetype r = 0; r < rows; ++r)
        packet.endRow();
    return packet;
}

void toWire(const server::Delta& delta, remote::ChangeSet* out)
{
    out->set_provider(delta.providerName.toStdString());
    for (const QString& column : delta.columns)
        out->add_columns(column.toStdString());
    for (bool key : delta.keyColumns)
        out->add_key_columns(key);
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
        if (change.kind == ChangeKind::Modify)
            change.changed.resize(width);
        delta.changes.push_back(std::move(change));
    }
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
    if (novelty.saved_at_ms() != 0)
        n.savedAt = QDateTime::fromMSecsSinceEpoch(novelty.saved_at_ms(), Qt::UTC);
    return n;
}

} // namespace orvane::server::remote
