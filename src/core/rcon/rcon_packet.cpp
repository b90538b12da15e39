/*
 * Turns RCON packets into wire bytes and cuts a received byte stream back into packets. The
 * reader's feed() appends whatever has arrived, and next() is then called until it returns
 * nothing, either because the rest of a packet is still to come or because error() is now set. A
 * framing error is final: both calls do nothing from then on, so a new stream needs a new reader.
 */
#include "core/rcon/rcon_packet.h"

#include <QtEndian>

namespace rcon {

namespace {

constexpr qsizetype SIZE_FIELD = 4;
constexpr qsizetype HEADER = 8;  // id and type
constexpr qsizetype TERMINATOR = 2;

void append_int32(QByteArray& bytes, std::int32_t value) {
    char little_endian[4];
    qToLittleEndian(value, little_endian);
    bytes.append(little_endian, 4);
}

std::int32_t int32_at(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<std::int32_t>(bytes.constData() + at);
}

}  // namespace

QByteArray encode(const Packet& packet) {
    QByteArray bytes;
    bytes.reserve(SIZE_FIELD + HEADER + packet.body.size() + TERMINATOR);
    // The size field leaves out its own 4 bytes: a 5-byte body gives 8 + 5 + 2 = 15, in 19 bytes
    // altogether.
    append_int32(bytes, static_cast<std::int32_t>(HEADER + packet.body.size() + TERMINATOR));
    append_int32(bytes, packet.id);
    append_int32(bytes, packet.type);
    bytes.append(packet.body);
    bytes.append(TERMINATOR, '\0');
    return bytes;
}

void PacketReader::feed(QByteArrayView bytes) {
    if (!error_.isEmpty()) return;
    // What was handed out already goes before the buffer grows.
    if (start_ > 0) {
        buffer_.remove(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Packet> PacketReader::next() {
    if (!error_.isEmpty() || buffer_.size() - start_ < SIZE_FIELD) return std::nullopt;
    const std::int32_t size = int32_at(buffer_, start_);
    // Checked before waiting for the body, so a wild size is not waited for, and the arithmetic
    // and the look at the last two bytes below stay in range.
    if (size < MIN_PACKET_SIZE || size > MAX_RECEIVED_PACKET_SIZE) {
        error_ = size < MIN_PACKET_SIZE ? QStringLiteral("收到格式错误的 RCON 数据包")
                                        : QStringLiteral("收到过大的 RCON 数据包 (%1 字节)").arg(size);
        buffer_.clear();
        start_ = 0;
        return std::nullopt;
    }
    if (buffer_.size() - start_ < SIZE_FIELD + size) return std::nullopt;

    const qsizetype at = start_ + SIZE_FIELD;
    const qsizetype end = at + size;
    if (buffer_[end - 1] != '\0' || buffer_[end - 2] != '\0') {
        error_ = QStringLiteral("收到格式错误的 RCON 数据包");
        buffer_.clear();
        start_ = 0;
        return std::nullopt;
    }
    Packet packet;
    packet.id = int32_at(buffer_, at);
    packet.type = int32_at(buffer_, at + 4);
    // Some servers end the body with a NUL of its own as well.
    qsizetype body_end = end - TERMINATOR;
    while (body_end > at + HEADER && buffer_[body_end - 1] == '\0') --body_end;
    // With size 13 and the body bytes 'o', 'k', NUL, the loop above steps back once and "ok"
    // remains.
    packet.body = buffer_.sliced(at + HEADER, body_end - at - HEADER);
    start_ = end;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return packet;
}

}  // namespace rcon
