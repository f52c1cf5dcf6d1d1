#pragma once

#include <functional>
#include <string>

namespace swf::media {

// libavcodec's own messages. A stream sound cut mid-frame (a jump, a block that starts inside an
// MP3 frame) makes its decoder complain ("Header missing") on stderr for what is an ordinary
// case here; the decoders take those messages from libavcodec, once, and pass each line to the
// sink set here, or drop it when none is set. The sink may be called on any thread.
using CodecLogSink = std::function<void(const std::string &line)>;
void setCodecLogSink(CodecLogSink sink);

// Takes libavcodec's messages over (the first call does; later ones do nothing).
void takeCodecLog();

} // namespace swf::media
