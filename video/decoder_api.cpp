/*
 * Fills a table of function pointers from a loaded library by name and grades what it found.
 * LoadDecoderTable clears, binds and then grades; its answer rests on the six level-one entries
 * alone.
 */
#include "video/decoder_api.h"

#include "foundation/platform/dynamic_library.h"

namespace processing {
namespace {

template <typename Entry>
void Bind(const platform::DynamicLibrary& library, const char* name, Entry& entry)
{
    // The cast checks nothing: Entry has to match the library function's real signature.
    entry = reinterpret_cast<Entry>(library.Symbol(name));
}

} // namespace

bool DecoderApi::HasLevelOne() const
{
    return GetDecoder && ReleaseDecoder && SetParams && SetBytes && GetFrameInfo && GetFrame;
}

bool DecoderApi::HasLevelTwo() const
{
    return GetDecType2 && SetParams2 && SetParser2 && GetFrame2;
}

void DecoderApi::Grade()
{
    Loaded = HasLevelOne() ? 1 : 0;
    // Judged apart from Loaded, so usability is read from Loaded and not from this level.
    ApiLevel = HasLevelTwo() ? 2 : (HasLevelOne() ? 1 : 0);
}

bool LoadDecoderTable(const platform::DynamicLibrary* library, DecoderApi* table)
{
    if (!table)
        return false;
    *table = DecoderApi {};
    // The table is already cleared, so a failed load leaves no old pointers behind.
    if (!library || !library->IsLoaded())
        return false;
    Bind(*library, "GetDecoder", table->GetDecoder);
    Bind(*library, "ReleaseDecoder", table->ReleaseDecoder);
    Bind(*library, "SetParams", table->SetParams);
    Bind(*library, "SetBytes", table->SetBytes);
    Bind(*library, "GetFrameInfo", table->GetFrameInfo);
    Bind(*library, "GetFrame", table->GetFrame);
    Bind(*library, "GetDecType2", table->GetDecType2);
    Bind(*library, "SetParams2", table->SetParams2);
    Bind(*library, "SetParser2", table->SetParser2);
    Bind(*library, "GetFrame2", table->GetFrame2);
    table->Grade();
    return table->Loaded == 1;
}

} // namespace processing
