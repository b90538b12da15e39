// libFuzzer target: random bytes as an RCON stream, cut into chunks at
// places drawn from the bytes themselves. However the stream is cut, the
// reader hands out the same packets and ends in the same error as when it
// gets the stream whole; every packet it hands out is within the limits and
// comes back the same from its own encoding; after an error nothing more
// comes out.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/rcon/rcon_packet.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

bool same(const rcon::Packet& a, const rcon::Packet& b) {
    return a.id == b.id && a.type == b.type && a.body == b.body;
}

struct Outcome {
    std::vector<rcon::Packet> packets;
    QString error;
};

Outcome read_in_chunks(QByteArrayView stream, std::uint64_t cuts) {
    Outcome outcome;
    rcon::PacketReader reader;
    qsizetype at = 0;
    while (at < stream.size()) {
        // Mostly short chunks, now and then a long one.
        cuts = cuts * 6364136223846793005ULL + 1442695040888963407ULL;
        const qsizetype length = 1 + ((cuts >> 60) == 0 ? static_cast<qsizetype>((cuts >> 32) % 8192)
                                                        : static_cast<qsizetype>((cuts >> 32) % 16));
        const qsizetype chunk = std::min(length, stream.size() - at);
        reader.feed(stream.sliced(at, chunk));
        at += chunk;
        while (auto packet = reader.next()) outcome.packets.push_back(*packet);
    }
    outcome.error = reader.error();
    if (!outcome.error.isEmpty()) {
        check(!reader.mid_packet());
        reader.feed(rcon::encode({1, rcon::TYPE_RESPONSE_VALUE, "after"}));
        check(!reader.next().has_value());
        check(reader.error() == outcome.error);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView stream(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    rcon::PacketReader whole_reader;
    whole_reader.feed(stream);
    Outcome whole;
    while (auto packet = whole_reader.next()) whole.packets.push_back(*packet);
    whole.error = whole_reader.error();

    std::uint64_t seed = 1469598103934665603ULL;
    for (const std::uint8_t byte : QByteArrayView(stream).first(std::min<qsizetype>(stream.size(), 64)))
        seed = (seed ^ byte) * 1099511628211ULL;
    for (std::uint64_t round = 0; round < 3; ++round) {
        const Outcome cut = read_in_chunks(stream, seed + round);
        check(cut.error == whole.error);
        check(cut.packets.size() == whole.packets.size());
        for (std::size_t i = 0; i < cut.packets.size(); ++i) check(same(cut.packets[i], whole.packets[i]));
    }

    // A packet's encoding is never longer than its bytes in the stream (a
    // body's trailing NULs are dropped).
    qsizetype handed_out = 0;
    for (const rcon::Packet& packet : whole.packets) {
        check(packet.body.size() <= rcon::MAX_RECEIVED_PACKET_SIZE - rcon::MIN_PACKET_SIZE);
        check(!packet.body.endsWith('\0'));
        const QByteArray encoded = rcon::encode(packet);
        handed_out += encoded.size();
        rcon::PacketReader again;
        again.feed(encoded);
        const auto decoded = again.next();
        check(decoded.has_value() && same(*decoded, packet) && !again.mid_packet() &&
              again.error().isEmpty());
    }
    check(handed_out <= stream.size());
    return 0;
}
