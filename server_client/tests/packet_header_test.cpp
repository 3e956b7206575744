/*
 * Pins the byte layout of the packet header and the range checks of the wire access functions. A
 * header is filled in, encoded and read back at fixed offsets, then decoded and encoded again to
 * the same bytes. The offsets are written out as numbers, so a moved field fails here even if
 * Encode and Decode still agree with each other.
 */
#include "server_client/packet_header.h"
#include "server_client/protocol_commands.h"
#include "server_client/wire_bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(PacketHeaderTest, WatchdogRequestAtVersion715HasTheKnownFirstBytes)
{
    TPacketHeader header;
    header.Magic = TPacketHeader::kMagic;
    header.TotalLength = TPacketHeader::kSize;
    header.Command = protocol::kWatchdog;
    header.Version = protocol::kServerManagerVersion;
    const auto bytes = header.Encode();
    // The numbers are little-endian: bytes 4 to 7 hold the length 0x50, which is 80, bytes 8 and 9
    // the command 2, and 0xCB, 0x02 is 0x02CB, version 715.
    const std::uint8_t expected[] = {0x96, 0x11, 0x17, 0x00, 0x50, 0x00, 0x00, 0x00, 0x02, 0x00, 0xCB, 0x02};
    for (std::size_t i = 0; i < sizeof(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes[i], expected[i]);
    }
}

TEST(PacketHeaderTest, EveryFieldSitsAtItsOffsetAndSurvivesARoundTrip)
{
    TPacketHeader header;
    header.Magic = TPacketHeader::kMagic;
    header.TotalLength = 96;
    header.Command = 0x1234;
    header.Version = 0x5678;
    header.Camera = -7;
    header.Time = 1.5;
    // Each Param value equals its own byte offset, so the loop below can compare the two and
    // catches a swapped pair.
    header.Param24 = 24;
    header.Param28 = 28;
    header.Param32 = 32;
    header.Param36 = 36;
    header.Param40 = 40;
    header.Param44 = 44;
    header.Param48 = 48;
    header.Param52 = 52;
    header.RangeStart = 56.25;
    header.RangeEnd = 64.5;
    header.SetText("abcdefghij");
    const auto bytes = header.Encode();
    const auto* span = bytes.data();
    EXPECT_EQ(wire_bytes::Load<std::int32_t>(span, bytes.size(), 12), -7);
    EXPECT_EQ(wire_bytes::Load<double>(span, bytes.size(), 16), 1.5);
    for (int offset = 24; offset <= 52; offset += 4) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(wire_bytes::Load<std::int32_t>(span, bytes.size(), static_cast<std::size_t>(offset)), offset);
    }
    EXPECT_EQ(wire_bytes::Load<double>(span, bytes.size(), 56), 56.25);
    EXPECT_EQ(wire_bytes::Load<double>(span, bytes.size(), 64), 64.5);
    // Eight characters fill the text from byte 72 to 79, the end of the 80-byte header; the i and
    // j are cut off.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(span + 72), 8), "abcdefgh");

    const TPacketHeader decoded = TPacketHeader::Decode(bytes);
    EXPECT_EQ(decoded.Encode(), bytes);
    EXPECT_EQ(decoded.Command, 0x1234);
    EXPECT_EQ(decoded.RangeEnd, 64.5);
}

TEST(PacketHeaderTest, ShortTextIsZeroFilledAndNullTextClears)
{
    TPacketHeader header;
    header.SetText("ab");
    EXPECT_EQ(header.Text[0], 'a');
    EXPECT_EQ(header.Text[2], '\0');
    header.SetText(nullptr);
    EXPECT_EQ(header.Text[0], '\0');
}

TEST(WireBytesTest, FieldsOutsideTheSpanAreRefused)
{
    std::uint8_t span[8] = {};
    EXPECT_THROW(wire_bytes::Load<std::int32_t>(span, sizeof(span), 5), std::out_of_range);
    EXPECT_THROW(wire_bytes::Store<double>(span, sizeof(span), 1, 0.0), std::out_of_range);
    // -2 becomes a huge size_t, and adding the 4 bytes of the field wraps round to 2, so a check
    // of offset + size against 8 would let it through.
    EXPECT_THROW(wire_bytes::Load<std::int32_t>(span, sizeof(span), static_cast<std::size_t>(-2)), std::out_of_range);
    EXPECT_NO_THROW(wire_bytes::Store<std::int32_t>(span, sizeof(span), 4, 1));
}

} // namespace
