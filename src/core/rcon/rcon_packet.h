#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// The Source RCON wire format: a little-endian int32 size, then the int32
// request id, the int32 type, the body and two NUL bytes; the size counts
// everything after itself.
namespace rcon {

constexpr std::int32_t TYPE_RESPONSE_VALUE = 0;
constexpr std::int32_t TYPE_EXEC_COMMAND = 2;
constexpr std::int32_t TYPE_AUTH_RESPONSE = 2;
constexpr std::int32_t TYPE_AUTH = 3;

// Id, type and the two NUL bytes.
constexpr std::int32_t MIN_PACKET_SIZE = 10;
// A command's body: at most 4 KiB.
constexpr std::int32_t MAX_BODY_SIZE = 4096;
constexpr std::int32_t MAX_PACKET_SIZE = MIN_PACKET_SIZE + MAX_BODY_SIZE;
// Answers may come in larger packets than the protocol's 4 KiB (a long
// player list does); a size beyond this one is no answer but a broken stream.
constexpr std::int32_t MAX_RECEIVED_PACKET_SIZE = 1 << 20;

struct Packet {
    std::int32_t id = 0;
    std::int32_t type = 0;
    QByteArray body;
};

// The packet's bytes, size field first.
QByteArray encode(const Packet& packet);

// Takes the bytes of a stream as they arrive and hands out whole packets.
// After a malformed or oversized packet it stays failed: the stream has lost
// its framing.
class PacketReader {
public:
    void feed(QByteArrayView bytes);

    // The next whole packet, if one has arrived.
    std::optional<Packet> next();

    // Why the stream cannot be read any further (Chinese, for the log);
    // empty while it can.
    const QString& error() const { return error_; }

    // True while part of a packet has arrived and the rest has not.
    bool mid_packet() const { return start_ < buffer_.size(); }

private:
    QByteArray buffer_;
    // Where the first packet not yet handed out begins in buffer_.
    qsizetype start_ = 0;
    QString error_;
};

}  // namespace rcon
