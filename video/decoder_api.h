#pragma once

#include "video/decoder_entries.h"

#include <cstdint>

namespace platform {
class DynamicLibrary;
}

namespace processing {

// The decoder library's entry table in two levels; only level 1 is called.
struct DecoderApi
{
    decoder_entries::GetDecoderFn GetDecoder = nullptr;
    decoder_entries::ReleaseDecoderFn ReleaseDecoder = nullptr;
    decoder_entries::SetParamsFn SetParams = nullptr;
    decoder_entries::SetBytesFn SetBytes = nullptr;
    decoder_entries::GetFrameInfoFn GetFrameInfo = nullptr;
    decoder_entries::GetFrameFn GetFrame = nullptr;
    decoder_entries::LevelTwoFn GetDecType2 = nullptr;
    decoder_entries::LevelTwoFn SetParams2 = nullptr;
    decoder_entries::LevelTwoFn SetParser2 = nullptr;
    decoder_entries::LevelTwoFn GetFrame2 = nullptr;
    std::int32_t Loaded = 0;   // 1: all six level-1 entries are there
    std::int32_t ApiLevel = 0; // 0, 1 or 2

    bool HasLevelOne() const;
    bool HasLevelTwo() const;
    // Sets Loaded and ApiLevel from the entries present.
    void Grade();
};

// Clears the table, then fills it from a loaded library; false for a null
// table or a library that is not loaded, else whether it can be used.
bool LoadDecoderTable(const platform::DynamicLibrary* library, DecoderApi* table);

} // namespace processing
