/*
 * Opens the help screen (Form2) and the credits screen (Form6) from the main form and checks what
 * that does to the main form's Flash stage, its idle animation and its timers. A test brings the
 * stage to a known state with setStage(), arms whileShown() with the actions for the modal loop,
 * and then opens the screen, a call that returns once the screen has closed. The callback fills
 * local flags, which are checked after that return. The forms are created once and shared, so
 * state left by one test reaches the next unless it is set again. ResumeStage carries the stage's
 * state from the opening of a screen to its closing.
 */
#include "displaymodesdouble.h"
#include "embeddedassets.h"
#include "form1.h"
#include "form2.h"
#include "form6.h"
#include "format/reader.h"
#include "tapplication.h"
#include "tfcarregando.h"
#include "timage.h"
#include "tinyswf.h"
#include "tshockwaveflash.h"
#include "ttimer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace {
enum class InfoScreen { Help, Credits };
// Idle has a blank movie name and nothing playing; Stopped has a movie loaded that was started and
// then halted. Neither plays, but they reach that state by different routes.
enum class Stage { Idle, Playing, Stopped };
enum class Closing { Escape, Click, SystemClose };

// Reads the global form pointers at the time of the call, so it is usable only after
// initTestCase() has created the forms. The casts give both branches of the conditional one common
// type.
TForm *screenForm(InfoScreen screen)
{
    return screen == InfoScreen::Help ? static_cast<TForm *>(Form2) : static_cast<TForm *>(Form6);
}

TImage *screenPicture(InfoScreen screen)
{
    return screen == InfoScreen::Help ? Form2->Image1 : Form6->Image1;
}

// Calls the main form's click handlers directly. The call blocks in the screen's modal loop, so
// whileShown() has to be armed beforehand or nothing would close the screen.
void open(InfoScreen screen)
{
    if (screen == InfoScreen::Help)
        Form1->ZovImage3Click();
    else
        Form1->Label5Click();
}

// Runs `act` once `form` is shown modally (polling from inside its nested loop). Should that
// never happen, or `act` not close it, a watchdog closes it after a few seconds so the test
// fails instead of hanging.
void whileShown(TForm *form, const std::function<void()> &act, bool *shownFlag)
{
    // Timer and clock outlive this function and are released by the tick that finds the form or
    // gives up after 5000 ms.
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(5);
    // Captures by copy because the function returns before the first tick. `shownFlag` is copied
    // as a pointer, so the caller's flag must still exist then; it does while the test is blocked
    // in the opening call.
    QObject::connect(poll, &QTimer::timeout, [=] {
        const bool shown = form->isVisible() && form->isModal();
        if (!shown && clock->elapsed() < 5000)
            return;
        // The timer has to stop before `act` runs, since `act` may process events itself, as
        // timersKeepTicking() does while it waits, and another tick would use the deleted clock.
        poll->stop();
        poll->deleteLater();
        delete clock;
        *shownFlag = shown;
        if (shown)
            act();
        // The five seconds start when `act` returns, or at once if the form did not appear. With
        // `form` as context, the call is dropped if the form is destroyed first.
        QTimer::singleShot(5000, form, [form] {
            if (form->isModal())
                form->Close();
        });
    });
    poll->start();
}

void close(InfoScreen screen, Closing how)
{
    TForm *form = screenForm(screen);
    switch (how) {
    case Closing::Escape:
        // Sent to the window and not to a chosen widget, so Qt routes the key as it does a typed
        // one. The window handle exists only once the form has a native window, so this is for a
        // form being shown.
        QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
        break;
    case Closing::Click:
        QTest::mouseClick(screenPicture(screen), Qt::LeftButton, {}, QPoint(20, 20));
        break;
    case Closing::SystemClose:
        // No key or picture click takes part in this way out, and the tests expect a stage that
        // was playing to remain stopped after it.
        form->close();
        break;
    }
}
} // namespace

Q_DECLARE_METATYPE(InfoScreen)
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Closing)

class TestInfoScreens : public QObject
{
    Q_OBJECT

    TApplication *m_app = nullptr;
    // Removes the directory and the movies in it when the test object is destroyed, so the files
    // stay available to the Flash controls for the whole run.
    QTemporaryDir m_dir;
    QString m_playingMovie;  // runs for a while
    QString m_stoppingMovie; // halts in its first frame

    // Returns the full path, or an empty string if the file cannot be opened or is written short;
    // initTestCase() checks for the empty string.
    QString writeMovie(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    void setStage(Stage stage)
    {
        TShockwaveFlash *flash = Form1->ShockwaveFlash1;
        // Drops whatever movie an earlier test left, so the three states start from the same
        // point.
        flash->setMovie(QStringLiteral(" "));
        if (stage == Stage::Idle)
            return;
        flash->setLoop(false);
        flash->setMovie(m_playingMovie);
        flash->Play();
        // Stopped goes through Play() first, so the stage has really run before it is halted.
        if (stage == Stage::Stopped)
            flash->Stop();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // TinySwf writes 12 frames a second, so 240 frames last 20 seconds. That is longer than
        // the waits of up to 5 seconds here, so a stage found stopped did not simply run out.
        const QByteArray playing = TinySwf(240, false);
        // Two frames with a stop action in the first, for movieThatStoppedByItself().
        const QByteArray stopping = TinySwf(2, true);
        // The fixtures are well-formed movies.
        for (const QByteArray &bytes : {playing, stopping}) {
            const auto read = swf::readMovie({reinterpret_cast<const uint8_t *>(bytes.constData()),
                                              std::size_t(bytes.size())});
            QVERIFY2(read.ok(), read.error ? read.error->message.c_str() : "");
            QVERIFY(read.movie.warnings.empty());
        }
        m_playingMovie = writeMovie(QStringLiteral("playing.swf"), playing);
        m_stoppingMovie = writeMovie(QStringLiteral("stopping.swf"), stopping);
        QVERIFY(!m_playingMovie.isEmpty() && !m_stoppingMovie.isEmpty());

        // Installed before the application and the forms are created, so that a display query
        // during their start meets the double, at 800x600 and 32 bits, and not the real screen.
        // SetDisplayModes takes over ownership.
        auto display = std::make_unique<DisplayModesDouble>();
        display->screen = {800, 600, 32};
        SetDisplayModes(std::move(display));
        m_app = new TApplication(this);
        m_app->setTitle(QStringLiteral("Lumora"));
        m_app->CreateForm(Form1);
        m_app->CreateForm(Form6);
        m_app->CreateForm(Form2);
        m_app->CreateForm(Fcarregando);
        QVERIFY(!m_app->Terminated());
    }

    void cleanupTestCase()
    {
        // Deleted by hand although it has a parent, so that it goes while the display double is
        // still installed.
        delete m_app;
        m_app = nullptr;
        SetDisplayModes(nullptr);
    }

    // Opening takes ResumeStage from the stage and stops it; Esc or a click on the picture
    // closes and lets a stage that was running run on; any other close leaves it stopped.
    void resume_data()
    {
        QTest::addColumn<InfoScreen>("screen");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<Closing>("closing");
        QTest::addColumn<bool>("playsAfter");

        const struct
        {
            InfoScreen screen;
            const char *name;
        } screens[] = {{InfoScreen::Help, "help"}, {InfoScreen::Credits, "credits"}};
        for (const auto &s : screens) {
            // Adds one row for the current screen; with six calls for two screens the table has
            // twelve rows, named like "help, playing, Esc".
            auto row = [&](const char *what, Stage stage, Closing closing, bool playsAfter) {
                QTest::addRow("%s, %s", s.name, what) << s.screen << stage << closing << playsAfter;
            };
            row("idle stage, Esc", Stage::Idle, Closing::Escape, false);
            row("idle stage, click", Stage::Idle, Closing::Click, false);
            row("playing, Esc", Stage::Playing, Closing::Escape, true);
            row("playing, click", Stage::Playing, Closing::Click, true);
            row("stopped, Esc", Stage::Stopped, Closing::Escape, false);
            row("playing, system close", Stage::Playing, Closing::SystemClose, false);
        }
    }

    void resume()
    {
        QFETCH(InfoScreen, screen);
        QFETCH(Stage, stage);
        QFETCH(Closing, closing);
        QFETCH(bool, playsAfter);

        setStage(stage);
        TShockwaveFlash *flash = Form1->ShockwaveFlash1;
        const bool wasPlaying = flash->IsPlaying();
        // Confirms that setStage() really produced the wanted state; without that the later
        // comparisons would prove little.
        QCOMPARE(wasPlaying, stage == Stage::Playing);
        const QString movie = flash->Movie();

        TForm *form = screenForm(screen);
        bool shown = false;
        // This flag and the next start at the value that fails the checks below, so a callback
        // that did not run cannot pass unnoticed.
        bool playingWhileShown = true;
        bool resumeWhileShown = !wasPlaying;
        whileShown(form, [&] {
            // Both values are read before close(), because closing may start the stage again.
            playingWhileShown = flash->IsPlaying();
            resumeWhileShown = ResumeStage;
            close(screen, closing);
        }, &shown);
        open(screen);

        QVERIFY(shown);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->isModal());
        QVERIFY(!playingWhileShown);
        QCOMPARE(resumeWhileShown, wasPlaying);
        // Closing does not reset ResumeStage. In the "playing, system close" row it is still true
        // afterwards although the stage is stopped.
        QCOMPARE(ResumeStage, wasPlaying);
        QCOMPARE(flash->IsPlaying(), playsAfter);
        QCOMPARE(flash->Movie(), movie);
    }

    // Only Esc closes: other keys, typed while the screen is shown, do nothing.
    void otherKeysDoNothing_data()
    {
        QTest::addColumn<InfoScreen>("screen");
        QTest::newRow("help") << InfoScreen::Help;
        QTest::newRow("credits") << InfoScreen::Credits;
    }

    void otherKeysDoNothing()
    {
        QFETCH(InfoScreen, screen);
        setStage(Stage::Playing);
        TForm *form = screenForm(screen);
        // Checked a moment after the keys, once the modal loop has had the chance to end.
        struct Later
        {
            bool checked = false;
            bool stillShown = false;
            bool playing = true;
        };
        // Shared, because if a key did close the screen, the test would return before the 100 ms
        // are over and the timer would still write to this object.
        auto later = std::make_shared<Later>();
        bool shown = false;
        whileShown(form, [&] {
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A, Qt::Key_Z, Qt::Key_1,
                                Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_F1, Qt::Key_Left})
                QTest::keyClick(form->windowHandle(), key);
            QTimer::singleShot(100, form, [form, later] {
                later->checked = true;
                later->stillShown = form->isVisible() && form->isModal();
                later->playing = Form1->ShockwaveFlash1->IsPlaying();
                // Esc ends the modal loop and lets open() return; it is sent only if the screen is
                // still up to receive it.
                if (later->stillShown)
                    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
            });
        }, &shown);
        open(screen);
        QVERIFY(shown);
        QVERIFY(later->checked);
        QVERIFY(later->stillShown);
        QVERIFY(!later->playing);
        QVERIFY(Form1->ShockwaveFlash1->IsPlaying());
    }

    // ResumeStage is taken afresh at every opening.
    void helpThenCredits()
    {
        setStage(Stage::Playing);
        TShockwaveFlash *flash = Form1->ShockwaveFlash1;
        bool shown = false;

        whileShown(Form2, [&] { close(InfoScreen::Help, Closing::Escape); }, &shown);
        Form1->ZovImage3Click();
        QVERIFY(shown);
        QVERIFY(flash->IsPlaying());

        bool stoppedInCredits = false;
        whileShown(Form6, [&] {
            // Read inside credits: the stage that help had set running again is stopped once more,
            // and ResumeStage is true from this second opening.
            stoppedInCredits = !flash->IsPlaying() && ResumeStage;
            close(InfoScreen::Credits, Closing::Click);
        }, &shown);
        Form1->Label5Click();
        QVERIFY(shown);
        QVERIFY(stoppedInCredits);
        QVERIFY(flash->IsPlaying());

        // Help left by the system's close leaves the stage stopped; credits opened next find it
        // stopped and leave it so.
        whileShown(Form2, [&] { close(InfoScreen::Help, Closing::SystemClose); }, &shown);
        Form1->ZovImage3Click();
        QVERIFY(!flash->IsPlaying());
        whileShown(Form6, [&] { close(InfoScreen::Credits, Closing::Escape); }, &shown);
        Form1->Label5Click();
        // ResumeStage was still true from the help screen, so false here shows that opening
        // credits replaced it. A stale true would have made Esc start the stage.
        QVERIFY(!ResumeStage);
        QVERIFY(!flash->IsPlaying());
    }

    // A movie that came to a halt by itself is not started again by closing a screen.
    void movieThatStoppedByItself()
    {
        // Loads the movie itself because setStage() knows only the long-running one.
        TShockwaveFlash *flash = Form1->ShockwaveFlash1;
        flash->setMovie(QStringLiteral(" "));
        flash->setLoop(false);
        flash->setMovie(m_stoppingMovie);
        flash->Play();
        // A frame lasts about 83 ms at 12 a second, so 500 ms covers both frames and gives the
        // stop action time to act.
        QTest::qWait(500);
        if (flash->IsPlaying())
            QSKIP("the Flash control in this build does not run movies to a stop action");

        bool shown = false;
        whileShown(Form2, [&] { close(InfoScreen::Help, Closing::Escape); }, &shown);
        Form1->ZovImage3Click();
        QVERIFY(shown);
        // Play() was called, but opening help looks at whether the stage is playing at that
        // moment, so there is nothing to resume.
        QVERIFY(!ResumeStage);
        QVERIFY(!flash->IsPlaying());
    }

    // The idle animation is neither stopped nor started by either screen.
    void idleAnimationLeftAlone_data()
    {
        QTest::addColumn<InfoScreen>("screen");
        QTest::addColumn<bool>("idlePlaying");
        QTest::newRow("help, idle animation playing") << InfoScreen::Help << true;
        QTest::newRow("help, idle animation stopped") << InfoScreen::Help << false;
        QTest::newRow("credits, idle animation playing") << InfoScreen::Credits << true;
        QTest::newRow("credits, idle animation stopped") << InfoScreen::Credits << false;
    }

    void idleAnimationLeftAlone()
    {
        QFETCH(InfoScreen, screen);
        QFETCH(bool, idlePlaying);
        // A second Flash control, separate from the stage. It gets the 20-second movie so that it
        // does not end during the test.
        TShockwaveFlash *idle = Form1->ShockwaveFlash2;
        idle->setMovie(m_playingMovie);
        idle->Play();
        if (!idlePlaying)
            idle->Stop();
        QCOMPARE(idle->IsPlaying(), idlePlaying);
        // The stage is set playing so that the screen has something to stop and resume; a call
        // that hit the wrong control would then show in the idle one.
        setStage(Stage::Playing);

        bool shown = false;
        // Starts as the opposite of the expected state, so the check fails if the callback did not
        // run.
        bool whileShownState = !idlePlaying;
        whileShown(screenForm(screen), [&] {
            whileShownState = idle->IsPlaying();
            close(screen, Closing::Escape);
        }, &shown);
        open(screen);
        QVERIFY(shown);
        QCOMPARE(whileShownState, idlePlaying);
        QCOMPARE(idle->IsPlaying(), idlePlaying);
    }

    // A running timer of the main window (here the topic panel's slide) keeps ticking while a
    // screen is shown.
    void timersKeepTicking()
    {
        int ticks = 0;
        // The connection is kept so that it can be cut before `ticks`, a local captured by
        // reference, goes out of scope.
        auto counter = connect(Form1->aparece, &TTimer::OnTimer, this, [&] { ++ticks; });
        Form1->aparece->setInterval(10);
        Form1->aparece->setEnabled(true);

        bool shown = false;
        int ticksWhileShown = 0;
        whileShown(Form2, [&] {
            // Ticks from before the screen came up are left out of the count.
            const int before = ticks;
            // Waits for three more ticks, about 30 ms at this interval, or until the timer has
            // been disabled; the count is judged after the screen has closed. On a timeout the
            // macro returns from the callback, and the watchdog in whileShown() closes the form.
            QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 3 || !Form1->aparece->Enabled(), 3000);
            ticksWhileShown = ticks - before;
            close(InfoScreen::Help, Closing::Escape);
        }, &shown);
        Form1->ZovImage3Click();
        // Switched off so that the slide does not run on into the tests that follow.
        Form1->aparece->setEnabled(false);
        disconnect(counter);
        QVERIFY(shown);
        QVERIFY2(ticksWhileShown >= 3, qPrintable(QString::number(ticksWhileShown)));
    }

    // The picture is drawn at its own size from the top-left corner; the screen's colour shows
    // to the right of it and below it. A click anywhere on the screen's picture control closes.
    void pictureAtItsOwnSize_data()
    {
        QTest::addColumn<InfoScreen>("screen");
        QTest::addColumn<QString>("name");
        QTest::newRow("help") << InfoScreen::Help << QStringLiteral("Form2.Image1");
        QTest::newRow("credits") << InfoScreen::Credits << QStringLiteral("Form6.Image1");
    }

    void pictureAtItsOwnSize()
    {
        QFETCH(InfoScreen, screen);
        QFETCH(QString, name);
        TForm *form = screenForm(screen);
        const QImage picture = EmbeddedPicture(name);
        QCOMPARE(picture.size(), QSize(800, 600));
        QCOMPARE(screenPicture(screen)->Picture(), picture);

        // Larger than the 800x600 picture in both directions, which leaves 224 columns and 168
        // rows where the form's colour can show.
        form->resize(1024, 768);
        // Grabbing a hidden form also brings its layout up to date, so the control's geometry is
        // read afterwards. The size check assumes a device pixel ratio of 1, since a grab scales
        // with it.
        const QImage shot = form->grab().toImage();
        QCOMPARE(shot.size(), QSize(1024, 768));
        QCOMPARE(screenPicture(screen)->geometry(), QRect(0, 0, 1024, 768));
        // (799, 599) is the picture's last pixel; in the next loop (800, 0) and (0, 600) are the
        // first ones past its right and bottom edges, so a shift or scaling by one pixel can show.
        for (const QPoint &p : {QPoint(0, 0), QPoint(400, 300), QPoint(799, 599)})
            QCOMPARE(QColor(shot.pixel(p)), QColor(picture.pixel(p)));
        for (const QPoint &p : {QPoint(800, 0), QPoint(1023, 300), QPoint(0, 600), QPoint(1023, 767)})
            QCOMPARE(QColor(shot.pixel(p)), form->Color());
        // Makes sure that picture and background differ at the corner, so that a blank form could
        // not pass the comparisons above.
        QVERIFY(QColor(picture.pixel(0, 0)) != form->Color());

        // Past the picture is still the picture control: a click there closes too.
        setStage(Stage::Playing);
        bool shown = false;
        whileShown(form, [&] {
            // Sized again once shown, so that the click at (1000, 700) falls inside the control
            // whatever size the opening gave the form.
            form->resize(1024, 768);
            QTest::mouseClick(screenPicture(screen), Qt::LeftButton, {}, QPoint(1000, 700));
        }, &shown);
        open(screen);
        QVERIFY(shown);
        QVERIFY(!form->isVisible());
        QVERIFY(Form1->ShockwaveFlash1->IsPlaying());
    }
};

QTEST_MAIN(TestInfoScreens)
#include "test_infoscreens.moc"
