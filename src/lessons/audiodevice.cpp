/*
 * Stands in for a sound output by drawing frames from the mixer at the pace of the clock and
 * handing them to onTaken, if set. The caller must call pump() regularly after start().
 */
#include "audiodevice.h"

#include "media/mixer.h"

#include <algorithm>

namespace {
// A pump after a long stall takes no more than this: the sound that was due then is gone.
constexpr double MaxPumpSeconds = 0.5;
} // namespace

bool SilentAudioDevice::start(swf::media::Mixer *mixer)
{
    m_mixer = mixer;
    m_running = true;
    m_last = std::chrono::steady_clock::now();
    m_owed = 0.0;
    return true;
}

void SilentAudioDevice::resume()
{
    m_running = m_mixer != nullptr;
    // Time that passed before resuming is not owed.
    m_last = std::chrono::steady_clock::now();
}

void SilentAudioDevice::stop()
{
    m_running = false;
    m_mixer = nullptr;
}

void SilentAudioDevice::pump(TimePoint now)
{
    if (!m_running || !m_mixer || now <= m_last)
        return;
    const double seconds = std::min(MaxPumpSeconds, std::chrono::duration<double>(now - m_last).count());
    m_last = now;
    m_owed += seconds * swf::media::OutputRate;
    const size_t frames = size_t(m_owed);
    // The fraction is carried over: 10.6 frames owed takes 10 and keeps 0.6, so rounding does not
    // slow the sound.
    m_owed -= double(frames);
    if (frames == 0)
        return;
    m_scratch.resize(frames * 2);
    m_mixer->mix(m_scratch.data(), frames);
    if (onTaken)
        onTaken(m_scratch.data(), frames);
}
