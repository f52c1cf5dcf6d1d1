#pragma once

#include "audiodevice.h"

#include <QFile>
#include <QString>

#include <cstdint>

// The recording twin: takes the movie's sound at the pace it would be heard, as the silent one
// does, and writes it to a WAV file (44,100 Hz, stereo, 16 bit): what the program would have
// played, for course authors to check a lesson's sound and its timing. Pauses are left out; each
// start and resume logs where in the file it goes on. The file's header is kept up to date as it
// grows, so a program that ends abruptly leaves a file that plays.
class WavAudioDevice final : public AudioDevice
{
public:
    explicit WavAudioDevice(const QString &path);
    ~WavAudioDevice() override;

    // Opens the file (anew) on the first start; false when it cannot be written.
    bool start(swf::media::Mixer *mixer) override;
    void suspend() override;
    void resume() override;
    void stop() override;
    double latencySeconds() const override { return 0.0; }
    void pump(TimePoint now) override;
    double recordedSeconds() const override;

    // Frames written so far.
    uint64_t frames() const { return m_frames; }

private:
    void writeHeader();
    void logPosition(const char *what);

    QString m_path;
    QFile m_file;
    SilentAudioDevice m_pace; // takes the sound from the mixer at its own pace
    uint64_t m_frames = 0;
    uint64_t m_headerFrames = 0; // frames the header counts
    bool m_suspended = false;
};
