#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "moviesources.h"

#include <memory>

namespace swf {
namespace script {
class Engine;
}
struct RenderOptions;
class FrameClock;
class Player;
class Renderer;
namespace script {
class DataLoader;
class Engine;
class SharedObjectStore;
class UrlOpener;
} // namespace script
namespace media {
class FramePacer;
class Mixer;
class MovieSound;
} // namespace media
} // namespace swf

class AudioDevice;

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
// IsPlaying are the operations the screens use. Frames advance at the movie's own rate against a
// clock, so they do not drift, or while a stream sound plays, as the sound asks for them; an
// unchanged frame is not painted again. The movie's buttons follow the mouse, with the pointing
// hand over them. The movie's sounds play on the desktop's sound device, or silently where
// there is none: Stop pauses them, Play resumes them, a new movie (or none) ends them.
class TShockwaveFlash : public QWidget
{
    Q_OBJECT
public:
    explicit TShockwaveFlash(const FlashSettings &settings, QWidget *parent = nullptr);
    ~TShockwaveFlash() override;

    // Set to a path: the file is read whole into memory (so it may be rewritten at once) and
    // starts when play-on-load is set. Set to " ": the movie is dropped and nothing shows. A
    // file that cannot be read, or a damaged movie, shows nothing or what could be read.
    // Only the first frame's tags are read at once: the rest as the movie reaches them, or
    // in short slices while the program is idle.
    void setMovie(const QString &movie);
    // The value last set, unchanged.
    QString Movie() const { return m_settings.movie; }

    // Where the movies set from now on find what their scripts load by a relative name
    // (other movies, LoadVars, XML, loadVariables), and where their shared objects are kept,
    // under `movieName`, written when the movie closes. Without a loader names are looked up
    // beside the movie's file; without a store nothing is kept.
    void setMovieSources(std::shared_ptr<swf::script::DataLoader> loader,
                         std::shared_ptr<swf::script::SharedObjectStore> store, const QString &movieName);

    // Where getURL's http, https and mailto addresses go, for the student's own clicks and keys
    // (by default the desktop's browser or mail program); nullptr opens nothing.
    void setUrlOpener(swf::script::UrlOpener *opener);

    void setLoop(bool loop);
    bool Loop() const { return m_settings.loop; }
    void setScale(const QString &scale);
    QString scale() const { return m_settings.scale; }

    void Play();
    void Stop();
    bool IsPlaying() const;

    // The frame on show (1-based; 0 with no movie) and the movie's frame count (which reads
    // the whole movie if it has not been read yet).
    int CurrentFrame() const;
    int TotalFrames() const;

    const FlashSettings &settings() const { return m_settings; }
    // The movie's player and script engine, nullptr with none (for the stage's checks and tests).
    swf::Player *player() const { return m_player.get(); }
    swf::script::Engine *engine() const { return m_engine.get(); }

    // Where the sound goes: the desktop's device unless this is set first (tests give the
    // silent twin). The control owns the device.
    void setAudioDevice(std::unique_ptr<AudioDevice> device);
    const AudioDevice *audioDevice() const { return m_device.get(); }
    // Every control made after this records its sound to a WAV file instead of playing it (the
    // recording twin): the first to `path`, later ones beside it with "-2", "-3"... before the
    // extension. Empty: the desktop's device again.
    static void setSoundRecording(const QString &path);
    // The movie's mixer (one for the control, emptied for each movie).
    swf::media::Mixer &mixer() { return *m_mixer; }

signals:
    // A new picture of the movie was painted; `frame` is the root timeline's frame.
    void frameShown(int frame);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void loadBytes(const QByteArray &bytes);
    void loadSlice();
    void reportDamage();
    void dropMovie();
    void startClock();
    void onTimer();
    void scheduleNext();
    bool transparent() const;
    swf::RenderOptions renderOptions() const;
    void updateChanged();
    // A widget point in the movie's stage coordinates (twips), through the scale mode.
    QPointF toStage(const QPointF &point) const;
    void afterPointer(bool wasPlaying);
    void passPointer(const QMouseEvent *event, void (swf::Player::*pointerCall)(double, double));
    void updateCursor();
    void ensureAudio();
    void audioFailed();
    static std::unique_ptr<AudioDevice> desktopOrRecording();
    // Text fields: a key that edits the focused field; after typing, show the change and
    // restart the caret's blink.
    bool editKey(QKeyEvent *event);
    std::u16string typedText(QKeyEvent *event) const;
    void afterTyping();
    void blinkCaret();

    FlashSettings m_settings;
    QString m_moviePath;       // the file the movie was read from; "" for an embedded one
    MovieSources m_sources;    // goes after the player, which holds its movie loader
    std::unique_ptr<swf::script::UrlOpener> m_desktop;
    swf::script::UrlOpener *m_urlOpener = nullptr;
    std::unique_ptr<swf::Player> m_player;
    std::unique_ptr<swf::script::Engine> m_engine; // the movie's scripts; goes before the player
    std::unique_ptr<swf::Renderer> m_renderer;
    std::unique_ptr<swf::FrameClock> m_clock;
    std::unique_ptr<swf::media::Mixer> m_mixer;
    std::unique_ptr<swf::media::MovieSound> m_sound; // the player's sound output; outlived by the player's use
    std::unique_ptr<swf::media::FramePacer> m_pacer;
    std::unique_ptr<AudioDevice> m_device;
    bool m_deviceStarted = false;
    bool m_audioWarned = false; // one warning about the sound device, whatever goes wrong
    QTimer m_timer;
    QTimer m_loadTimer;        // reads the rest of the movie while idle
    bool m_damageReported = false;
    bool m_running = false;    // Play was called and Stop was not
    QImage m_frame;            // the last picture painted, reused while nothing changes
    quint64 m_frameChange = ~quint64(0);
    bool m_frameDirty = true;
    QRegion m_pending;         // parts of m_frame still to draw anew
    bool m_handShown = false;  // the pointing hand is on, over a button
    bool m_ownCursor = false;  // a cursor was set on the widget before the hand replaced it
    QCursor m_cursorBefore;
    QTimer m_caretTimer;       // the focused field's caret blinks
    bool m_caretOn = true;
};
