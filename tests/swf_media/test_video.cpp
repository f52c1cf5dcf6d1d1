// Embedded video: frames written by libavcodec's Sorenson H.263 and Screen Video encoders,
// decoded back, placed on the stage like any character, and sought backwards.
#include "media/videodecoder.h"
#include "moviebuilder.h"
#include "render/offscreenstage.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace swf;
using namespace swf::media;
using namespace testmovie;

namespace {

constexpr int W = 256; // Screen Video blocks are 64 pixels: several of them
constexpr int H = 128;

// Frame n of the test video: a white square, whose x moves with n, on a coloured ground. The
// ground stays, so frames between key frames carry only the blocks the square touched.
Rgba colourOf(int) { return Rgba{60, 170, 100, 255}; }

void pixelAt(int n, int x, int y, uint8_t rgb[3])
{
    const bool square = x >= 4 * n && x < 4 * n + 16 && y >= 16 && y < 32;
    const Rgba c = square ? Rgba{255, 255, 255, 255} : colourOf(n);
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

// Encodes `count` frames with the named encoder, a key frame every `gop`.
std::vector<std::vector<uint8_t>> encodeVideo(const char *name, int count, int gop)
{
    std::vector<std::vector<uint8_t>> out;
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return out;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->width = W;
    c->height = H;
    c->time_base = AVRational{1, 12};
    c->gop_size = gop;
    c->max_b_frames = 0;
    const bool yuv = codec->id == AV_CODEC_ID_FLV1;
    c->pix_fmt = yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR24;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return out;
    }
    AVFrame *f = av_frame_alloc();
    AVPacket *p = av_packet_alloc();
    for (int n = 0; n < count; ++n) {
        f->width = W;
        f->height = H;
        f->format = c->pix_fmt;
        av_frame_get_buffer(f, 0);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                uint8_t rgb[3];
                pixelAt(n, x, y, rgb);
                if (yuv) {
                    // BT.601 studio range, the inverse of what a player shows.
                    const double Y = 16 + (65.738 * rgb[0] + 129.057 * rgb[1] + 25.064 * rgb[2]) / 256;
                    const double U = 128 + (-37.945 * rgb[0] - 74.494 * rgb[1] + 112.439 * rgb[2]) / 256;
                    const double V = 128 + (112.439 * rgb[0] - 94.154 * rgb[1] - 18.285 * rgb[2]) / 256;
                    f->data[0][y * f->linesize[0] + x] = uint8_t(std::lround(Y));
                    if (x % 2 == 0 && y % 2 == 0) {
                        f->data[1][(y / 2) * f->linesize[1] + x / 2] = uint8_t(std::lround(U));
                        f->data[2][(y / 2) * f->linesize[2] + x / 2] = uint8_t(std::lround(V));
                    }
                } else {
                    uint8_t *px = f->data[0] + y * f->linesize[0] + 3 * x;
                    px[0] = rgb[2];
                    px[1] = rgb[1];
                    px[2] = rgb[0];
                }
            }
        }
        f->pts = n;
        f->pict_type = n % gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        avcodec_send_frame(c, f);
        av_frame_unref(f);
        while (avcodec_receive_packet(c, p) >= 0) {
            out.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
    }
    avcodec_send_frame(c, nullptr);
    while (avcodec_receive_packet(c, p) >= 0) {
        out.emplace_back(p->data, p->data + p->size);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// Largest difference of any channel between a decoded picture and frame n, away from the
// square's edges (where a lossy codec rings).
int worstError(const VideoPicture &pic, int n)
{
    int worst = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool nearEdge = (std::abs(x - 4 * n) < 4 || std::abs(x - 4 * n - 16) < 4) || std::abs(y - 16) < 4 || std::abs(y - 32) < 4;
            if (nearEdge)
                continue;
            uint8_t rgb[3];
            pixelAt(n, x, y, rgb);
            const uint32_t px = pic.argb[size_t(y * W + x)];
            worst = std::max({worst, std::abs(int((px >> 16) & 0xFF) - rgb[0]), std::abs(int((px >> 8) & 0xFF) - rgb[1]),
                              std::abs(int(px & 0xFF) - rgb[2])});
        }
    }
    return worst;
}

struct VideoCase
{
    const char *name;
    const char *encoder;
    VideoCodec codec;
    int tolerance;
};

class VideoFormat : public ::testing::TestWithParam<VideoCase>
{
};

TEST_P(VideoFormat, DecodesEachFrameAndSeeksBackFromAKeyFrame)
{
    const VideoCase &c = GetParam();
    const auto packets = encodeVideo(c.encoder, 10, 4); // key frames 0, 4, 8
    ASSERT_EQ(packets.size(), 10u) << "the encoder made the fixture";
    std::vector<std::span<const uint8_t>> frames;
    for (const auto &p : packets)
        frames.emplace_back(p);
    VideoPlayback playback(c.codec, 0);
    for (int n = 0; n < 10; ++n) {
        const VideoPicture *pic = playback.frame(n, frames);
        ASSERT_TRUE(pic) << "frame " << n << ": " << playback.error();
        ASSERT_EQ(pic->width, W);
        ASSERT_EQ(pic->height, H);
        EXPECT_LE(worstError(*pic, n), c.tolerance) << "frame " << n;
    }
    EXPECT_EQ(playback.decodedCount(), 10);
    // Back to frame 6: from key frame 4, three frames decoded again, and the right picture.
    const VideoPicture *back = playback.frame(6, frames);
    ASSERT_TRUE(back);
    EXPECT_LE(worstError(*back, 6), c.tolerance);
    EXPECT_EQ(playback.decodedCount(), 13);
    // The same frame again costs nothing; forward from there decodes only what lies between.
    playback.frame(6, frames);
    playback.frame(7, frames);
    EXPECT_EQ(playback.decodedCount(), 14);
    EXPECT_LE(worstError(*playback.frame(7, frames), 7), c.tolerance);
}

const VideoCase videoCases[] = {
    {"sorenson_h263", "flv", VideoCodec::SorensonH263, 12},
    {"screen_video", "flashsv", VideoCodec::ScreenVideo, 0},
};
INSTANTIATE_TEST_SUITE_P(Codecs, VideoFormat, ::testing::ValuesIn(videoCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Video, DamagedFramesKeepThePictureBefore)
{
    const auto packets = encodeVideo("flashsv", 2, 10);
    ASSERT_EQ(packets.size(), 2u);
    const std::vector<uint8_t> junk(300, 0xA5);
    std::vector<std::span<const uint8_t>> frames{packets[0], junk, {}, std::span<const uint8_t>(packets[1]).first(5)};
    VideoPlayback playback(VideoCodec::ScreenVideo, 0);
    for (int n = 0; n < 4; ++n) {
        const VideoPicture *pic = playback.frame(n, frames);
        ASSERT_TRUE(pic) << n;
        EXPECT_EQ(worstError(*pic, 0), 0) << "frame " << n << " shows frame 0 still";
    }
    VideoPlayback unknown(VideoCodec(7), 0);
    EXPECT_EQ(unknown.frame(0, frames), nullptr);
}

// On the stage: the frame shown is the placement's ratio, through its matrix and colour
// transform.
TEST(Video, PlacedWithMatrixColourTransformAndRatio)
{
    const auto packets = encodeVideo("flashsv", 3, 10);
    ASSERT_EQ(packets.size(), 3u);
    std::vector<Tag> tags;
    DefineVideoStream def;
    def.characterId = 5;
    def.numFrames = 3;
    def.width = W;
    def.height = H;
    def.codecId = VideoCodec::ScreenVideo;
    tags.push_back(tag(TagCode::DefineVideoStream, def));
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = 5;
    Matrix m = translate(10, 20);
    m.scaleX = m.scaleY = 2 * Matrix::fixedOne;
    p.matrix = m;
    p.ratio = 0;
    CxForm cx;
    cx.redMult = 128; // red halved
    p.colorTransform = cx;
    tags.push_back(tag(TagCode::PlaceObject2, p));
    for (int n = 0; n < 3; ++n) {
        tags.push_back(tag(TagCode::VideoFrame, VideoFrame{5, uint16_t(n), Bytes(packets[size_t(n)])}));
        if (n > 0)
            tags.push_back(move(1, std::nullopt, uint16_t(n)));
        tags.push_back(showFrame());
    }
    OffscreenStage stage;
    stage.load(std::make_shared<const Movie>(movie(tags, 200, 150)));
    RenderOptions options;
    options.antialias = false;
    for (int n = 0; n < 3; ++n) {
        stage.tick();
        const QImage img = stage.render(QSize(200, 150), options);
        // Stage pixel (10 + 2x, 20 + 2y) shows video pixel (x, y).
        const QRgb bg = img.pixel(10 + 2 * 60, 20 + 2 * 4);
        const Rgba want = colourOf(n);
        EXPECT_NEAR(qRed(bg), want.r * 128 / 256, 2) << "frame " << n;
        EXPECT_NEAR(qGreen(bg), want.g, 2) << "frame " << n;
        EXPECT_NEAR(qBlue(bg), want.b, 2) << "frame " << n;
        const QRgb square = img.pixel(10 + 2 * (4 * n + 8), 20 + 2 * 24);
        EXPECT_NEAR(qGreen(square), 255, 2) << "frame " << n << ": the square moved with the frame";
        EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255)) << "outside the video the stage shows";
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
