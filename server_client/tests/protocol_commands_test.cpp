/*
 * Checks the numeric rules of the protocol: how an archive kind and a sub-command combine into one
 * command code and back, and from which version the live records grow.
 */
#include "server_client/protocol_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(ProtocolCommandsTest, ArchiveCommandsFollowTheKindCodes)
{
    struct Case
    {
        protocol::Command SubCommand;
        protocol::Command Expected[protocol::kArchiveKinds];
    };
    // The columns are 256, 512, 768 and 1536 plus a part that is the same along the row: 272, 528,
    // 784 and 1552 each leave 16. The last kind breaks the even step, as (kind + 1) * 256 would
    // give 1024.
    const Case cases[] = {
        {protocol::kArchiveOpen, {272, 528, 784, 1552}},      {protocol::kArchiveRange, {273, 529, 785, 1553}},
        {protocol::kArchiveSeek, {274, 530, 786, 1554}},      {protocol::kArchiveClose, {287, 543, 799, 1567}},
        {protocol::kArchiveNextFrame, {291, 547, 803, 1571}}, {protocol::kArchivePreviousFrame, {292, 548, 804, 1572}},
    };
    for (const auto& c : cases) {
        for (int kind = 0; kind < protocol::kArchiveKinds; ++kind) {
            SCOPED_TRACE(testing::Message() << "sub-command " << c.SubCommand << " kind " << kind);
            EXPECT_EQ(protocol::ArchiveCommand(kind, c.SubCommand), c.Expected[kind]);
            EXPECT_EQ(protocol::ArchiveKindOf(c.Expected[kind]), kind);
        }
    }
    // Codes of other commands give -1, which is no valid kind either; the kinds run from 0 to 3.
    EXPECT_EQ(protocol::ArchiveKindOf(protocol::kGetRealSerialAJPG), -1);
    EXPECT_EQ(protocol::ArchiveKindOf(protocol::kQuvCamTele), -1);
    EXPECT_FALSE(protocol::IsArchiveKind(4));
    EXPECT_FALSE(protocol::IsArchiveKind(-1));
}

TEST(ProtocolCommandsTest, LiveRecordsAreLongFromVersion702)
{
    EXPECT_EQ(protocol::LiveRecordSize(0), 48u);
    EXPECT_EQ(protocol::LiveRecordSize(701), 48u);
    EXPECT_EQ(protocol::LiveRecordSize(702), 72u);
    EXPECT_EQ(protocol::LiveRecordSize(protocol::kServerManagerVersion), 72u);
}

} // namespace
