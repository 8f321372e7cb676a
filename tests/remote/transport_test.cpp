// What crosses the protocol comes out as it went in, and the client's transport
// refuses to send a password in the clear beyond this machine.

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "server/remote/codec.h"
#include "server/remote/remote_transport.h"

#include <gtest/gtest.h>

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
