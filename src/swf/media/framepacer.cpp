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
    // The frame shown before the start may have begun a stream: its sound sets the pace.
    m_stream = m_mixer.streamQueued() > 0;
    m_behind = 0;
    m_clockRuns = false;
    m_mixed = m_mixer.mixed();
    m_taken = now;
    m_clock.start(now);
}

int FramePacer::run(FrameClock::TimePoint now, const std::function<void()> &tick)
{
    int ran = 0;
    if (m_stream) {
        const int due = m_clock.ticksDue(now);
        if (const uint64_t mixed = m_mixer.mixed(); mixed != m_mixed) {
            m_mixed = mixed;
            m_taken = now;
            if (m_clockRuns) {
                // Back from a stall: what was due while the clock ran the frames is gone; the
                // sound goes on from the frame shown.
                m_clockRuns = false;
                m_mixer.streamTrim(m_lead);
            }
        }
        if (!m_clockRuns && now - m_taken > stallLimit()) {
            m_clockRuns = true;
            m_behind = MaxSoundLagFrames; // the frames the stall has held back so far
        }
        while (m_mixer.streamQueued() < m_lead && ran < MaxCatchUpFrames) {
            const uint64_t fed = m_mixer.streamFed();
            tick();
            ++ran;
            if (m_mixer.streamFed() == fed) {
                // The frame fed no stream: the sound has ended or its timeline stopped. The
                // clock takes over from here.
                m_stream = false;
                m_clockRuns = false;
                m_mixer.streamSettle();
                m_clock.start(now);
                return ran;
            }
        }
        if (!m_clockRuns)
            return ran;
        // The device takes no sound (stalled, or gone without a word): the clock keeps the
        // movie going, silently, until the device takes again.
        m_behind += due - ran;
        while (m_behind > 0 && ran < MaxCatchUpFrames) {
            tick();
            ++ran;
            --m_behind;
        }
        m_behind = std::max(m_behind, 0);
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
            m_clockRuns = false;
            m_mixed = m_mixer.mixed();
            m_taken = now;
            m_clock.start(now);
            break;
        }
    }
    return ran;
}

FrameClock::Duration FramePacer::stallLimit() const
{
    return m_clock.interval() * MaxSoundLagFrames;
}

FrameClock::TimePoint FramePacer::nextDeadline(FrameClock::TimePoint now) const
{
    if (!m_stream)
        return m_clock.nextDeadline();
    if (m_clockRuns)
        return m_clock.nextDeadline();
    const size_t queued = m_mixer.streamQueued();
    if (queued <= m_lead)
        return now;
    // The queue drains at the output rate; be back when it reaches the lead, or when a device
    // that takes nothing has stalled for too long.
    const auto wait = std::chrono::nanoseconds(int64_t(double(queued - m_lead) * 1e9 / OutputRate));
    return std::min(now + wait, m_taken + stallLimit() + std::chrono::milliseconds(1));
}

} // namespace swf::media
