/*
 * Exercises MPEG4Decoder, the owner of one decoder instance in a dynamically bound library. Most
 * tests bind it to a fake library whose global state shows how many instances are alive and what
 * was asked of it. The last one loads a library through LoadDecoderApi to check lifetime.
 */
#include "video/mpeg4_decoder.h"

#include "video/tests/fake_decoder_library.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

class MPEG4DecoderTest : public testing::Test
{
protected:
    // The fake's state is global, so each test has to start from a reset one.
    void SetUp() override { fake_decoder::Reset(); }
    std::shared_ptr<const DecoderBinding> fake_ = DecoderBinding::FromTable(fake_decoder::Table());
};

TEST_F(MPEG4DecoderTest, WithoutLibraryNothingOpensAndEveryCallIsNoDecoder)
{
    // A binding without its library and a null binding must both leave the decoder closed.
    MPEG4Decoder decoder(DecoderBinding::Load("QUVAVCDec2DoesNotExist"));
    EXPECT_FALSE(decoder.Open(MPEG4Decoder::kKind3ByteStartCodes));
    std::int32_t w = 0, h = 0, type = 0;
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(decoder.GetFrame(buffer, 4), MPEG4Decoder::kNoDecoder);
    EXPECT_EQ(decoder.GetFrameInfo(w, h, type), MPEG4Decoder::kNoDecoder);
    EXPECT_EQ(decoder.SetBytes(buffer, 4, 0, 1), MPEG4Decoder::kNoDecoder);
    EXPECT_EQ(decoder.SetParams(1), MPEG4Decoder::kNoDecoder);
    MPEG4Decoder unbound(nullptr);
    EXPECT_FALSE(unbound.Open(MPEG4Decoder::kKind4ByteStartCodes));
}

TEST_F(MPEG4DecoderTest, KindCodesAndOneLiveInstance)
{
    MPEG4Decoder decoder(fake_);
    ASSERT_TRUE(decoder.Open(MPEG4Decoder::kKind3ByteStartCodes));
    // Opening again replaces the instance, so the live count stays at 1 instead of growing to 2.
    ASSERT_TRUE(decoder.Open(MPEG4Decoder::kKind4ByteStartCodes));
    EXPECT_EQ(fake_decoder::LiveCount(), 1u);
    {
        std::lock_guard<std::mutex> lock(fake_decoder::GetState().mutex);
        EXPECT_EQ(fake_decoder::GetState().kindCodes[1], 400);
        EXPECT_EQ(fake_decoder::GetState().kindCodes[2], 100);
    }
    // An unknown kind does more than fail: the instance that was open before is released too, and
    // the count falls from 1 to 0.
    EXPECT_FALSE(decoder.Open(3));
    EXPECT_EQ(fake_decoder::LiveCount(), 0u);
    EXPECT_FALSE(decoder.IsOpen());
}

TEST_F(MPEG4DecoderTest, DestructionReleasesTheInstance)
{
    {
        MPEG4Decoder decoder(fake_);
        ASSERT_TRUE(decoder.Open(MPEG4Decoder::kKind3ByteStartCodes));
        EXPECT_EQ(fake_decoder::LiveCount(), 1u);
    }
    EXPECT_EQ(fake_decoder::LiveCount(), 0u);
}

TEST_F(MPEG4DecoderTest, PicturesPassThrough)
{
    MPEG4Decoder decoder(fake_);
    ASSERT_TRUE(decoder.Open(MPEG4Decoder::kKind3ByteStartCodes));
    // The fake makes one picture from each byte after the start code and uses that byte as luma,
    // so 77 has to reappear in the first picture byte.
    const std::uint8_t block[] = {0, 0, 1, 77};
    ASSERT_EQ(decoder.SetBytes(block, sizeof(block), 0, 1), 0);
    std::int32_t w = 0, h = 0, type = 0;
    ASSERT_EQ(decoder.GetFrameInfo(w, h, type), 0);
    // Two bytes per pixel is the size of packed 4:2:2 and more than 4:2:0 needs, so the buffer
    // suits either layout.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(w * h * 2));
    ASSERT_EQ(decoder.GetFrame(picture.data(), static_cast<std::int32_t>(picture.size())), 0);
    EXPECT_EQ(picture[0], 77);
    // The block held one picture and it has been taken, so asking again must report an error.
    EXPECT_NE(decoder.GetFrameInfo(w, h, type), 0);
}

// The library goes with the last decoder, not with whoever loaded it.
TEST(MPEG4DecoderLibraryTest, DecoderKeepsTheLibraryLoaded)
{
    auto binding = LoadDecoderApi();
    ASSERT_TRUE(binding->Loaded());
    MPEG4Decoder decoder(binding);
    binding.reset();
    ASSERT_TRUE(decoder.Open(MPEG4Decoder::kKind4ByteStartCodes));
    std::int32_t w = 0, h = 0, type = 0;
    EXPECT_NE(decoder.GetFrameInfo(w, h, type), 0); // nothing given yet, but the call is safe
}

} // namespace
} // namespace processing
