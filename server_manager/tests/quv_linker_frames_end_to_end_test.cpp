/*
 * Runs live pictures from a fake server through the built-in client and QUVLinker, and checks that
 * each camera's frame arrives as BGR pixels of the right size. The two video cameras replay
 * generated streams whose known corner colours also show that decoding and channel order are
 * right.
 */
#include "server_manager/asked_frame_format.h"
#include "server_manager/detail/quv_linker.h"
#include "server_manager/normalise_password.h"
#include "server_manager/server_manager_codes.h"

#include "server_client/client_link_type.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_stream_generator.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace server_manager_codes;
constexpr int kJpegCamera = 1;
constexpr int kH264Camera = 2;
constexpr int kMpeg4Camera = 3;

FakeLiveStream VideoStream(test_streams::Codec codec)
{
    test_streams::StreamParams params;
    params.codec = codec;
    params.frames = 25;
    FakeLiveStream stream;
    stream.Pictures = test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), 1);
    return stream;
}

// Live frames over the built-in client from our fake server on loopback: a
// JPEG camera, an H.264 camera and an MPEG-4 camera.
TEST(QuvLinkerFramesEndToEndTest, JpegH264AndMpeg4CamerasProduceFrames)
{
    if (!test_streams::EncoderAvailable(test_streams::Codec::H264))
        GTEST_SKIP() << "no H.264 encoder here";
    FakeVideoServer server;
    server.SetPassword(NormalisePassword("Secret"));
    server.SetCameras(0, 3);
    // The server counts cameras from 0, hence the - 1. Camera 1 gets no stream and sends the
    // server's default JPEG pictures.
    server.SetLiveStream(kH264Camera - 1, VideoStream(test_streams::Codec::H264));
    server.SetLiveStream(kMpeg4Camera - 1, VideoStream(test_streams::Codec::Mpeg4));
    ASSERT_TRUE(server.Start());

    QUVLinker::Setup setup;
    setup.Module = QUVLinker::CreateModule(client_link::kBuiltIn);
    QUVLinker linker(std::move(setup), false);
    std::int32_t servers = 0;
    ASSERT_EQ(linker.AddServer("127.0.0.1", 0, server.Port(), 1, "Secret", &servers, false), kDone);
    ASSERT_EQ(linker.ConnectServers(), kDone);

    // One call may bring frames for only some cameras, so the newest frame of each is kept across
    // polls until all three have delivered.
    std::map<std::int32_t, TQuvFrame> latest;
    std::vector<TQuvFrame> frames;
    const bool all = WaitUntil(
        [&] {
            std::int32_t count = 0;
            if (linker.GetLiveFrames(&count, {kJpegCamera, kH264Camera, kMpeg4Camera}, frames, asked_format::kBgr24)
                == kDone) {
                // The returned count, not the vector's size, says how many entries are valid.
                for (std::int32_t i = 0; i < count; ++i)
                    latest[frames[static_cast<std::size_t>(i)].Camera] = frames[static_cast<std::size_t>(i)];
            }
            return latest.size() == 3;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(all) << latest.size() << " cameras delivered";

    const struct
    {
        std::int32_t camera;
        int width, height;
    } expected[] = {
        {kJpegCamera, FakeVideoServer::kDefaultJpegWidth, FakeVideoServer::kDefaultJpegHeight},
        {kH264Camera, 176, 144},
        {kMpeg4Camera, 176, 144},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.camera);
        const TQuvFrame& frame = latest[e.camera];
        EXPECT_EQ(frame.Format, FrameFormat::Bgr24);
        EXPECT_EQ(frame.Width, e.width);
        EXPECT_EQ(frame.Height, e.height);
        // Three bytes a pixel and no row padding: 176 * 144 * 3 = 76032 bytes for the video
        // cameras.
        ASSERT_EQ(frame.Data.size(), static_cast<std::size_t>(e.width) * e.height * 3);
    }
    // The generated streams: blue top left, red top right.
    for (const std::int32_t camera : {kH264Camera, kMpeg4Camera}) {
        SCOPED_TRACE(camera);
        // Row 10, column 10 starts at byte (1760 + 10) * 3 = 5310; column 160 of that row at 5760.
        // Byte 0 of a pixel is blue and byte 2 red.
        const std::uint8_t* topLeft = &latest[camera].Data[(10 * 176 + 10) * 3];
        const std::uint8_t* topRight = &latest[camera].Data[(10 * 176 + 160) * 3];
        // Lossy coding shifts the colours slightly, so the checks use wide limits instead of exact
        // values.
        EXPECT_GT(topLeft[0], 200);
        EXPECT_LT(topLeft[2], 60);
        EXPECT_GT(topRight[2], 200);
        EXPECT_LT(topRight[0], 60);
    }
}

} // namespace
