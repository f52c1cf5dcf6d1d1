/*
 * Decodes Sorenson H.263 and Screen Video through libavcodec into opaque ARGB pictures and finds
 * the picture for a given frame number. Frames build on earlier ones, so VideoPlayback keeps one
 * picture and decodes in order up to the frame wanted. Going back resets the decoder and starts
 * from the nearest key frame noted on the way. Those notes are indexes, so each call must be given
 * the same list of frames. If no decoder could be made, its error is kept and no picture is given.
 */
#include "videodecoder.h"
#include "avhandles.h"
#include "codeclog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace swf::media {

namespace {

// Video frames larger than this are refused (the format's own fields allow 65535 x 65535).
constexpr int MaxVideoPixels = 4096 * 4096;

// Needed because the colour sums overshoot at both ends: a luma of 0 with neutral chroma comes out
// as -19.
uint8_t clampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// BT.601 with studio range, as video of the time was made; fixed point, each chroma sample
// covering its 2x2 block of luma.
void yuv420ToArgb(const AVFrame &f, VideoPicture &out)
{
    const int w = f.width;
    const int h = f.height;
    out.width = w;
    out.height = h;
    out.argb.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // Rows are found through linesize, which may be wider than the picture because of padding.
        const uint8_t *Y = f.data[0] + ptrdiff_t(y) * f.linesize[0];
        const uint8_t *U = f.data[1] + ptrdiff_t(y / 2) * f.linesize[1];
        const uint8_t *V = f.data[2] + ptrdiff_t(y / 2) * f.linesize[2];
        uint32_t *row = out.argb.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            // Coefficients are scaled by 256, and the 128 added before the shift rounds. With
            // neutral chroma (128), luma 16 gives 0 and luma 235 gives (298 * 219 + 128) >> 8 =
            // 255.
            const int c = 298 * (Y[x] - 16);
            const int d = U[x / 2] - 128;
            const int e = V[x / 2] - 128;
            const uint8_t r = clampByte((c + 409 * e + 128) >> 8);
            const uint8_t g = clampByte((c - 100 * d - 208 * e + 128) >> 8);
            const uint8_t b = clampByte((c + 516 * d + 128) >> 8);
            row[x] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    }
}

void bgr24ToArgb(const AVFrame &f, VideoPicture &out)
{
    out.width = f.width;
    out.height = f.height;
    out.argb.resize(size_t(f.width) * size_t(f.height));
    for (int y = 0; y < f.height; ++y) {
        // Bytes lie in the order blue, green, red, so offset 2 goes to the red bits.
        const uint8_t *src = f.data[0] + ptrdiff_t(y) * f.linesize[0];
        uint32_t *row = out.argb.data() + size_t(y) * size_t(f.width);
        for (int x = 0; x < f.width; ++x)
            row[x] = 0xFF000000u | (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
    }
}

// A Screen Video frame stands alone when it carries every block of the picture: a block left
// empty keeps what the frame before showed there. Read from the frame's own header.
bool screenVideoKeyFrame(std::span<const uint8_t> data)
{
    if (data.size() < 4)
        return false;
    // The high four bits give the block size in steps of 16, the low four and the next byte a
    // 12-bit dimension. Bytes 0x31 0x40 mean blocks 64 wide and a picture 320 wide.
    const int blockWidth = ((data[0] >> 4) + 1) * 16;
    const int width = ((data[0] & 0x0F) << 8) | data[1];
    const int blockHeight = ((data[2] >> 4) + 1) * 16;
    const int height = ((data[2] & 0x0F) << 8) | data[3];
    if (width == 0 || height == 0)
        return false;
    // Partly covered blocks at the edges count too: 320 x 240 in 64 x 64 blocks makes 5 * 4 = 20.
    const int blocks = ((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
    size_t at = 4;
    for (int i = 0; i < blocks; ++i) {
        if (at + 2 > data.size())
            return false;
        // Each block starts with its size in two bytes, high byte first. A size of 0 marks a block
        // left as it was, so the frame depends on the one before.
        const size_t size = size_t(data[at] << 8 | data[at + 1]);
        if (size == 0)
            return false;
        at += 2 + size;
    }
    return true;
}

class LibavVideoDecoder final : public VideoDecoder
{
public:
    bool open(VideoCodec codec, int deblocking, std::string *error)
    {
        const AVCodecID id = codec == VideoCodec::SorensonH263 ? AV_CODEC_ID_FLV1
                             : codec == VideoCodec::ScreenVideo ? AV_CODEC_ID_FLASHSV
                                                                : AV_CODEC_ID_NONE;
        // A codec without a libavcodec id here leaves m_codec null and is refused like one whose
        // decoder is not built in.
        m_codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
        if (!m_codec) {
            *error = std::string("no decoder for video codec ") + std::to_string(int(codec));
            return false;
        }
        // Set before openContext(), which reads it now and again on each reset().
        m_deblocking = deblocking;
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        return openContext(error);
    }

    // One packet in, one picture out. An empty frame succeeds without touching the picture; a
    // failure sets m_error and leaves the picture as it was.
    bool decode(std::span<const uint8_t> data, VideoPicture &picture, bool *keyFrame) override
    {
        *keyFrame = false;
        if (data.empty())
            return true; // an empty frame changes nothing
        // libavcodec reads a little past the end of a packet: give it padded bytes.
        m_buffer.assign(data.begin(), data.end());
        m_buffer.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_packet->data = m_buffer.data();
        // The size leaves the padding out: it may be read but is not part of the frame.
        m_packet->size = int(data.size());
        int rc = avcodec_send_packet(m_context.get(), m_packet.get());
        // The packet only borrowed m_buffer, whose memory may move when the next frame is copied
        // in.
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (rc < 0) {
            m_error = "video frame cannot be decoded";
            return false;
        }
        rc = avcodec_receive_frame(m_context.get(), m_frame.get());
        // Having no picture ready also counts as a failure, since each packet is expected to give
        // its own.
        if (rc < 0) {
            m_error = "video frame cannot be decoded";
            return false;
        }
        const AVFrame &f = *m_frame;
        bool ok = true;
        // Multiplied in 64 bits, since 65535 x 65535 does not fit an int. The check comes before
        // any pixel memory is reserved.
        if (f.width <= 0 || f.height <= 0 || int64_t(f.width) * f.height > MaxVideoPixels) {
            m_error = "video frame of a size that cannot be shown";
            ok = false;
        } else if (f.format == AV_PIX_FMT_YUV420P || f.format == AV_PIX_FMT_YUVJ420P) {
            yuv420ToArgb(f, picture);
        } else if (f.format == AV_PIX_FMT_BGR24) {
            bgr24ToArgb(f, picture);
        } else {
            m_error = std::string("video in a pixel format not shown: ") + (av_get_pix_fmt_name(AVPixelFormat(f.format)) ?: "?");
            ok = false;
        }
        *keyFrame = m_codec->id == AV_CODEC_ID_FLASHSV ? screenVideoKeyFrame(data) : f.pict_type == AV_PICTURE_TYPE_I;
        // Last, because `f` refers to this frame and its picture type is read just above.
        av_frame_unref(m_frame.get());
        return ok;
    }

    void reset() override
    {
        // Opening a new context drops the reference pictures held by the old one. The codec, frame
        // and packet are kept.
        std::string ignored;
        openContext(&ignored);
    }

private:
    bool openContext(std::string *error)
    {
        // Before the context is opened, so that messages from opening it already go to the sink.
        takeCodecLog();
        m_context.reset(avcodec_alloc_context3(m_codec));
        if (!m_context) {
            *error = "out of memory";
            return false;
        }
        // The stream's deblocking flag: off overrides what each frame asks for.
        if (m_deblocking == 1)
            m_context->skip_loop_filter = AVDISCARD_ALL;
        const int rc = avcodec_open2(m_context.get(), m_codec, nullptr);
        if (rc < 0) {
            *error = "cannot open the video decoder";
            return false;
        }
        return true;
    }

    const AVCodec *m_codec = nullptr;
    int m_deblocking = 0;
    CodecHandle m_context;
    FrameHandle m_frame;
    PacketHandle m_packet;
    // A member so that its memory is used again from frame to frame.
    std::vector<uint8_t> m_buffer;
};

} // namespace

// Gives null on failure, with the reason written through `error`, which must therefore point to a
// string.
std::unique_ptr<VideoDecoder> VideoDecoder::create(VideoCodec codec, int deblocking, std::string *error)
{
    auto d = std::make_unique<LibavVideoDecoder>();
    if (!d->open(codec, deblocking, error))
        return nullptr;
    return d;
}

VideoPlayback::VideoPlayback(VideoCodec codec, int deblocking)
{
    m_decoder = VideoDecoder::create(codec, deblocking, &m_error);
}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::decodeOne(int number, const std::vector<std::span<const uint8_t>> &frames)
{
    // Moved on before anything can return: the loop in frame() ends only because empty and failing
    // frames advance it too.
    m_current = number;
    if (number < 0 || size_t(number) >= frames.size() || frames[size_t(number)].empty())
        return;
    bool key = false;
    ++m_decoded;
    // On a failure the picture before stays, so playback holds it and goes on.
    if (!m_decoder->decode(frames[size_t(number)], m_picture, &key)) {
        m_error = m_decoder->error();
        return;
    }
    if (key) {
        // Kept sorted for the search in frame(), and without doubles, as going back decodes the
        // same key frames again.
        const auto at = std::lower_bound(m_keyFrames.begin(), m_keyFrames.end(), number);
        if (at == m_keyFrames.end() || *at != number)
            m_keyFrames.insert(at, number);
    }
}

// The pointer refers to m_picture, which the next call may overwrite. A number past the end gives
// the last frame; an empty list gives null.
const VideoPicture *VideoPlayback::frame(int number, const std::vector<std::span<const uint8_t>> &frames)
{
    if (!m_decoder || number < 0)
        return nullptr;
    number = std::min(number, int(frames.size()) - 1);
    if (number < 0)
        return nullptr;
    if (number < m_current) {
        // Back: from the last key frame at or before the one wanted (the first frame if none
        // is known), with a decoder that forgot everything after it.
        const auto at = std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), number);
        // With key frames 0, 10 and 20 and frame 15 wanted, the search stops at 20 and the start
        // is 10.
        const int start = at == m_keyFrames.begin() ? 0 : *(at - 1);
        m_decoder->reset();
        // Cleared so that a picture from later in the movie is not shown if decoding from the
        // start gives none.
        m_picture = VideoPicture{};
        // One before the start, so the loop below decodes the key frame itself first.
        m_current = start - 1;
    }
    // A jump ahead decodes every frame between, as each may change only part of the picture.
    // Asking for the current frame again decodes nothing.
    while (m_current < number)
        decodeOne(m_current + 1, frames);
    return m_picture.ok() ? &m_picture : nullptr;
}

} // namespace swf::media
