#include "tshockwaveflash.h"

#include <QFile>
#include <QPainter>

// Placeholder until the SWF engine lands: keeps the control's state, draws nothing.
TShockwaveFlash::TShockwaveFlash(const FlashSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    if (m_settings.size.isValid())
        resize(m_settings.size);
    if (m_settings.embedMovie && !m_settings.embeddedMovie.isEmpty()) {
        m_movieBytes = m_settings.embeddedMovie;
        m_playing = m_settings.playOnLoad;
    }
}

TShockwaveFlash::~TShockwaveFlash() = default;

void TShockwaveFlash::setMovie(const QString &movie)
{
    m_settings.movie = movie;
    m_movieBytes.clear();
    m_playing = false;
    if (movie.trimmed().isEmpty()) {
        update();
        return;
    }
    QFile file(movie);
    if (file.open(QIODevice::ReadOnly))
        m_movieBytes = file.readAll();
    m_playing = m_settings.playOnLoad && !m_movieBytes.isEmpty();
    update();
}

void TShockwaveFlash::setLoop(bool loop)
{
    m_settings.loop = loop;
}

void TShockwaveFlash::setScale(const QString &scale)
{
    m_settings.scale = scale;
    update();
}

void TShockwaveFlash::Play()
{
    if (!m_movieBytes.isEmpty())
        m_playing = true;
}

void TShockwaveFlash::Stop()
{
    m_playing = false;
}

bool TShockwaveFlash::IsPlaying() const
{
    return m_playing;
}

void TShockwaveFlash::paintEvent(QPaintEvent *)
{
    if (m_settings.wmode == QLatin1String("Transparent"))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
