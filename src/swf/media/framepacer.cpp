#include "framepacer.h"

#include <algorithm>
#include <chrono>

namespace swf::media {

FramePacer::FramePacer(Mixer &mixer, FrameClock &clock, size_t lead)
    : m_mixer(mixer), m_clock(clock), m_lead(lead)
{
}

void FramePacer::restart(FrameClock::TimePoint now)
{
    m_behind = 0;
    m_clock.start(now);
}

int FramePacer::run(FrameClock::TimePoint now, const std::function<void()> &tick)
{
    int ran = 0;
    if (m_stream) {
        m_behind += m_clock.ticksDue(now);
        while (m_mixer.streamQueued() < m_lead && ran < MaxCatchUpFrames) {
            const uint64_t fed = m_mixer.streamFed();
            tick();
            ++ran;
            if (m_mixer.streamFed() == fed) {
                // The frame fed no stream: the sound has ended or its timeline stopped. The
                // clock takes over from here.
                m_stream = false;
                m_mixer.streamSettle();
                m_clock.start(now);
                return ran;
            }
        }
        m_behind -= ran;
        // The device takes no sound (stalled, or gone without a word): the clock keeps the
        // movie going, the sound out of step until the device takes again.
        while (m_behind > MaxSoundLagFrames && ran < MaxCatchUpFrames) {
            tick();
            ++ran;
            --m_behind;
        }
        m_behind = std::max(m_behind, -MaxSoundLagFrames);
        return ran;
    }
    const int due = m_clock.ticksDue(now);
    for (int i = 0; i < due; ++i) {
        const uint64_t fed = m_mixer.streamFed();
        tick();
        ++ran;
        if (m_mixer.streamFed() != fed) {
            // A stream began: from now on the sound sets the pace, the clock watching.
            m_stream = true;
            m_behind = 0;
            m_clock.start(now);
            break;
        }
    }
    return ran;
}

FrameClock::TimePoint FramePacer::nextDeadline(FrameClock::TimePoint now) const
{
    if (!m_stream)
        return m_clock.nextDeadline();
    const size_t queued = m_mixer.streamQueued();
    if (queued <= m_lead)
        return now;
    // The queue drains at the output rate; be back when it reaches the lead.
    const auto wait = std::chrono::nanoseconds(int64_t(double(queued - m_lead) * 1e9 / OutputRate));
    return now + wait;
}

} // namespace swf::media
