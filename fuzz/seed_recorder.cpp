// Writes the seed corpora of the answer-stream, JPEG, stream-block and decoder
// targets: the fake video server's answers to the scripts below as the client
// core read them, the fake's own pictures with a few other JPEG layouts, and
// blocks of our test streams.
//   record_fuzz_seeds <corpus folder>     (e.g. fuzz/corpus)
#include "fuzz/answer_relay.h"
#include "fuzz/answer_script.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_jpeg.h"
#include "tests/support/test_stream_generator.h"

#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using answer_script::Operation;
using Bytes = std::vector<std::uint8_t>;

constexpr int kCameras = 4;
constexpr int kAlarmCamera = 2;
constexpr int kPictureSide = 16;
constexpr int kArchiveKind = 0;
constexpr double kArchiveTimes[] = {45000.25, 45000.5, 45000.75};
// Only the first archive frame carries this much side data; the later ones have none.
constexpr std::size_t kSideDataSize = 12;
constexpr char kEventText[] = "<T>31.01.2019 10:00:00</T><W>4097</W><C>3</C><S>num=A123BC77;conf=87</S>";

// One recorded conversation. The name becomes the seed's file name, so it must be unique: a second
// script of the same name would overwrite the first one's seed.
struct NamedScript
{
    const char* Name;
    answer_script::Script Script;
};

// The steps of a script run in order on one client handle, so their order matters: each script
// logs in first, and the archive one opens the archive before moving through it and closes it
// last. Each step pairs an operation with its argument. Only version_zero sets the leading flag.
const NamedScript kScripts[] = {
    {"status",
     {false,
      {{Operation::Login, 0},
       {Operation::Watchdog, 0},
       {Operation::CamsStatus, 0},
       {Operation::CameraName, 1},
       {Operation::ProtocolEvent, 0},
       {Operation::CamsStatusWithFlags, 0}}}},
    {"live",
     {false,
      {{Operation::Login, 0},
       {Operation::LiveFrames, 3},
       {Operation::LiveFramesPlainForm, 1},
       {Operation::LiveFrames, 0}}}},
    {"archive",
     {false,
      {{Operation::Login, 0},
       {Operation::ArchiveOpen, kArchiveKind},
       {Operation::ArchiveRange, kArchiveKind},
       {Operation::ArchiveSeek, kArchiveKind},
       {Operation::ArchiveNext, kArchiveKind},
       {Operation::ArchiveNext, kArchiveKind},
       {Operation::ArchivePrevious, kArchiveKind},
       {Operation::ArchiveClose, kArchiveKind}}}},
    {"version_zero", {true, {{Operation::Login, 0}, {Operation::LiveFrames, 1}, {Operation::Watchdog, 0}}}},
    {"commands",
     {false,
      {{Operation::Login, 0},
       {Operation::PanTilt, 5},
       {Operation::ExternalEvent, 1},
       {Operation::Schedule, 16},
       {Operation::RunConfig, 16},
       {Operation::CamProgram, 16},
       {Operation::ProtocolRead, 16},
       {Operation::IndexData, 4}}}},
    {"settings",
     {false,
      {{Operation::Login, 0},
       {Operation::ProtocolItems, 0},
       {Operation::ProtocolItems, 1},
       {Operation::CamSet, 0},
       {Operation::NamedRead, 16},
       {Operation::NamedWrite, 0},
       {Operation::CamCruiseRead, 17},
       {Operation::CamCruiseWrite, 1},
       {Operation::CamParamRead, 16},
       {Operation::CamParamWrite, 8},
       {Operation::ScheduleWrite, 16},
       {Operation::OperatorAnswer, 1},
       {Operation::CameraCommand, 2},
       {Operation::VexaDetect, 9},
       {Operation::AlarmInfo, 2},
       {Operation::CamSet, 1}}}},
};

// A failed open leaves the stream in its failed state, so the write does nothing and the result is
// false. The folder must already exist, since opening a file does not create it; main sees to
// that.
bool Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Gives the fake server the same contents for each script, so that seeds differ by their scripts
// and not by what was being served.
void ServeKnownContents(FakeVideoServer& server)
{
    server.SetPassword(answer_script::kPassword);
    server.SetCameras(0, kCameras);
    server.SetMotion(kAlarmCamera, true);
    server.SetJpegSize(kPictureSide, kPictureSide);
    server.QueueEvent(kEventText);
    std::vector<FakeArchiveFrame> frames;
    for (double time : kArchiveTimes) {
        FakeArchiveFrame frame;
        frame.Time = time;
        frame.Camera = 1;
        // The number of frames built so far, 0, 1 and then 2, serves as the last argument, so each
        // frame passes a different value.
        frame.Picture = MakeTestJpeg(kPictureSide, kPictureSide, static_cast<int>(frames.size()));
        // The count is 12 for the first frame and 0 for the others, so the archive answers cover
        // frames with side data and frames without it.
        frame.SideData.assign(frames.empty() ? kSideDataSize : 0, 0x5D);
        frames.push_back(frame);
    }
    server.SetArchive(kArchiveKind, frames);
}

// The script's bytes, then the server's answers to it.
bool RecordAnswerStream(const NamedScript& named, const std::filesystem::path& folder)
{
    // A fresh server for each script keeps queued events and changed settings of one conversation
    // out of the next. It has to be started before the relay can connect to its port.
    FakeVideoServer server;
    ServeKnownContents(server);
    if (!server.Start())
        return false;
    AnswerRelay relay(server.Port());
    if (!relay.Connected())
        return false;
    ClientCore client(ClientCore::kBuiltInFlagBufferSize);
    const int handle = client.OpenConnected(relay.TakeClientEnd(), answer_script::kStreamParam,
                                            answer_script::VersionOf(named.Script));
    for (const answer_script::Step& step : named.Script.Steps)
        answer_script::Run(client, handle, step);
    // The client is closed before the recorded answers are taken, so no step can still be adding
    // to them.
    client.CloseAll();
    // The answer-stream target decodes the script from the front and treats the byte right after
    // it as the start of the server's stream, so nothing may come between the two parts.
    Bytes seed = answer_script::Encode(named.Script);
    const Bytes answers = relay.Answers();
    seed.insert(seed.end(), answers.begin(), answers.end());
    return Write(folder / (std::string(named.Name) + ".bin"), seed);
}

// Makes a patterned RGB picture and compresses it with the given chroma layout and flags. The cast
// on the first factor makes the whole size product a size_t; 17 by 9 gives 459 bytes.
Bytes Compress(int width, int height, int subsampling, int flags)
{
    constexpr int kChannels = 3;
    constexpr int kQuality = 75;
    Bytes pixels(static_cast<std::size_t>(width) * height * kChannels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 5);
    return EncodeTestJpeg(pixels, width, height, TJPF_RGB, subsampling, kQuality, flags);
}

bool WriteJpegSeeds(const std::filesystem::path& folder)
{
    struct Layout
    {
        const char* Name;
        int Width;
        int Height;
        int Subsampling;
        int Flags;
    };
    // Sizes are chosen against the coding unit of each layout. 4:2:2 codes units of 16 by 8, so 33
    // by 15 needs 3 by 2 of them and leaves padding on both edges; 17 by 9 in grey likewise spills
    // over its 8 by 8 blocks. The 4:4:0 and 4:1:1 pictures are exactly one unit each.
    const Layout layouts[] = {
        {"grey_odd", 17, 9, TJSAMP_GRAY, 0}, {"422_odd", 33, 15, TJSAMP_422, 0},
        {"444", 16, 8, TJSAMP_444, 0},       {"440", 8, 16, TJSAMP_440, 0},
        {"411", 32, 8, TJSAMP_411, 0},       {"progressive", 24, 24, TJSAMP_420, TJFLAG_PROGRESSIVE},
    };
    bool written = Write(folder / "fake_server_frame.jpg", MakeTestJpeg(32, 24, 1));
    // The new result stands left of the old one, so a picture is still written after an earlier
    // one failed, and the failure is still remembered.
    for (const Layout& layout : layouts)
        written = Write(folder / (std::string(layout.Name) + ".jpg"),
                        Compress(layout.Width, layout.Height, layout.Subsampling, layout.Flags))
                  && written;
    return written;
}

bool WriteStreamBlockSeeds(const std::filesystem::path& folder)
{
    struct Stream
    {
        const char* Name;
        test_streams::Codec Codec;
        bool Monochrome;
    };
    const Stream streams[] = {{"mpeg4", test_streams::Codec::Mpeg4, false},
                              {"h264", test_streams::Codec::H264, false},
                              {"h264_grey", test_streams::Codec::H264, true}};
    constexpr int kSide = 32;
    constexpr int kPictures = 3;
    bool written = true;
    for (const Stream& stream : streams) {
        // A codec without an encoder on this machine is skipped and does not count as a failure,
        // so the program can succeed with fewer seeds.
        if (!test_streams::EncoderAvailable(stream.Codec))
            continue;
        test_streams::StreamParams params;
        params.codec = stream.Codec;
        params.width = kSide;
        params.height = kSide;
        params.frames = kPictures;
        params.monochrome = stream.Monochrome;
        const auto pictures = test_streams::GenerateStream(params);
        const auto single = test_streams::ToSingleTableBlocks(pictures, kPictures);
        const auto chunked = test_streams::ToChunkedBlocks(pictures, kPictures);
        // Both lists must hold something before front() is called on them below; an empty one ends
        // the function as a failure.
        if (single.empty() || chunked.empty())
            return false;
        // Only the first block of each form is stored. If the single-table file fails, the chunked
        // one is not tried for this stream, but the loop goes on to the next.
        written = Write(folder / (std::string(stream.Name) + "_single_table.bin"), single.front())
                  && Write(folder / (std::string(stream.Name) + "_chunked.bin"), chunked.front()) && written;
    }
    return written;
}

// The decoder target's input: its option byte, then each block behind its
// 16-bit length. Pictures one to a block, then all of them in one block.
bool WriteDecoderSeeds(const std::filesystem::path& folder)
{
    struct Stream
    {
        const char* Name;
        test_streams::Codec Codec;
        bool Monochrome;
        std::uint8_t Options;
    };
    // These two bits must stay equal to the option bits the decoder target reads from its first
    // byte; otherwise a seed would open the wrong kind of decoder or set the wrong range.
    constexpr std::uint8_t kH264 = 0x01;
    constexpr std::uint8_t kKeepRange = 0x02;
    const Stream streams[] = {{"mpeg4", test_streams::Codec::Mpeg4, false, 0},
                              {"mpeg4_studio_range", test_streams::Codec::Mpeg4, false, kKeepRange},
                              {"h264", test_streams::Codec::H264, false, kH264},
                              {"h264_grey", test_streams::Codec::H264, true, kH264}};
    constexpr int kWidth = 48;
    constexpr int kHeight = 16;
    constexpr int kPictures = 3;
    constexpr unsigned kByteBits = 8;
    bool written = true;
    for (const Stream& stream : streams) {
        if (!test_streams::EncoderAvailable(stream.Codec))
            continue;
        test_streams::StreamParams params;
        params.codec = stream.Codec;
        params.width = kWidth;
        params.height = kHeight;
        params.frames = kPictures;
        params.monochrome = stream.Monochrome;
        const auto pictures = test_streams::GenerateStream(params);
        if (pictures.empty())
            return false;
        Bytes seed {stream.Options};
        // Writes the length low byte first, as the decoder target reads it: 300 bytes become 0x2C,
        // 0x01. Two bytes can announce at most 65535, so the small picture size and low picture
        // count matter here.
        auto addBlock = [&seed](const Bytes& block) {
            seed.push_back(static_cast<std::uint8_t>(block.size()));
            seed.push_back(static_cast<std::uint8_t>(block.size() >> kByteBits));
            seed.insert(seed.end(), block.begin(), block.end());
        };
        // Gathers the payloads for a last block in which the pictures follow each other without
        // lengths between them. With three pictures the seed holds four blocks, and the last makes
        // the target take several pictures out after one call.
        Bytes all;
        for (const test_streams::EncodedPicture& picture : pictures) {
            addBlock(picture.Payload);
            all.insert(all.end(), picture.Payload.begin(), picture.Payload.end());
        }
        addBlock(all);
        written = Write(folder / (std::string(stream.Name) + ".bin"), seed) && written;
    }
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, a seed that could not be written with 1, and success with 0, so a
    // calling script can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const std::filesystem::path answers = corpus / "answer_stream";
    const std::filesystem::path jpeg = corpus / "jpeg";
    const std::filesystem::path blocks = corpus / "stream_blocks";
    const std::filesystem::path decoder = corpus / "decoder_bitstream";
    // Folders that already exist are accepted, so the program can be run again over the same
    // corpus; seeds of the same name are then replaced. A folder that cannot be made throws and
    // ends the program.
    for (const auto& folder : {answers, jpeg, blocks, decoder})
        std::filesystem::create_directories(folder);
    bool written = true;
    for (const NamedScript& script : kScripts)
        written = RecordAnswerStream(script, answers) && written;
    // The three writers run from left to right and stop at the first that fails, whereas the
    // scripts above are each tried. The earlier result comes last, so a failed script does not
    // keep these writers from running.
    written = WriteJpegSeeds(jpeg) && WriteStreamBlockSeeds(blocks) && WriteDecoderSeeds(decoder) && written;
    if (!written)
        std::fprintf(stderr, "some seeds could not be written\n");
    return written ? 0 : 1;
}
