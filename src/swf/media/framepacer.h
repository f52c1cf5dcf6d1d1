#pragma once

#include "mixer.h"
#include "player/frameclock.h"

#include <functional>

namespace swf::media {

// Decides when a movie's frames run. Without stream sound the frame clock does, at the movie's
// rate. While a timeline feeds a stream sound, the sound does: a frame runs whenever the
// stream's queue falls below the lead, so the picture follows what is heard; frames a slow
// picture missed run one after another, undrawn, until the sound is caught up with. A device
// that takes no sound for a while hands the frames to the clock; when it takes again, the
// sound that was due meanwhile is dropped and it goes on with the frame shown.
class FramePacer
{
public:
    // Sound queued ahead of what is heard: enough to outlast a late timer, short enough to
    // keep a frame's sound within a tenth of a second of its picture.
    static constexpr size_t DefaultLead = OutputRate * 40 / 1000;
    // Frames run in one go at most, so a stalled sound device cannot hold the thread.
    static constexpr int MaxCatchUpFrames = 120;
    // Frames' time the device may take no sound before the clock takes over: a device that
    // stops taking sound must not stop the movie.
    static constexpr int MaxSoundLagFrames = 6;

    FramePacer(Mixer &mixer, FrameClock &clock, size_t lead = DefaultLead);

    // Runs the frames due at `now` through `tick`; gives how many ran.
    int run(FrameClock::TimePoint now, const std::function<void()> &tick);
    // The clock starts over (the movie starts or resumes); a stream with sound queued sets
    // the pace from the start.
    void restart(FrameClock::TimePoint now);
    // When run should be called next.
    FrameClock::TimePoint nextDeadline(FrameClock::TimePoint now) const;
    bool followingSound() const { return m_stream; }

private:
    FrameClock::Duration stallLimit() const;

    Mixer &m_mixer;
    FrameClock &m_clock;
    size_t m_lead;
    bool m_stream = false;
    int m_behind = 0;       // frames the clock asked for and the sound did not, while it runs them
    bool m_clockRuns = false; // the device took no sound for too long
    uint64_t m_mixed = 0;   // what the device had taken at the last look
    FrameClock::TimePoint m_taken{}; // when it was last seen taking
};

} // namespace swf::media
