// Compressed-video blocks ("Rd8" single-table and "Sd8" chunked) as the video
// servers send them in live records and archive frames.
#include "video/stream_block_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Sequences are recycled through the pools, so parse into used ones.
    static processing::Sequence copied;
    // The last argument of the parser tells the two apart: with true the payload lands in Bytes,
    // with false Payload points into the input itself.
    static processing::Sequence referenced;
    const auto length = static_cast<std::uint32_t>(size);
    const bool copyParsed = processing::ParseSequenceSideData(data, length, &copied, true);
    const bool referenceParsed = processing::ParseSequenceSideData(data, length, &referenced, false);
    Require(copyParsed == referenceParsed, "copying and referencing parses disagree");
    // Run before the early return, so blocks the parser rejects reach it too; its result is not
    // compared with anything.
    processing::StartCodeKind(data, length);
    if (!referenceParsed)
        return 0;

    // Stamps are compared as bytes: the network may send NaNs.
    Require(!referenced.Times.empty() && referenced.Times.size() == copied.Times.size()
                && std::memcmp(referenced.Times.data(), copied.Times.data(), referenced.Times.size() * sizeof(double))
                       == 0,
            "time stamps");
    Require(referenced.DecoderKind == 1 || referenced.DecoderKind == 2, "decoder kind");
    Require(referenced.DecoderKind == copied.DecoderKind, "decoder kinds disagree");
    // The size is bounded before it is subtracted, so size - PayloadSize cannot wrap. In a
    // 100-byte block a payload of 40 bytes may start at offset 60 at the latest.
    Require(referenced.Payload >= data && referenced.PayloadSize >= processing::kMinimumPayload
                && referenced.PayloadSize <= size
                && static_cast<std::size_t>(referenced.Payload - data) <= size - referenced.PayloadSize,
            "payload outside its block");
    // Must come before the comparison below, which reads PayloadSize bytes from the copy. The copy
    // may be longer than the payload, but not longer than the block.
    Require(copied.Bytes.size() >= referenced.PayloadSize && copied.Bytes.size() <= size, "copied payload");
    Require(std::equal(referenced.Payload, referenced.Payload + referenced.PayloadSize, copied.Bytes.begin()),
            "copied payload differs from the block");
    const processing::RepresentativeTime time = processing::RepresentativeTimeOf(referenced);
    // The flag has to hold exactly when there is one stamp; the check above has already ruled out
    // none.
    Require(time.SingleStamp == (referenced.Times.size() == 1), "single stamp");
    return 0;
}
