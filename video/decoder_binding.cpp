/*
 * Builds shared bindings that keep a library and the pointers into it together. A failed load
 * still returns a binding, never null, with an empty table, so callers check Loaded().
 */
#include "video/decoder_binding.h"

namespace processing {

std::shared_ptr<const DecoderBinding> DecoderBinding::Load(const std::string& name)
{
    auto binding = std::make_shared<DecoderBinding>();
    if (binding->library_.Load(name))
        LoadDecoderTable(&binding->library_, &binding->api_);
    return binding;
}

std::shared_ptr<const DecoderBinding> DecoderBinding::LoadFile(const std::string& path)
{
    auto binding = std::make_shared<DecoderBinding>();
    if (binding->library_.LoadFile(path))
        LoadDecoderTable(&binding->library_, &binding->api_);
    return binding;
}

std::shared_ptr<const DecoderBinding> DecoderBinding::FromTable(const DecoderApi& api)
{
    auto binding = std::make_shared<DecoderBinding>();
    binding->api_ = api;
    // Graded afresh, so the Loaded and ApiLevel values passed in don't count.
    binding->api_.Grade();
    return binding;
}

std::shared_ptr<const DecoderBinding> LoadDecoderApi()
{
    return DecoderBinding::Load(decoder_entries::kLibraryName);
}

} // namespace processing
