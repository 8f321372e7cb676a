#pragma once

// Values, packets and deltas as the protocol carries them (orvane.proto), both ways.
// A value of a type the protocol does not carry is refused, never sent as text.

#include "server/app_server.h"
#include "server/data_packet.h"
#include "server/remote/export.h"
#include "server/remote/orvane.pb.h"

#include <QVariant>
#include <QVariantList>

#include <vector>

namespace orvane::server::remote {

ORVANE_REMOTE_EXPORT void toWire(const QVariant& value, Value* out);
ORVANE_REMOTE_EXPORT QVariant fromWire(const Value& value);

ORVANE_REMOTE_EXPORT void toWire(const DataPacket& packet, Packet* out);
ORVANE_REMOTE_EXPORT DataPacket fromWire(const Packet& packet);

// |columns|: new rows go column by column (ChangeSet.inserted) when they can.
ORVANE_REMOTE_EXPORT void toWire(const server::Delta& delta, remote::ChangeSet* out, bool columns = false);
ORVANE_REMOTE_EXPORT server::Delta fromWire(const remote::ChangeSet& delta);

ORVANE_REMOTE_EXPORT void toWire(const server::SavedNovelty& novelty, remote::SavedNovelty* out);
ORVANE_REMOTE_EXPORT server::SavedNovelty fromWire(const remote::SavedNovelty& novelty);

} // namespace orvane::server::remote
