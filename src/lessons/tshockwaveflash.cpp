#include "tshockwaveflash.h"

#include "audiodevice.h"
#include "format/reader.h"
#include "media/framepacer.h"
#include "media/mixer.h"
#include "media/codeclog.h"
#include "media/moviesound.h"
#include "player/frameclock.h"
#include "player/keycodes.h"
#include "player/player.h"
#include "render/renderer.h"
#include "render/scalemode.h"
#include "script/engine.h"
#include "script/inputstate.h"
#include "qtaudiodevice.h"
#include "wavaudiodevice.h"
#include "desktopurlopener.h"
#include "flashkeys.h"
#include "tapplication.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <mutex>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>
#include <utility>

Q_LOGGING_CATEGORY(lcFlash, "lumora.flash")
// libavcodec's own messages, at debug level: lumora.media.debug=true shows them.
Q_LOGGING_CATEGORY(lcMedia, "lumora.media", QtInfoMsg)
// Each picture of a movie as it is painted, by frame: lumora.flash.frames.debug=true shows them.
Q_LOGGING_CATEGORY(lcFrames, "lumora.flash.frames", QtInfoMsg)

namespace {

// The caret is shown and hidden by turns this long, as in the original player.
constexpr int CaretBlinkMs = 500;

// The whole file in one buffer of exactly its size. QIODevice::readAll would reserve more than
// the file holds, and an allocation that large is fresh memory every time: touching its pages
// cost more than the read itself. A file that changes size while being read is read to its end.
QByteArray readWholeFile(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *problem = file.errorString();
        return {};
    }
    const qint64 size = file.size();
    QByteArray bytes(qsizetype(std::max<qint64>(size, 0)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.read(bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            *problem = file.errorString();
            return {};
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    // Grown since its size was taken, or a file whose size the system does not know.
    if (done == size && !file.atEnd())
        bytes += file.readAll();
    return bytes;
}

} // namespace

TShockwaveFlash::TShockwaveFlash(const FlashSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_desktop(std::make_unique<DesktopUrlOpener>())
    , m_urlOpener(m_desktop.get())
    , m_clock(std::make_unique<swf::FrameClock>())
    , m_mixer(std::make_unique<swf::media::Mixer>())
    , m_pacer(std::make_unique<swf::media::FramePacer>(*m_mixer, *m_clock))
{
    static std::once_flag codecLog;
    std::call_once(codecLog, [] {
        swf::media::setCodecLogSink([](const std::string &line) { qCDebug(lcMedia, "%s", line.c_str()); });
    });
    if (m_settings.size.isValid())
        resize(m_settings.size);
    // Transparent: the widget paints only the movie; what lies behind it shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent());
    setAutoFillBackground(false);
    // Move events without a button held, for the movie's buttons.
    setMouseTracking(true);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TShockwaveFlash::onTimer);
    m_loadTimer.setInterval(0);
    // The keyboard, for the movie's input fields; clicking the movie gives it to the control.
    setFocusPolicy(Qt::StrongFocus);
    m_caretTimer.setInterval(CaretBlinkMs);
    connect(&m_loadTimer, &QTimer::timeout, this, &TShockwaveFlash::loadSlice);
    connect(&m_caretTimer, &QTimer::timeout, this, &TShockwaveFlash::blinkCaret);
    if (m_settings.embedMovie && !m_settings.embeddedMovie.isEmpty())
        loadBytes(m_settings.embeddedMovie);
}

TShockwaveFlash::~TShockwaveFlash()
{
    if (m_engine)
        m_sources.detach(*m_engine);
    // The player sends to the movie's sound output, and the device pulls from the mixer: both
    // go before what they use.
    m_renderer.reset();
    m_engine.reset();
    m_player.reset();
    if (m_device)
        m_device->stop();
    m_device.reset();
}

void TShockwaveFlash::setUrlOpener(swf::script::UrlOpener *opener)
{
    m_urlOpener = opener;
    if (m_engine)
        m_engine->setUrlOpener(opener);
}

void TShockwaveFlash::setMovieSources(std::shared_ptr<swf::script::DataLoader> loader,
                                      std::shared_ptr<swf::script::SharedObjectStore> store, const QString &movieName)
{
    m_sources.set(std::move(loader), std::move(store), movieName);
}

void TShockwaveFlash::setAudioDevice(std::unique_ptr<AudioDevice> device)
{
    if (m_device)
        m_device->stop();
    m_device = std::move(device);
    m_deviceStarted = false;
}

// The sound device opens when a movie first makes a sound: controls that never do (the idle
// animation) never hold one. No device, or one that fails, leaves the silent twin in its place
// and one warning in the log.
void TShockwaveFlash::ensureAudio()
{
    if (m_deviceStarted)
        return;
    if (m_mixer->voices() == 0 && m_mixer->streamFed() == 0)
        return;
    m_deviceStarted = true;
    if (!m_device)
        m_device = desktopOrRecording();
    m_device->onFailure = [this] { QMetaObject::invokeMethod(this, &TShockwaveFlash::audioFailed, Qt::QueuedConnection); };
    if (!m_device->start(m_mixer.get())) {
        if (!m_audioWarned)
            qCWarning(lcFlash) << "no sound device: the movie plays silently";
        m_audioWarned = true;
        m_device = std::make_unique<SilentAudioDevice>();
        m_device->start(m_mixer.get());
    }
    if (!m_running)
        m_device->suspend();
}

namespace {
QString &recordingPath()
{
    static QString path;
    return path;
}
int recorders = 0; // controls that recorded so far
} // namespace

void TShockwaveFlash::setSoundRecording(const QString &path)
{
    recordingPath() = path;
    recorders = 0;
}

std::unique_ptr<AudioDevice> TShockwaveFlash::desktopOrRecording()
{
    const QString path = recordingPath();
    if (path.isEmpty())
        return std::make_unique<QtAudioDevice>();
    // One file a control: a second control that makes sound does not write over the first's.
    if (++recorders == 1)
        return std::make_unique<WavAudioDevice>(path);
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? path : path.chopped(suffix.size());
    return std::make_unique<WavAudioDevice>(base + QLatin1Char('-') + QString::number(recorders) + suffix);
}

void TShockwaveFlash::audioFailed()
{
    if (!m_audioWarned)
        qCWarning(lcFlash) << "the sound device failed: the movie plays on silently";
    m_audioWarned = true;
    if (m_device)
        m_device->stop();
    m_device = std::make_unique<SilentAudioDevice>();
    m_device->start(m_mixer.get());
    if (!m_running)
        m_device->suspend();
}

bool TShockwaveFlash::transparent() const
{
    return m_settings.wmode.compare(QLatin1String("Transparent"), Qt::CaseInsensitive) == 0;
}

void TShockwaveFlash::dropMovie()
{
    m_caretTimer.stop();
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_timer.stop();
    m_clock->stop();
    m_running = false;
    m_loadTimer.stop();
    m_renderer.reset();
    if (m_engine)
        m_sources.detach(*m_engine); // the movie closes: its saved data is written
    m_engine.reset();
    m_player.reset();
    // The movie's sounds end with it.
    m_mixer->stopAll();
    m_mixer->streamSettle();
    m_sound.reset();
    m_pacer = std::make_unique<swf::media::FramePacer>(*m_mixer, *m_clock);
    if (m_device)
        m_device->suspend();
    m_frameDirty = true;
    update();
    updateCursor();
}

void TShockwaveFlash::setMovie(const QString &movie)
{
    m_settings.movie = movie;
    dropMovie();
    m_moviePath = movie.trimmed().isEmpty() ? QString() : movie;
    if (movie.trimmed().isEmpty())
        return;
    // Read whole now: the caller may rewrite the file as soon as this returns.
    QString problem;
    QByteArray all = readWholeFile(movie, &problem);
    if (!problem.isEmpty()) {
        qCWarning(lcFlash) << "cannot read movie" << movie << problem;
        return;
    }
    loadBytes(all);
}

void TShockwaveFlash::loadBytes(const QByteArray &bytes)
{
    // The tags view into the bytes and keep them alive; nothing of the movie is copied.
    auto held = std::make_shared<const QByteArray>(bytes);
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t *>(held->constData()), size_t(held->size()));
    auto reader = std::make_unique<swf::MovieReader>(swf::SharedFile{held, span});
    if (!reader->headerOk()) {
        qCWarning(lcFlash) << "not a movie:" << QString::fromStdString(reader->error()->message);
        return;
    }
    // Only the first frame is read now; the rest as the movie reaches it or while idle.
    auto player = std::make_unique<swf::Player>(std::move(reader));
    m_damageReported = false;
    if (player->loadError() && player->tagsRead() == 0) {
        // Nothing at all could be read: nothing to show.
        qCWarning(lcFlash) << "movie damaged:" << QString::fromStdString(player->loadError()->message);
        return;
    }
    m_player = std::move(player);
    m_sound = std::make_unique<swf::media::MovieSound>(*m_mixer, m_player->frameRate());
    m_player->setSoundOutput(m_sound.get());
    // Every movie's scripts run; the engine takes them from the player.
    m_engine = std::make_unique<swf::script::Engine>(*m_player);
    m_sources.attach(*m_player, *m_engine, m_moviePath);
    m_engine->setUrlOpener(m_urlOpener);
    reportDamage();
    m_player->setLoop(m_settings.loop);
    m_renderer = std::make_unique<swf::Renderer>(*m_player);
    m_clock->setRate(m_player->frameRate());
    m_frameDirty = true;
    if (m_settings.playOnLoad)
        Play();
    else
        m_player->tick(); // the first frame shows, halted
    // A control on show starts reading the rest once its first frame is painted.
    if (!m_player->loaded() && !isVisible())
        m_loadTimer.start();
    update();
}

// Reads on in slices short enough not to hold up painting or input.
void TShockwaveFlash::loadSlice()
{
    if (!m_player || !m_player->loadFor(std::chrono::milliseconds(4)))
        m_loadTimer.stop();
    reportDamage();
}

void TShockwaveFlash::reportDamage()
{
    if (m_damageReported || !m_player || !m_player->loadError())
        return;
    m_damageReported = true;
    qCWarning(lcFlash) << "movie damaged, played up to the damage:"
                       << QString::fromStdString(m_player->loadError()->message);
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
        // Play comes before the movie has shown anything: its first frame's scripts have the
        // last word (a stop there holds), as when a movie starts by itself. The end of a movie
        // that does not loop is noticed at the next tick, not here.
        m_player->setLoop(true);
        m_player->tick();
        m_player->setLoop(m_settings.loop);
        m_frameDirty = true;
        update();
    } else {
        m_player->play();
    }
    m_running = true;
    ensureAudio();
    if (m_device)
        m_device->resume();
    startClock();
}

// The movie halts and its sounds pause where they are; Play goes on from there.
void TShockwaveFlash::Stop()
{
    m_running = false;
    m_timer.stop();
    m_clock->stop();
    if (m_device)
        m_device->suspend();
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
    m_pacer->restart(swf::FrameClock::Clock::now());
    scheduleNext();
}

void TShockwaveFlash::scheduleNext()
{
    if (!m_running)
        return;
    const auto now = swf::FrameClock::Clock::now();
    const auto wait = m_pacer->nextDeadline(now) - now;
    // Rounded up: a timer that fired a fraction of a millisecond early would find no frame due
    // and spin on zero-length waits until the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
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
    const auto now = swf::FrameClock::Clock::now();
    if (m_device)
        m_device->pump(now);
    // Frames that run here one after another are drawn once, after the last.
    m_pacer->run(now, [this] { m_player->tick(); });
    ensureAudio();
    reportDamage();
    // A script may have given a field the keyboard: its caret starts to blink.
    if (m_player->focusedText() && !m_caretTimer.isActive())
        afterTyping();
    if (m_player->changeCount() != m_frameChange)
        updateChanged();
    updateCursor(); // a button may have come under a still pointer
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
    if (fresh && !m_player->loaded() && !m_loadTimer.isActive())
        m_loadTimer.start();
    if (fresh)
        if (lcFrames().isDebugEnabled()) {
            // Where it falls in a recording of the sound, to set the pictures against it.
            const double recorded = m_device ? m_device->recordedSeconds() : -1.0;
            if (recorded >= 0)
                qCDebug(lcFrames, "frame %d shown at %.3f s of the recorded sound", m_player->currentFrame(), recorded);
            else
                qCDebug(lcFrames, "frame %d shown", m_player->currentFrame());
        }
        emit frameShown(m_player->currentFrame());
}

QPointF TShockwaveFlash::toStage(const QPointF &point) const
{
    const auto mode = swf::scaleModeFromString(m_settings.scale).value_or(swf::ScaleMode::ShowAll);
    return swf::stageTransform(m_player->stageRect(), QSizeF(size()), mode).inverted().map(point);
}

// Hands the pointer to the movie at its place on the stage; the caller has checked there is one.
void TShockwaveFlash::passPointer(const QMouseEvent *event, void (swf::Player::*pointerCall)(double, double))
{
    const bool wasPlaying = m_player->playing();
    const QPointF p = toStage(event->position());
    (m_player.get()->*pointerCall)(p.x(), p.y());
    afterPointer(wasPlaying);
}

void TShockwaveFlash::mouseMoveEvent(QMouseEvent *event)
{
    if (m_player)
        passPointer(event, &swf::Player::mouseMove);
}

// Only the left button works the movie's buttons, as in the original player.
void TShockwaveFlash::mousePressEvent(QMouseEvent *event)
{
    if (m_player && event->button() == Qt::RightButton)
        m_player->secondaryButton();
    if (!m_player || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // The student's own click: what the movie does about it may open one address.
    m_engine->beginGesture(true);
    passPointer(event, &swf::Player::mouseDown);
    m_engine->endGesture();
    afterTyping();
}

void TShockwaveFlash::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_player && event->button() == Qt::RightButton)
        m_player->secondaryButton();
    if (!m_player || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_engine->beginGesture(false); // the same click
    passPointer(event, &swf::Player::mouseUp);
    m_engine->endGesture();
}

void TShockwaveFlash::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_player)
        return;
    const bool wasPlaying = m_player->playing();
    m_player->mouseLeave();
    afterPointer(wasPlaying);
}

// A button's actions ran (the player ran them before returning): show what they changed. A
// play button pressed while the control was stopped starts the clock again, as Play would.
void TShockwaveFlash::afterPointer(bool wasPlaying)
{
    if (!wasPlaying && m_player->playing() && !m_running) {
        m_running = true;
        if (m_device)
            m_device->resume();
        startClock();
    }
    ensureAudio(); // a button's sound
    if (m_player->changeCount() != m_frameChange)
        updateChanged();
    updateCursor();
}

// The program's hand cursor (number 1 of the cursor table) when it has one.
void TShockwaveFlash::updateCursor()
{
    const bool hand = m_player && m_player->pointerOverButton();
    if (hand == m_handShown)
        return;
    m_handShown = hand;
    if (hand) {
        m_ownCursor = testAttribute(Qt::WA_SetCursor);
        m_cursorBefore = cursor();
        setCursor(Screen && Screen->Cursors.contains(1) ? Screen->Cursors.value(1) : QCursor(Qt::PointingHandCursor));
    } else if (m_ownCursor) {
        setCursor(m_cursorBefore);
    } else {
        unsetCursor();
    }
}

// Keys for the movie: Key listeners, buttons' key events, a focused field's editing keys, Tab
// through the input fields. Keys the movie does not take (Esc among them) go on to the window,
// whose own keys keep working.
void TShockwaveFlash::keyPressEvent(QKeyEvent *event)
{
    if (!m_player) {
        event->ignore();
        return;
    }
    const bool wasPlaying = m_player->playing();
    const FlashKey key = flashKeyFor(*event);
    // The player tells Key's listeners (and buttons' and clips' key events) itself, and types
    // what the key makes into the focused field after them.
    const std::u16string typed = typedText(event);
    bool taken = false;
    if (key.code) {
        m_engine->beginGesture(!event->isAutoRepeat());
        m_player->keyDown(uint8_t(key.code), key.ascii < 0x100 ? uint8_t(key.ascii) : uint8_t(0), typed);
        m_engine->endGesture();
        taken = !typed.empty();
    } else if (!typed.empty()) {
        m_player->typeText(typed);
        taken = true;
    }
    if (!taken)
        taken = editKey(event);
    afterPointer(wasPlaying);
    afterTyping(); // a key listener may have changed what shows
    if (taken)
        event->accept();
    else
        event->ignore();
}

void TShockwaveFlash::keyReleaseEvent(QKeyEvent *event)
{
    if (m_player && !event->isAutoRepeat()) {
        const FlashKey key = flashKeyFor(*event);
        if (key.code) {
            const bool wasPlaying = m_player->playing();
            m_engine->beginGesture(false);
            m_player->keyUp(uint8_t(key.code), key.ascii < 0x100 ? uint8_t(key.ascii) : uint8_t(0));
            m_engine->endGesture();
            afterPointer(wasPlaying);
        }
    }
    event->ignore();
}

bool TShockwaveFlash::editKey(QKeyEvent *event)
{
    swf::Player &player = *m_player;
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        return player.tabFocus(key == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier));
    }
    if (!player.focusedText())
        return false;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->matches(QKeySequence::Copy)) {
        const std::u16string s = player.selectedText();
        if (!s.empty())
            clipboard->setText(QString::fromStdU16String(s));
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        const std::u16string s = player.selectedText();
        if (!s.empty() && player.cutSelection())
            clipboard->setText(QString::fromStdU16String(s));
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        player.paste(clipboard->text().toStdU16String());
        return true;
    }
    if (event->matches(QKeySequence::SelectAll))
        return player.editKey(swf::EditKey::SelectAll, false), true;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (key) {
    case Qt::Key_Backspace: player.editKey(swf::EditKey::Backspace, shift); return true;
    case Qt::Key_Delete: player.editKey(swf::EditKey::Delete, shift); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: player.editKey(swf::EditKey::Enter, shift); return true;
    case Qt::Key_Left: player.editKey(ctrl ? swf::EditKey::WordLeft : swf::EditKey::Left, shift); return true;
    case Qt::Key_Right: player.editKey(ctrl ? swf::EditKey::WordRight : swf::EditKey::Right, shift); return true;
    case Qt::Key_Up: player.editKey(swf::EditKey::Up, shift); return true;
    case Qt::Key_Down: player.editKey(swf::EditKey::Down, shift); return true;
    case Qt::Key_Home: player.editKey(ctrl ? swf::EditKey::TextStart : swf::EditKey::Home, shift); return true;
    case Qt::Key_End: player.editKey(ctrl ? swf::EditKey::TextEnd : swf::EditKey::End, shift); return true;
    default: break;
    }
    // Characters were typed with the key (typedText).
    return false;
}

// Characters: what the layout (and any dead key before) made of the key, when a field has the
// keyboard; empty for keys that edit or move rather than type.
std::u16string TShockwaveFlash::typedText(QKeyEvent *event) const
{
    if (!m_player || !m_player->focusedText())
        return {};
    const QString text = event->text();
    if (text.isEmpty() || event->modifiers().testFlag(Qt::ControlModifier) || event->modifiers().testFlag(Qt::MetaModifier))
        return {};
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    }
    return text.toStdU16String();
}

// Input methods (and the compose key) hand over finished text here.
void TShockwaveFlash::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_player || !m_player->focusedText()) {
        event->ignore();
        return;
    }
    if (!event->commitString().isEmpty())
        m_player->typeText(event->commitString().toStdU16String());
    event->accept();
    afterTyping();
}

QVariant TShockwaveFlash::inputMethodQuery(Qt::InputMethodQuery query) const
{
    swf::TextField *field = m_player ? m_player->focusedText() : nullptr;
    switch (query) {
    case Qt::ImEnabled:
        return field != nullptr && field->editable();
    case Qt::ImHints:
        return int(field && field->password() ? Qt::ImhHiddenText | Qt::ImhSensitiveData : Qt::ImhNone);
    case Qt::ImCursorPosition:
        return field ? int(field->caret()) : 0;
    case Qt::ImAnchorPosition:
        return field ? int(field->selectionBegin() == field->caret() ? field->selectionEnd() : field->selectionBegin()) : 0;
    case Qt::ImSurroundingText:
        return field && !field->password() ? QString::fromStdU16String(field->text()) : QString();
    case Qt::ImCurrentSelection:
        return field && !field->password() ? QString::fromStdU16String(field->selectedText()) : QString();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// Tab belongs to the movie while it has input fields; otherwise it moves between widgets.
bool TShockwaveFlash::focusNextPrevChild(bool next)
{
    if (m_player && m_player->tabFocus(!next)) {
        afterTyping();
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void TShockwaveFlash::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The caret stops blinking (shown) while the window is elsewhere; a button or clip gives
    // up the focus.
    if (m_player) {
        m_caretTimer.stop();
        m_player->setCaretOn(true);
        m_player->focusLost();
    }
}

// Shows what typing changed; the caret shows at once and blinks on from there.
void TShockwaveFlash::afterTyping()
{
    if (!m_player)
        return;
    const bool typing = m_player->focusedText() != nullptr;
    setAttribute(Qt::WA_InputMethodEnabled, typing && m_player->focusedText()->editable());
    if (typing) {
        m_caretOn = true;
        m_player->setCaretOn(true);
        m_caretTimer.start();
    } else {
        m_caretTimer.stop();
    }
    if (QGuiApplication::inputMethod() && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    if (m_player->changeCount() != m_frameChange)
        updateChanged();
}

void TShockwaveFlash::blinkCaret()
{
    if (!m_player || !m_player->focusedText()) {
        m_caretTimer.stop();
        return;
    }
    m_caretOn = !m_caretOn;
    m_player->setCaretOn(m_caretOn);
    if (m_player->changeCount() != m_frameChange)
        updateChanged();
}
