#include "qtaudiodevice.h"

#include "media/mixer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <cstdint>

Q_LOGGING_CATEGORY(lcAudio, "lumora.audio")

namespace {
// How often the sink's buffer is topped up: well inside the buffer's length.
constexpr int FeedMilliseconds = 10;
} // namespace

QtAudioDevice::QtAudioDevice(QObject *parent, int bufferMs) : QObject(parent), m_bufferMs(bufferMs)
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
    if (m_bufferMs > 0)
        m_sink->setBufferSize(qsizetype(format.bytesForDuration(qint64(m_bufferMs) * 1000)));
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &QtAudioDevice::stateChanged);
    m_failed = false;
    m_written = 0;
    m_underruns = 0;
    m_starting = true;
    m_io = m_sink->start();
    m_starting = false;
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
    const qint64 wrote = m_io->write(reinterpret_cast<const char *>(m_buffer.data()), frames * 4);
    if (wrote > 0)
        m_written += uint64_t(wrote / 4);
}

// The sink tells of an underrun from the sound server's thread, by going idle; by the time this
// runs it may be active again, so the state told is what counts. It also goes idle, on this
// thread, when started or resumed: those are no underruns.
void QtAudioDevice::stateChanged(QAudio::State state)
{
    if (!m_sink || m_failed)
        return;
    if (state == QAudio::IdleState) {
        if (!m_starting)
            ++m_underruns;
        return;
    }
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
    m_starting = true;
    m_sink->resume();
    m_starting = false;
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

double QtAudioDevice::bufferSeconds() const
{
    return m_sink ? double(m_sink->bufferSize()) / (4.0 * swf::media::OutputRate) : 0.0;
}

// What was written and not yet heard, by the server's own clock of the stream (Qt's PulseAudio
// sink reports the time played as the time processed).
double QtAudioDevice::latencySeconds() const
{
    if (!m_sink)
        return 0.0;
    const double written = double(m_written) / swf::media::OutputRate;
    const double played = double(m_sink->processedUSecs()) / 1e6;
    return std::max(0.0, written - played);
}
