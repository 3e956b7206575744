/*
 * Checks how the decoder library's entries are bound: by name, by file, and from a ready table.
 * Loaded tells whether decoding is possible, while ApiLevel is worked out separately from the
 * entries present.
 */
#include "video/decoder_binding.h"

#include "video/tests/fake_decoder_library.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

TEST(DecoderBindingTest, OurLibraryIsFoundBesideTheProgramWithLevelOne)
{
    const auto binding = LoadDecoderApi();
    ASSERT_TRUE(binding->Loaded());
    EXPECT_EQ(binding->Api().ApiLevel, 1);
    EXPECT_EQ(binding->Api().GetDecType2, nullptr);
}

// A failed load still returns a binding object, so callers must ask Loaded rather than test the
// pointer.
TEST(DecoderBindingTest, MissingLibraryOrEntryIsNotLoaded)
{
    EXPECT_FALSE(DecoderBinding::Load("QUVAVCDec2DoesNotExist")->Loaded());
    const auto partial = DecoderBinding::LoadFile(QUVMAP_PARTIAL_DECODER_LIBRARY);
    EXPECT_EQ(partial->Api().Loaded, 0);
    EXPECT_EQ(partial->Api().ApiLevel, 0);
    EXPECT_NE(partial->Api().GetDecoder, nullptr); // found, yet not usable without GetFrame
}

TEST(DecoderBindingTest, LoadDecoderTableClearsAndRefuses)
{
    // The table starts out filled, so the null entry afterwards proves that a refused load clears
    // it.
    DecoderApi table = fake_decoder::Table(true);
    EXPECT_FALSE(LoadDecoderTable(nullptr, &table));
    EXPECT_EQ(table.GetDecoder, nullptr);
    EXPECT_EQ(table.Loaded, 0);
    platform::DynamicLibrary library;
    EXPECT_FALSE(LoadDecoderTable(&library, &table));
    EXPECT_FALSE(LoadDecoderTable(&library, nullptr));
}

TEST(DecoderBindingTest, LevelsFromTheEntriesPresent)
{
    EXPECT_EQ(DecoderBinding::FromTable(fake_decoder::Table(false))->Api().ApiLevel, 1);
    EXPECT_EQ(DecoderBinding::FromTable(fake_decoder::Table(true))->Api().ApiLevel, 2);
    // Without GetFrame the table is not usable, yet its four level-two entries still give level 2.
    DecoderApi noFrame = fake_decoder::Table(true);
    noFrame.GetFrame = nullptr;
    const auto binding = DecoderBinding::FromTable(noFrame);
    EXPECT_EQ(binding->Api().Loaded, 0);
    EXPECT_EQ(binding->Api().ApiLevel, 2); // level 2 complete, but only level 1 is ever called
}

} // namespace
} // namespace processing
