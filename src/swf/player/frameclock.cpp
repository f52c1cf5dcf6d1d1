#include "frameclock.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {
constexpr double MinRate = 0.01;  // header rates are 8.8 fixed point: 1/256 is the least step
constexpr double MaxRate = 120.0; // faster than any display refreshes
constexpr double DefaultRate = 12.0;
} // namespace

FrameClock::FrameClock(double framesPerSecond)
{
    setRate(framesPerSecond);
}

void FrameClock::setRate(double framesPerSecond)
{
    // A rate of zero in a header is what authoring tools write for "as fast as you can" in some
    // versions and "unset" in others; the usual default is the safest reading.
    if (!(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond))
        framesPerSecond = DefaultRate;
    m_rate = std::clamp(framesPerSecond, MinRate, MaxRate);
    m_interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / m_rate));
    if (m_interval.count() <= 0)
        m_interval = Duration(1);
}

void FrameClock::start(TimePoint now)
{
    m_origin = now;
    m_ticksTaken = 0;
    m_running = true;
}

FrameClock::TimePoint FrameClock::deadline(long long tick) const
{
    // Multiply rather than accumulate: tick n is due at origin + n * interval exactly.
    return m_origin + m_interval * tick;
}

int FrameClock::ticksDue(TimePoint now)
{
    if (!m_running || now < deadline(m_ticksTaken + 1))
        return 0;
    const long long elapsedTicks = (now - m_origin) / m_interval;
    long long due = elapsedTicks - m_ticksTaken;
    if (due > MaxCatchUpFrames) {
        // Too far behind (a stalled event loop, a suspended machine): take the frames a user
        // would notice missing, and restart the rhythm from here.
        due = MaxCatchUpFrames;
        m_origin = now;
        m_ticksTaken = 0;
        return static_cast<int>(due);
    }
    m_ticksTaken += due;
    return static_cast<int>(due);
}

FrameClock::TimePoint FrameClock::nextDeadline() const
{
    return deadline(m_ticksTaken + 1);
}

} // namespace swf
