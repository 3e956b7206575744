/*
 * Checks that finishing a request puts the number of bytes really sent into its header. Each case
 * runs begin, append and finish in that order, then decodes the header back from the buffer's own
 * bytes.
 */
#include "server_client/detail/request_buffer.h"
#include "server_client/protocol_commands.h"

#include <gtest/gtest.h>

namespace {

TPacketHeader HeaderOf(protocol::Command command)
{
    TPacketHeader header;
    header.Magic = TPacketHeader::kMagic;
    header.Command = command;
    return header;
}

TEST(RequestBufferTest, TotalLengthCountsTheHeaderAndThePartsActuallySent)
{
    const std::uint8_t parameters[16] = {1, 2, 3};
    struct Case
    {
        const char* Name;
        protocol::Command Command;
        std::size_t PartLength;
        std::int32_t Param24;
        std::int32_t ExpectedTotal;
    };
    // A bare header is 80 bytes, and 16 parameter bytes make it 96. In the last case Param24 says
    // 16 but nothing is appended, so the total must stay 80.
    const Case cases[] = {
        {"request without parts", protocol::kWatchdog, 0, 0, 80},
        {"pan/tilt with its 16 parameter bytes", protocol::kQuvCamTele, 16, 16, 96},
        {"camera switch announces 16 bytes but sends none", protocol::kExtPultSwitchCam, 0, 16, 80},
    };
    RequestBuffer buffer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPacketHeader header = HeaderOf(c.Command);
        header.Param24 = c.Param24;
        // One buffer serves all cases, so this must drop the 16 bytes of the case before.
        buffer.Begin();
        buffer.Append(parameters, c.PartLength);
        buffer.Finish(header);
        EXPECT_EQ(header.TotalLength, c.ExpectedTotal);
        ASSERT_EQ(buffer.Size(), static_cast<std::size_t>(c.ExpectedTotal));
        TPacketHeader::Bytes sent;
        std::copy(buffer.Data(), buffer.Data() + TPacketHeader::kSize, sent.begin());
        EXPECT_EQ(TPacketHeader::Decode(sent).TotalLength, c.ExpectedTotal);
        EXPECT_EQ(TPacketHeader::Decode(sent).Param24, c.Param24);
        if (c.PartLength > 0) {
            EXPECT_EQ(buffer.Data()[TPacketHeader::kSize], 1);
        }
    }
}

} // namespace
