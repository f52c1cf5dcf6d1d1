#pragma once

#include "audiodevice.h"

#include <QObject>
#include <QTimer>

#include <vector>

#include <memory>

class QAudioSink;

// The desktop's sound output through Qt Multimedia: a QAudioSink whose buffer is kept full of
// 16-bit stereo from the mixer every few milliseconds.
class QtAudioDevice final : public QObject, public AudioDevice
{
    Q_OBJECT
public:
    explicit QtAudioDevice(QObject *parent = nullptr);
    ~QtAudioDevice() override;

    bool start(swf::media::Mixer *mixer) override;
    void suspend() override;
    void resume() override;
    void stop() override;
    double latencySeconds() const override;

private:
    void feed();
    void stateChanged();

    swf::media::Mixer *m_mixer = nullptr;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr; // the sink's, while it plays
    QTimer m_feed;
    std::vector<int16_t> m_buffer;
    bool m_failed = false;
};
