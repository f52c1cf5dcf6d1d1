#pragma once

#include "audiodevice.h"

#include <QAudio>
#include <QObject>
#include <QTimer>

#include <vector>

#include <memory>

class QAudioSink;

// The desktop's sound output through Qt Multimedia: a QAudioSink with a short buffer, topped up
// with 16-bit stereo from the mixer every few milliseconds (small writes: the mixer is asked for
// no more sound than the buffer has room for, so a frame's sound is heard soon after it runs).
class QtAudioDevice final : public QObject, public AudioDevice
{
    Q_OBJECT
public:
    // What the sound server is asked to hold ahead of what is heard: well over the feed
    // interval and a late timer, well under the tenth of a second a frame's sound may lag it.
    static constexpr int DefaultBufferMs = 40;

    // `bufferMs` 0: the server's own choice.
    explicit QtAudioDevice(QObject *parent = nullptr, int bufferMs = DefaultBufferMs);
    ~QtAudioDevice() override;

    bool start(swf::media::Mixer *mixer) override;
    void suspend() override;
    void resume() override;
    void stop() override;
    double latencySeconds() const override;
    // The buffer the server granted, in seconds (0 before start).
    double bufferSeconds() const;
    // Times the server ran out of sound since start.
    int underruns() const { return m_underruns; }

private:
    void feed();
    void stateChanged(QAudio::State state);

    swf::media::Mixer *m_mixer = nullptr;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr; // the sink's, while it plays
    QTimer m_feed;
    std::vector<int16_t> m_buffer;
    int m_bufferMs;
    uint64_t m_written = 0; // frames written since start
    int m_underruns = 0;
    bool m_starting = false; // the sink goes idle because it was told to
    bool m_failed = false;
};
