#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace swf::media {
class Mixer;
}

// Where a movie's mixed sound is played. The real one is the desktop's sound server through
// Qt Multimedia; the silent twin takes the sound at the pace it would be heard and drops it,
// so a movie plays the same with no device at all.
class AudioDevice
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~AudioDevice() = default;
    // Starts playing what `mixer` gives; false when there is nothing to play on.
    virtual bool start(swf::media::Mixer *mixer) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // Sound taken from the mixer and not yet heard, in seconds: what the device adds to the
    // delay between a frame and its sound.
    virtual double latencySeconds() const = 0;
    // A device with no clock of its own takes what the time since the last call played.
    virtual void pump(TimePoint) {}
    // Seconds of sound written so far by a device that records it; negative for one that does not.
    virtual double recordedSeconds() const { return -1.0; }
    // Called once when the device fails while playing; the owner puts the silent twin in.
    std::function<void()> onFailure;
};

class SilentAudioDevice final : public AudioDevice
{
public:
    bool start(swf::media::Mixer *mixer) override;
    void suspend() override { m_running = false; }
    void resume() override;
    void stop() override;
    double latencySeconds() const override { return 0.0; }
    void pump(TimePoint now) override;

    // Given each stretch of sound taken (interleaved stereo frames), before it is dropped.
    std::function<void(const int16_t *samples, size_t frames)> onTaken;

private:
    swf::media::Mixer *m_mixer = nullptr;
    bool m_running = false;
    TimePoint m_last{};
    double m_owed = 0.0; // fractions of a frame carried to the next pump
    std::vector<short> m_scratch;
};
