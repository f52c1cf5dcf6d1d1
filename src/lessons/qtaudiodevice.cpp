#include "qtaudiodevice.h"

#include "media/mixer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <cstdint>

Q_LOGGING_CATEGORY(lcAudio, "lumora.audio")

namespace {
// How often the sink's buffer is topped up: well inside the buffer's length.
constexpr int FeedMilliseconds = 10;
} // namespace

QtAudioDevice::QtAudioDevice(QObject *parent) : QObject(parent)
{
    m_feed.setInterval(FeedMilliseconds);
    m_feed.setTimerType(Qt::PreciseTimer);
    connect(&m_feed, &QTimer::timeout, this, &QtAudioDevice::feed);
}

QtAudioDevice::~QtAudioDevice()
{
    stop();
}

bool QtAudioDevice::start(swf::media::Mixer *mixer)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(swf::media::OutputRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        qCWarning(lcAudio) << "the sound device" << device.description() << "cannot play 44.1 kHz stereo";
        return false;
    }
    m_mixer = mixer;
    m_sink = std::make_unique<QAudioSink>(device, format);
    // The sink keeps its own buffer size: Qt 6.4's PulseAudio sink, asked for a buffer much
    // under its default, reports room it does not have and plays in bursts.
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &QtAudioDevice::stateChanged);
    m_failed = false;
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        m_io = nullptr;
        m_sink.reset();
        return false;
    }
    feed();
    m_feed.start();
    return true;
}

// Tops the sink's buffer up with what the mixer plays next; the mixer never runs dry (silence
// is sound too), so the sink never starves while the program keeps up.
void QtAudioDevice::feed()
{
    if (!m_sink || !m_io || !m_mixer || m_sink->state() == QAudio::SuspendedState)
        return;
    const qsizetype frames = m_sink->bytesFree() / 4;
    if (frames <= 0)
        return;
    m_buffer.resize(size_t(frames) * 2);
    m_mixer->mix(m_buffer.data(), size_t(frames));
    m_io->write(reinterpret_cast<const char *>(m_buffer.data()), frames * 4);
}

void QtAudioDevice::stateChanged()
{
    if (!m_sink || m_failed)
        return;
    const QAudio::Error error = m_sink->error();
    if (error == QAudio::NoError || error == QAudio::UnderrunError)
        return;
    m_failed = true;
    if (onFailure)
        onFailure();
}

void QtAudioDevice::suspend()
{
    m_feed.stop();
    if (m_sink)
        m_sink->suspend();
}

void QtAudioDevice::resume()
{
    if (!m_sink)
        return;
    m_sink->resume();
    m_feed.start();
}

void QtAudioDevice::stop()
{
    m_feed.stop();
    if (m_sink) {
        disconnect(m_sink.get(), nullptr, this, nullptr);
        m_sink->stop();
    }
    m_io = nullptr;
    m_sink.reset();
    m_mixer = nullptr;
}

double QtAudioDevice::latencySeconds() const
{
    return m_sink ? double(m_sink->bufferSize()) / (4.0 * swf::media::OutputRate) : 0.0;
}
