#include "codeclog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace swf::media {

namespace {

std::mutex &sinkMutex()
{
    static std::mutex m;
    return m;
}

CodecLogSink &sink()
{
    static CodecLogSink s;
    return s;
}

void fromLibrary(void *context, int level, const char *format, va_list args)
{
    if (level > av_log_get_level())
        return;
    std::lock_guard lock(sinkMutex());
    if (!sink())
        return;
    char line[1024];
    int prefix = 1;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(context, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        sink()(text);
}

} // namespace

void setCodecLogSink(CodecLogSink s)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

void takeCodecLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(fromLibrary); });
}

} // namespace swf::media
