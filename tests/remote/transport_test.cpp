// What crosses the protocol comes out as it went in, and the client's transport
// refuses to send a password in the clear beyond this machine.

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "server/remote/codec.h"
#include "server/remote/remote_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace orvane::test {
namespace {

namespace wire = orvane::server::remote;
using server::FieldType;

TEST(Codec, APacketCrossesWholeNullsAndAllTypesKept)
{
    server::DataPacket packet;
    packet.columns = {{"s", FieldType::Smallint, 0}, {"i", FieldType::Integer, 0}, {"f", FieldType::Float, 0},
                      {"d", FieldType::DateTime, 0}, {"t", FieldType::String, 12}, {"skipped", FieldType::String, 3}};
    packet.keepOnly({"s", "i", "f", "d", "t"});
    const QDateTime date = makeDateTime(QDate(2026, 2, 28), QTime(23, 59, 59, 999));
    const QVariantList rows[] = {
        {1, -2147483647, 0.1, date, QStringLiteral("ñandú 😀"), {}},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), {}},
        {-32768, 7, -1e300, makeDateTime(QDate(1899, 12, 30)), QString(), {}},
    };
    for (const QVariantList& row : rows) {
        for (int c = 0; c < 5; ++c)
            packet.addValue(c, row[c]);
        packet.addNull(5);
        packet.endRow();
    }
    wire::Packet sent;
    wire::toWire(packet, &sent);
    const server::DataPacket got = wire::fromWire(sent);
    ASSERT_EQ(got.rowCount(), 3);
    ASSERT_EQ(got.columns.size(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(got.columns[c].name, packet.columns[c].name);
        EXPECT_EQ(got.columns[c].type, packet.columns[c].type);
        EXPECT_EQ(got.columns[c].size, packet.columns[c].size);
        EXPECT_EQ(got.kept(c), packet.kept(c)) << c;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(got.value(r, c), packet.value(r, c)) << r << "," << c;
            EXPECT_EQ(got.value(r, c).isNull(), packet.value(r, c).isNull()) << r << "," << c;
        }
    // An empty text is not a null, on the way back either.
    EXPECT_FALSE(got.value(2, 4).isNull());
}

TEST(Codec, ValuesAndDeltasCrossByTypeAndAMalformedOneIsRefused)
{
    const QVariantList values = {QVariant(), 5, qint64(1) << 40, 2.5, QStringLiteral("x'; drop"), makeDateTime(QDate(2026, 1, 31)), true};
    server::Delta delta;
    delta.providerName = QStringLiteral("DtsPNmNoved");
    delta.columns = {"a", "b", "c", "d", "e", "f", "g"};
    delta.keyColumns = {true, false, false, false, false, false, false};
    server::RowChange change;
    change.kind = server::ChangeKind::Modify;
    change.oldValues.assign(values.begin(), values.end());
    change.newValues.assign(values.begin(), values.end());
    change.newValues[3] = 3.5;
    change.changed = {false, false, false, true, false, false, false};
    delta.changes = {change, server::RowChange{server::ChangeKind::Delete, change.oldValues, {}, {}}};
    wire::ChangeSet sent;
    wire::toWire(delta, &sent);
    EXPECT_EQ(wire::fromWire(sent), delta);

    // A row shorter than its columns would be read past its end: refused whole.
    sent.mutable_changes(0)->mutable_new_values()->RemoveLast();
    EXPECT_THROW(wire::fromWire(sent), EDatabaseError);
    // A value of a type the protocol does not carry is not sent as something else.
    wire::Value out;
    EXPECT_THROW(wire::toWire(QVariant(QByteArray("raw")), &out), EDatabaseError);
}

// New rows sent column by column come out as they would row by row: each value of
// its own type, nulls where they were, a value in every row sent once; what cannot go
// so (mixed kinds in a column, a change that is not an insertion) goes row by row.
TEST(Codec, InsertedRowsCrossColumnByColumnAsRowByRow)
{
    const QDateTime date = makeDateTime(QDate(2026, 3, 15));
    server::Delta delta;
    delta.providerName = QStringLiteral("DtsPNmNoved");
    delta.columns = {"company", "employee", "big", "amount", "text", "date", "day", "flag", "nothing", "same_text"};
    delta.keyColumns.assign(10, false);
    const QVariantList rows[] = {
        {1, 1000001.0, qint64(1) << 40, 0.0, QStringLiteral("ñandú"), date, QDate(2026, 1, 31), true, QVariant(), QStringLiteral("CAPTURA")},
        {1, 1000002.0, 7, -0.0, QVariant(), date, QDate(2026, 2, 28), false, QVariant(), QStringLiteral("CAPTURA")},
        {1, QVariant(), qint64(-5), 1e300, QString(), QVariant(), QDate(2026, 2, 28), QVariant(), QVariant(), QStringLiteral("CAPTURA")},
    };
    for (const QVariantList& row : rows)
        delta.changes.push_back({server::ChangeKind::Insert, {}, std::vector<QVariant>(row.begin(), row.end()), {}});

    const auto sameValues = [](const server::Delta& a, const server::Delta& b) {
        ASSERT_EQ(a.changes.size(), b.changes.size());
        for (std::size_t r = 0; r < a.changes.size(); ++r) {
            ASSERT_EQ(a.changes[r].kind, b.changes[r].kind);
            ASSERT_EQ(a.changes[r].newValues.size(), b.changes[r].newValues.size());
            for (std::size_t c = 0; c < a.changes[r].newValues.size(); ++c) {
                const QVariant& x = a.changes[r].newValues[c];
                const QVariant& y = b.changes[r].newValues[c];
                EXPECT_EQ(x.isNull(), y.isNull()) << r << "," << c;
                EXPECT_EQ(x.typeId(), y.typeId()) << r << "," << c;
                EXPECT_EQ(x, y) << r << "," << c;
                if (x.typeId() == QMetaType::Double) {
                    EXPECT_EQ(std::signbit(x.toDouble()), std::signbit(y.toDouble())) << r << "," << c;
                }
            }
        }
    };
    wire::ChangeSet rowWise, byColumn;
    wire::toWire(delta, &rowWise);
    wire::toWire(delta, &byColumn, true);
    EXPECT_FALSE(rowWise.has_inserted());
    ASSERT_TRUE(byColumn.has_inserted());
    EXPECT_EQ(byColumn.changes_size(), 0);
    EXPECT_EQ(byColumn.inserted().columns(9).texts_size(), 1); // the same text in every row, once
    EXPECT_EQ(byColumn.inserted().columns(3).reals_size(), 3); // 0 and -0 are not one value
    sameValues(wire::fromWire(byColumn), wire::fromWire(rowWise));

    // What cannot go by column goes by row, and comes out the same.
    for (const auto& spoil : std::vector<std::function<void(server::Delta&)>>{
             [](server::Delta& d) { d.changes[1].newValues[4] = 5; }, // a number in a column of texts
             [](server::Delta& d) { d.changes[2] = {server::ChangeKind::Delete, d.changes[2].newValues, {}, {}}; },
         }) {
        server::Delta mixed = delta;
        spoil(mixed);
        wire::ChangeSet out;
        wire::toWire(mixed, &out, true);
        EXPECT_FALSE(out.has_inserted());
        EXPECT_EQ(out.changes_size(), int(mixed.changes.size()));
    }

    // Columns that do not fit their rows are refused whole, never read past their end.
    for (const auto& spoil : std::vector<std::function<void(wire::ChangeSet&)>>{
             [](wire::ChangeSet& w) { w.mutable_inserted()->mutable_columns(1)->mutable_reals()->RemoveLast(); },
             [](wire::ChangeSet& w) { w.mutable_inserted()->mutable_columns(1)->add_texts("x"); },
             [](wire::ChangeSet& w) { w.mutable_inserted()->mutable_columns()->RemoveLast(); },
             [](wire::ChangeSet& w) { w.mutable_inserted()->set_rows(4); },
             [](wire::ChangeSet& w) { w.mutable_inserted()->mutable_columns(4)->set_null("\x01"); },
             [](wire::ChangeSet& w) { w.add_changes()->set_kind(wire::Change::INSERT); },
         }) {
        wire::ChangeSet bad = byColumn;
        spoil(bad);
        EXPECT_THROW(wire::fromWire(bad), EDatabaseError);
    }
}

TEST(RemoteTransport, PlainTcpOnlyToThisMachineAndAddressesAsGiven)
{
    const struct {
        const char* host;
        bool loopback;
    } hosts[] = {{"127.0.0.1", true}, {"127.1.2.3", true}, {"localhost", true}, {"::1", true}, {"[::1]", true},
                 {"10.0.0.1", false}, {"127.0.0.256", false}, {"128.0.0.1", false}, {"nomina.example", false}, {"", false}};
    for (const auto& h : hosts)
        EXPECT_EQ(wire::isLoopbackHost(QString::fromLatin1(h.host)), h.loopback) << h.host;

    EXPECT_NO_THROW(wire::connectRemote(QStringLiteral("127.0.0.1:7443, [::1]:7443"), {}));
    for (const char* refused : {"nomina.example:7443", "127.0.0.1:7443,10.0.0.1:7443", "127.0.0.1", "127.0.0.1:http",
                                "127.0.0.1:70000", ":7443", ""}) {
        EXPECT_THROW(wire::connectRemote(QString::fromLatin1(refused), {}), EDatabaseError) << refused;
    }
    EXPECT_THROW(wire::connectRemote(QStringLiteral("nomina.example:7443"), QStringLiteral("/nonexistent/ca.pem")), EDatabaseError);
}

} // namespace
} // namespace orvane::test
