#pragma once

#include "video/decoder_api.h"

#include "foundation/platform/dynamic_library.h"

#include <memory>
#include <string>

namespace processing {

// The decoder library and its entry table, owned together. Every decoder
// shares ownership, so the library stays loaded until the last decoder made
// from it is gone, whichever frame storage made it.
class DecoderBinding
{
public:
    DecoderBinding() = default;
    DecoderBinding(const DecoderBinding&) = delete;
    DecoderBinding& operator=(const DecoderBinding&) = delete;

    const DecoderApi& Api() const { return api_; }
    bool Loaded() const { return api_.Loaded == 1; }

    // Library "lib<name>.so" from the program's folder, else the system's.
    static std::shared_ptr<const DecoderBinding> Load(const std::string& name);
    // Exactly the file at path.
    static std::shared_ptr<const DecoderBinding> LoadFile(const std::string& path);
    // A table without a library, for stand-in decoders.
    static std::shared_ptr<const DecoderBinding> FromTable(const DecoderApi& api);

private:
    platform::DynamicLibrary library_;
    DecoderApi api_;
};

// The binding of "QUVAVCDec2" as the frame storage makes it.
std::shared_ptr<const DecoderBinding> LoadDecoderApi();

} // namespace processing
