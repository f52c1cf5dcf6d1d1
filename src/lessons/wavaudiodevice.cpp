#include "wavaudiodevice.h"

#include "media/mixer.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

namespace {
constexpr int Channels = 2;
constexpr int BytesPerFrame = 4;
constexpr qint64 HeaderBytes = 44;
// The header is brought up to date after this much more sound (and when the device stops).
constexpr uint64_t HeaderEveryFrames = swf::media::OutputRate / 4;

void put32(char *at, uint32_t v) { qToLittleEndian(v, at); }
void put16(char *at, uint16_t v) { qToLittleEndian(v, at); }
} // namespace

WavAudioDevice::WavAudioDevice(const QString &path) : m_path(path), m_file(path)
{
    m_pace.onTaken = [this](const int16_t *samples, size_t frames) {
        if (!m_file.isOpen())
            return;
        m_file.write(reinterpret_cast<const char *>(samples), qint64(frames) * BytesPerFrame);
        m_frames += frames;
        if (m_frames - m_headerFrames >= HeaderEveryFrames)
            writeHeader();
    };
}

WavAudioDevice::~WavAudioDevice()
{
    stop();
}

bool WavAudioDevice::start(swf::media::Mixer *mixer)
{
    if (!m_file.isOpen()) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCWarning(lcAudio) << "cannot record the sound to" << m_path << ":" << m_file.errorString();
            return false;
        }
        m_frames = 0;
        writeHeader();
    }
    m_pace.start(mixer);
    m_suspended = false;
    logPosition("starts");
    return true;
}

void WavAudioDevice::suspend()
{
    m_pace.suspend();
    m_suspended = true;
    if (m_file.isOpen())
        writeHeader();
}

void WavAudioDevice::resume()
{
    m_pace.resume();
    if (std::exchange(m_suspended, false))
        logPosition("resumes");
}

void WavAudioDevice::stop()
{
    m_pace.stop();
    if (m_file.isOpen()) {
        writeHeader();
        m_file.close();
    }
}

void WavAudioDevice::pump(TimePoint now)
{
    m_pace.pump(now);
}

double WavAudioDevice::recordedSeconds() const
{
    return double(m_frames) / swf::media::OutputRate;
}

void WavAudioDevice::logPosition(const char *what)
{
    qCInfo(lcAudio, "recording the sound to %s: the movie's sound %s at %.3f s of it", qPrintable(m_path), what,
           double(m_frames) / swf::media::OutputRate);
}

// RIFF header of 16-bit PCM at the output rate, sized for what was written; the sound's bytes
// stay where they are.
void WavAudioDevice::writeHeader()
{
    const uint32_t data = uint32_t(std::min<uint64_t>(m_frames * BytesPerFrame, 0xFFFFFFFFull - HeaderBytes));
    char h[HeaderBytes];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, uint32_t(HeaderBytes - 8) + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, Channels);
    put32(h + 24, swf::media::OutputRate);
    put32(h + 28, swf::media::OutputRate * BytesPerFrame);
    put16(h + 32, BytesPerFrame);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    const qint64 end = m_file.pos();
    m_file.seek(0);
    m_file.write(h, HeaderBytes);
    m_file.seek(std::max(end, HeaderBytes));
    m_file.flush();
    m_headerFrames = m_frames;
}
