#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

namespace avc_decoder {

// One single-threaded libavcodec decoder behind a library handle. A block is
// copied, split into packets by a parser of its own and decoded lazily; the
// decoder itself is never reset between blocks, so references carry over.
class AvcDecoder
{
public:
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kNoPicture = -1;
    static constexpr std::int32_t kBadArgument = -2;
    static constexpr std::int32_t kBufferTooSmall = -3;
    static constexpr std::int32_t kUnsupportedPicture = -4;

    // Null for an unknown kind code or when libavcodec refuses.
    static std::unique_ptr<AvcDecoder> Create(std::int32_t kindCode);
    AvcDecoder() = default;
    ~AvcDecoder();
    AvcDecoder(const AvcDecoder&) = delete;
    AvcDecoder& operator=(const AvcDecoder&) = delete;

    std::int32_t SetParams(std::int32_t value);
    std::int32_t SetBytes(const std::uint8_t* bytes, std::int32_t size);
    std::int32_t GetFrameInfo(std::int32_t* width, std::int32_t* height, std::int32_t* type);
    std::int32_t GetFrame(std::uint8_t* buffer, std::int32_t size);

private:
    void DropPending();
    bool Split(const std::uint8_t* bytes, std::int32_t size);
    void Enqueue(const std::uint8_t* data, int size);
    bool DecodeUntilPicture();
    bool PictureSupported() const;
    bool LumaOnly() const;
    std::int64_t PictureBytes() const;
    bool ExpandRange() const;

    int codecId_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::deque<AVPacket*> packets_;
    std::vector<std::uint8_t> block_; // the caller's block, padded for the parser
    bool pictureReady_ = false;
    bool expandRange_ = true;
    bool monochrome_ = false;  // from the last H.264 SPS
    bool awaitingVol_ = false; // MPEG-4 packets are held off until the first VOL header
};

} // namespace avc_decoder
