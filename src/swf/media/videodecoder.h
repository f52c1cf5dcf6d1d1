#pragma once

#include "format/types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace swf::media {

// A decoded video frame: premultiplied ARGB (opaque), rows top to bottom.
struct VideoPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    bool ok() const { return width > 0 && height > 0 && argb.size() == size_t(width) * size_t(height); }
};

// Decodes a video stream's frames in order (libavcodec's flv and flashsv decoders).
class VideoDecoder
{
public:
    // `deblocking`: the stream's flag (0: as each frame says, 1: off, more: on).
    static std::unique_ptr<VideoDecoder> create(VideoCodec codec, int deblocking, std::string *error);
    virtual ~VideoDecoder() = default;
    // Decodes the next frame into `picture` (left as it was when the frame cannot be decoded:
    // false, with error() set). *keyFrame tells whether the frame stands alone.
    virtual bool decode(std::span<const uint8_t> frame, VideoPicture &picture, bool *keyFrame) = 0;
    // Forgets the frames before: the next one decoded must be a key frame.
    virtual void reset() = 0;
    const std::string &error() const { return m_error; }

protected:
    std::string m_error;
};

// The frames of one video character shown on demand: playing forward decodes the frames in
// between; going back decodes again from the last key frame before the one wanted.
class VideoPlayback
{
public:
    VideoPlayback(VideoCodec codec, int deblocking);
    ~VideoPlayback();

    // The picture of frame `number`, from `frames` (by frame number; null where there is none:
    // the picture before stays). Null when nothing could be decoded up to there.
    const VideoPicture *frame(int number, const std::vector<std::span<const uint8_t>> &frames);
    // Frames decoded so far, for tests of seeking.
    int decodedCount() const { return m_decoded; }
    const std::string &error() const { return m_error; }

private:
    void decodeOne(int number, const std::vector<std::span<const uint8_t>> &frames);

    std::unique_ptr<VideoDecoder> m_decoder;
    VideoPicture m_picture;
    int m_current = -1;
    std::vector<int> m_keyFrames; // sorted
    int m_decoded = 0;
    std::string m_error;
};

} // namespace swf::media
