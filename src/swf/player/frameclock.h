#pragma once

#include <chrono>

namespace swf {

// Decides when frames are due at a movie's own rate. Deadlines are computed from the time the
// clock was started (start + n / rate), never by adding up timer intervals, so late timer
// wake-ups do not accumulate into drift. A stall longer than a few frames is not made up in a
// burst: the clock drops the missed frames and takes up its rhythm again from the present.
class FrameClock
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = std::chrono::nanoseconds;

    // Frames a late caller may still catch up on in one go before the rest are dropped.
    static constexpr int MaxCatchUpFrames = 4;

    explicit FrameClock(double framesPerSecond = 12.0);

    // A rate outside what a movie header can mean (zero, negative, absurdly fast) is clamped.
    void setRate(double framesPerSecond);
    double rate() const { return m_rate; }
    Duration interval() const { return m_interval; }

    // Starts counting: the first tick falls one interval after `now`.
    void start(TimePoint now);
    void stop() { m_running = false; }
    bool running() const { return m_running; }

    // How many frame ticks fell due since the last call (0 when none). Never more than
    // MaxCatchUpFrames; a longer lag moves the schedule forward.
    int ticksDue(TimePoint now);

    // When the next tick falls due; meaningful only while running.
    TimePoint nextDeadline() const;

private:
    TimePoint deadline(long long tick) const;

    double m_rate = 12.0;
    Duration m_interval{};
    TimePoint m_origin{};
    long long m_ticksTaken = 0; // ticks reported since m_origin
    bool m_running = false;
};

} // namespace swf
