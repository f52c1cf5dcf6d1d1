#include "tshockwaveflash.h"

#include "format/reader.h"
#include "player/frameclock.h"
#include "player/player.h"
#include "render/renderer.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcFlash, "lumora.flash")

TShockwaveFlash::TShockwaveFlash(const FlashSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_clock(std::make_unique<swf::FrameClock>())
{
    if (m_settings.size.isValid())
        resize(m_settings.size);
    // Transparent: the widget paints only the movie; what lies behind it shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent());
    setAutoFillBackground(false);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TShockwaveFlash::onTimer);
    if (m_settings.embedMovie && !m_settings.embeddedMovie.isEmpty())
        loadBytes(m_settings.embeddedMovie);
}

TShockwaveFlash::~TShockwaveFlash() = default;

bool TShockwaveFlash::transparent() const
{
    return m_settings.wmode.compare(QLatin1String("Transparent"), Qt::CaseInsensitive) == 0;
}

void TShockwaveFlash::dropMovie()
{
    m_timer.stop();
    m_clock->stop();
    m_running = false;
    m_renderer.reset();
    m_player.reset();
    m_movieBytes.clear();
    m_frameDirty = true;
    update();
}

void TShockwaveFlash::setMovie(const QString &movie)
{
    m_settings.movie = movie;
    dropMovie();
    if (movie.trimmed().isEmpty())
        return;
    QFile file(movie);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFlash) << "cannot open movie" << movie << file.errorString();
        return;
    }
    // Read whole now: the caller may rewrite the file as soon as this returns.
    loadBytes(file.readAll());
}

void TShockwaveFlash::loadBytes(const QByteArray &bytes)
{
    m_movieBytes = bytes;
    swf::ReadResult result =
        swf::readMovie(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(m_movieBytes.constData()),
                                                size_t(m_movieBytes.size())));
    if (result.error) {
        qCWarning(lcFlash) << "movie damaged:" << QString::fromStdString(result.error->message);
        // Nothing at all could be read: nothing to show.
        if (result.movie.tags.empty())
            return;
    }
    auto movie = std::make_shared<const swf::Movie>(std::move(result.movie));
    m_player = std::make_unique<swf::Player>(movie);
    m_player->setLoop(m_settings.loop);
    m_renderer = std::make_unique<swf::Renderer>(*m_player);
    m_clock->setRate(m_player->frameRate());
    m_frameDirty = true;
    if (m_settings.playOnLoad)
        Play();
    else
        m_player->tick(); // the first frame shows, halted
    update();
}

void TShockwaveFlash::setLoop(bool loop)
{
    m_settings.loop = loop;
    if (m_player)
        m_player->setLoop(loop);
}

void TShockwaveFlash::setScale(const QString &scale)
{
    m_settings.scale = scale;
    m_frameDirty = true;
    update();
}

void TShockwaveFlash::Play()
{
    if (!m_player)
        return;
    if (m_player->ticks() == 0) {
        m_player->tick();
        m_frameDirty = true;
        update();
    }
    m_player->play();
    m_running = true;
    startClock();
}

void TShockwaveFlash::Stop()
{
    m_running = false;
    m_timer.stop();
    m_clock->stop();
    if (m_player)
        m_player->stop();
}

bool TShockwaveFlash::IsPlaying() const
{
    return m_player && m_running && m_player->playing();
}

int TShockwaveFlash::CurrentFrame() const
{
    return m_player ? m_player->currentFrame() : 0;
}

int TShockwaveFlash::TotalFrames() const
{
    return m_player ? m_player->frameCount() : 0;
}

void TShockwaveFlash::startClock()
{
    m_clock->start(swf::FrameClock::Clock::now());
    scheduleNext();
}

void TShockwaveFlash::scheduleNext()
{
    if (!m_running)
        return;
    const auto wait = m_clock->nextDeadline() - swf::FrameClock::Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    m_timer.start(int(std::clamp<long long>(ms, 0, 60000)));
}

swf::RenderOptions TShockwaveFlash::renderOptions() const
{
    swf::RenderOptions options;
    options.scale = swf::scaleModeFromString(m_settings.scale).value_or(swf::ScaleMode::ShowAll);
    options.antialias = m_settings.quality.compare(QLatin1String("Low"), Qt::CaseInsensitive) != 0;
    options.transparent = transparent();
    return options;
}

void TShockwaveFlash::onTimer()
{
    if (!m_player || !m_running)
        return;
    const int due = m_clock->ticksDue(swf::FrameClock::Clock::now());
    for (int i = 0; i < due; ++i)
        m_player->tick();
    if (m_player->changeCount() != m_frameChange)
        updateChanged();
    scheduleNext();
}

// Repaints only where the picture changed: the widget, and behind a transparent control its
// parent, redraw just those pixels.
void TShockwaveFlash::updateChanged()
{
    m_frameChange = m_player->changeCount();
    if (m_frameDirty || m_frame.size() != size()) {
        update();
        return;
    }
    const QRegion changed = m_renderer->changedRegion(rect(), renderOptions());
    if (changed.isEmpty())
        return;
    m_pending += changed;
    update(changed);
}

void TShockwaveFlash::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frameDirty = true;
}

void TShockwaveFlash::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!m_player) {
        if (!transparent())
            painter.fillRect(rect(), Qt::white);
        return;
    }
    const swf::RenderOptions options = renderOptions();
    if (m_frameDirty || m_frame.size() != size() || m_player->changeCount() != m_frameChange) {
        // Everything anew (first paint, new size or settings, or a change not yet measured).
        m_frameChange = m_player->changeCount();
        m_renderer->changedRegion(rect(), options);
        m_pending = QRegion(rect());
        m_frameDirty = false;
    }
    bool fresh = false;
    if (!m_pending.isEmpty()) {
        if (m_frame.size() != size())
            m_frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        QPainter framePainter(&m_frame);
        framePainter.setClipRegion(m_pending);
        framePainter.setCompositionMode(QPainter::CompositionMode_Source);
        framePainter.fillRect(m_pending.boundingRect(), Qt::transparent);
        framePainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_renderer->paint(framePainter, QRect(QPoint(0, 0), size()), options, m_pending);
        framePainter.end();
        m_pending = QRegion();
        fresh = true;
    }
    if (!transparent())
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect r = event->rect();
    painter.drawImage(r.topLeft(), m_frame, r);
    if (fresh)
        emit frameShown(m_player->currentFrame());
}
