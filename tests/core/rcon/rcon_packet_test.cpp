/*
 * Checks both directions of the RCON framing without a socket: encode() against bytes written out
 * by hand, and PacketReader against streams that are cut, padded or broken. The reader tests feed
 * bytes, take packets until next() has none, and then ask error() whether the stream has failed
 * and mid_packet() whether part of a packet is still held. Broken frames are put together with
 * le32, which can write a size that does not fit the rest.
 */
#include "core/rcon/rcon_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/qt_print.h"

namespace {

using rcon::Packet;
using rcon::PacketReader;

QByteArray bytes_from_hex(const char* hex) { return QByteArray::fromHex(hex); }

// Goes through the unsigned value so that negative sizes shift cleanly: -20 becomes ec ff ff ff.
QByteArray le32(std::int32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
    return bytes;
}

// Ends at the first empty result, which means either too few bytes or a broken stream; callers
// tell the two apart by error().
std::vector<Packet> drain(PacketReader& reader) {
    std::vector<Packet> packets;
    while (auto packet = reader.next()) packets.push_back(*packet);
    return packets;
}

void expect_same(const std::vector<Packet>& got, const std::vector<Packet>& want) {
    // Ends the function on different lengths, since the loop indexes `want` by the length of
    // `got`.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, want[i].id) << i;
        EXPECT_EQ(got[i].type, want[i].type) << i;
        EXPECT_EQ(got[i].body, want[i].body) << i;
    }
}

TEST(RconPacket, EncodesLittleEndianWithTheSizeCountingEverythingAfterIt) {
    // Size 0c is 4 for the id, 4 for the type, 2 for "pw" and 2 NULs; without a body it is 0a.
    EXPECT_EQ(rcon::encode({1, rcon::TYPE_AUTH, "pw"}), bytes_from_hex("0c000000"
                                                                       "01000000"
                                                                       "03000000"
                                                                       "7077"
                                                                       "0000"));
    EXPECT_EQ(rcon::encode({0x01020304, rcon::TYPE_EXEC_COMMAND, {}}), bytes_from_hex("0a000000"
                                                                                      "04030201"
                                                                                      "02000000"
                                                                                      "0000"));
    EXPECT_EQ(rcon::encode({-1, rcon::TYPE_AUTH_RESPONSE, {}}).mid(4, 4), bytes_from_hex("ffffffff"));
}

TEST(RconPacket, PacketsComeBackWholeHoweverTheStreamIsCut) {
    const std::vector<Packet> packets = {
        {7, rcon::TYPE_RESPONSE_VALUE, {}},
        {8, rcon::TYPE_RESPONSE_VALUE, "Server received, But no response!!"},
        {9, rcon::TYPE_RESPONSE_VALUE, QStringLiteral("玩家：张三 (76561198000000000)\n").toUtf8()},
        {-1, rcon::TYPE_AUTH_RESPONSE, {}},
        {10, rcon::TYPE_RESPONSE_VALUE, QByteArray(rcon::MAX_BODY_SIZE, 'x')},
        // Answers larger than the protocol's 4 KiB, up to the largest taken.
        {11, rcon::TYPE_RESPONSE_VALUE, QByteArray(64 * 1024, 'y')},
        {12, rcon::TYPE_RESPONSE_VALUE, QByteArray(rcon::MAX_RECEIVED_PACKET_SIZE - rcon::MIN_PACKET_SIZE, 'z')},
    };
    QByteArray stream;
    for (const Packet& packet : packets) stream += rcon::encode(packet);

    const struct {
        const char* name;
        qsizetype chunk;
    } cuts[] = {
        {"all at once", stream.size()}, {"byte by byte", 1}, {"three bytes", 3}, {"odd chunks", 4099}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        PacketReader reader;
        std::vector<Packet> got;
        // Length of the packets returned so far, found by encoding them again and compared with
        // what was fed. The first packet takes 14 bytes, so fed one at a time the reader is
        // mid-packet after 13 (0 < 13) and no longer after 14.
        qsizetype handed_out = 0;
        for (qsizetype at = 0; at < stream.size(); at += cut.chunk) {
            const qsizetype fed = std::min(at + cut.chunk, stream.size());
            reader.feed(QByteArrayView(stream).sliced(at, fed - at));
            for (const Packet& packet : drain(reader)) {
                got.push_back(packet);
                handed_out += rcon::encode(packet).size();
            }
            EXPECT_EQ(reader.mid_packet(), handed_out < fed) << at;
        }
        expect_same(got, packets);
        EXPECT_TRUE(reader.error().isEmpty());
        EXPECT_FALSE(reader.mid_packet());
    }
}

TEST(RconPacket, TrailingNulsOfTheBodyAreDropped) {
    PacketReader reader;
    // The size of 13 leaves 13 - 8 = 5 bytes after id and type: "ok", one NUL of the body and the
    // two of the terminator. The explicit length keeps QByteArray from stopping at the first NUL.
    reader.feed(le32(13) + le32(5) + le32(0) + QByteArray("ok\0\0\0", 5));
    expect_same(drain(reader), {{5, 0, "ok"}});
}

TEST(RconPacket, ABrokenFrameStopsTheStreamForGood) {
    const QByteArray tail = QByteArray(2, '\0');
    const struct {
        const char* name;
        // What follows the good packet. Some cases are no more than a size field, as the size
        // alone condemns them.
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"size 9", le32(9) + le32(1) + le32(0) + QByteArray(1, '\0'),
         QStringLiteral("收到格式错误的 RCON 数据包")},
        {"size 0", le32(0), QStringLiteral("收到格式错误的 RCON 数据包")},
        {"negative size", le32(-20) + QByteArray(40, '\0'), QStringLiteral("收到格式错误的 RCON 数据包")},
        {"no terminator", le32(12) + le32(1) + le32(0) + "abcd",
         QStringLiteral("收到格式错误的 RCON 数据包")},
        {"one NUL of two", le32(12) + le32(1) + le32(0) + "abc" + QByteArray(1, '\0'),
         QStringLiteral("收到格式错误的 RCON 数据包")},
        {"one byte over", le32(rcon::MAX_RECEIVED_PACKET_SIZE + 1),
         QStringLiteral("收到过大的 RCON 数据包 (1048577 字节)")},
        {"huge", le32(0x7fffffff), QStringLiteral("收到过大的 RCON 数据包 (2147483647 字节)")},
    };
    const Packet good{1, rcon::TYPE_RESPONSE_VALUE, "fine"};
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        PacketReader reader;
        // A good packet before the bad one is still handed out.
        reader.feed(rcon::encode(good) + bad.bytes);
        expect_same(drain(reader), {good});
        EXPECT_EQ(reader.error(), bad.error);
        // A well-formed packet after the fault yields nothing: once the framing is lost, the
        // reader cannot know where a packet starts. The first error stays.
        reader.feed(rcon::encode(good));
        EXPECT_FALSE(reader.next().has_value());
        EXPECT_EQ(reader.error(), bad.error);
        EXPECT_FALSE(reader.mid_packet());
    }
}

TEST(RconPacket, TheSizeAloneDecidesBeforeTheRestArrives) {
    // An oversized packet is refused from its size field, without waiting for the rest.
    PacketReader reader;
    // The size 1048577 is 01 00 10 00 on the wire. Three of its bytes settle nothing, even though
    // the missing one is 0; the fourth brings the error.
    reader.feed(le32(rcon::MAX_RECEIVED_PACKET_SIZE + 1).first(3));
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_TRUE(reader.error().isEmpty());
    reader.feed(le32(rcon::MAX_RECEIVED_PACKET_SIZE + 1).sliced(3));
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_FALSE(reader.error().isEmpty());
}

}  // namespace
