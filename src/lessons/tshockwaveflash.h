#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

// The values a Flash control is created with (its stored settings block).
struct FlashSettings
{
    QString movie;             // Movie: the path last set, or "" as stored
    QString movieSource;
    QString wmode = QStringLiteral("Window"); // "Window" or "Transparent"
    bool playOnLoad = true;
    bool loop = true;
    QString quality = QStringLiteral("High");
    QString salign;
    bool menu = true;
    QString base;
    QString scale = QStringLiteral("ShowAll");
    bool deviceFont = false;
    bool embedMovie = false;
    QString bgcolor;
    QString swremote;
    QByteArray embeddedMovie;  // the movie itself when embedMovie is set
    QSize size;                // in pixels
};

// The Flash control: plays one SWF movie in a widget. Movie, Loop, scale, Play, Stop and
// IsPlaying are the operations the screens use.
class TShockwaveFlash : public QWidget
{
    Q_OBJECT
public:
    explicit TShockwaveFlash(const FlashSettings &settings, QWidget *parent = nullptr);
    ~TShockwaveFlash() override;

    // Set to a path: the file is read whole into memory (so it may be rewritten at once) and
    // starts when play-on-load is set. Set to " ": the movie is dropped and nothing shows.
    void setMovie(const QString &movie);
    // The value last set, unchanged.
    QString Movie() const { return m_settings.movie; }

    void setLoop(bool loop);
    bool Loop() const { return m_settings.loop; }
    void setScale(const QString &scale);
    QString scale() const { return m_settings.scale; }

    void Play();
    void Stop();
    bool IsPlaying() const;

    const FlashSettings &settings() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FlashSettings m_settings;
    QByteArray m_movieBytes;
    bool m_playing = false;
};
