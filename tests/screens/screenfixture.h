#pragma once

// Shared by the main screen's tests: a main window and loading splash shown on the offscreen
// screen, a small movie archive made in a private working directory, and real mouse events sent
// through the window the way the window system delivers them.

#include "form1.h"
#include "moviearchive.h"
#include "scaledscreen.h"
#include "tapplication.h"
#include "tfcarregando.h"
#include "timage.h"
#include "tlabel.h"
#include "tpanel.h"
#include "ttimer.h"
#include "ttreeview.h"
#include "tzovimage.h"
#include "tshockwaveflash.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

namespace fixture {

// A minimal valid movie: one frame on a 100 x 100 stage with its own background colour, so
// movies of the archive differ byte for byte.
inline QByteArray TinyMovie(quint8 red, quint8 green, quint8 blue)
{
    QByteArray body;
    // Frame size: a RECT of a 5-bit field width and four 15-bit fields, packed from the top bit.
    std::vector<bool> bits;
    auto put = [&bits](quint32 value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bits.push_back((value >> i) & 1);
    };
    put(15, 5);
    for (quint32 field : {0u, 2000u, 0u, 2000u})
        put(field, 15);
    QByteArray rect(int(bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            rect[int(i / 8)] = char(rect[int(i / 8)] | (0x80 >> (i % 8)));
    }
    body += rect;
    body += QByteArray("\x00\x0C\x01\x00", 4);                   // 12 frames/s, 1 frame
    body += QByteArray("\x43\x02", 2);                            // SetBackgroundColor, 3 bytes
    body += char(red);
    body += char(green);
    body += char(blue);
    body += QByteArray("\x40\x00", 2);                            // ShowFrame
    body += QByteArray("\x00\x00", 2);                            // End
    QByteArray movie("FWS\x06", 4);
    const quint32 length = quint32(8 + body.size());
    for (int i = 0; i < 4; ++i)
        movie += char((length >> (8 * i)) & 0xFF);
    return movie + body;
}

struct ArchiveEntry
{
    QByteArray storedName;
    QByteArray bytes;
    qint32 size = -1; // -1: the bytes' own length; another value makes a damaged record
};

// Writes ./lmr1.dat (index) and ./lmr.dat (data) into `dir`.
inline void WriteArchive(const QString &dir, const QList<ArchiveEntry> &entries)
{
    QFile index(dir + QStringLiteral("/lmr1.dat"));
    QFile data(dir + QStringLiteral("/lmr.dat"));
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const ArchiveEntry &entry : entries) {
        MovieArchive::IndexRecord record;
        record.storedName = entry.storedName;
        record.size = entry.size >= 0 ? entry.size : qint32(entry.bytes.size());
        index.write(MovieArchive::EncodeIndexRecord(record));
        data.write(entry.bytes);
    }
}

// The course's movies, each distinct.
inline const QMap<QString, QByteArray> &CourseMovies()
{
    static const QMap<QString, QByteArray> movies = {
        {QStringLiteral("0000.swf"), TinyMovie(0x10, 0, 0)},
        {QStringLiteral("2100.swf"), TinyMovie(0x20, 0, 0)},
        {QStringLiteral("2700.swf"), TinyMovie(0x30, 0, 0)},
        {QStringLiteral("e2101.swf"), TinyMovie(0x40, 0, 0)},
        {QStringLiteral("e2102.swf"), TinyMovie(0x50, 0, 0)},
        {QStringLiteral("e2103.swf"), TinyMovie(0x60, 0, 0)},
        {QStringLiteral("e2_03.swf"), TinyMovie(0x70, 0, 0)},
    };
    return movies;
}

inline void WriteCourseArchive(const QString &dir)
{
    QList<ArchiveEntry> entries;
    for (auto it = CourseMovies().cbegin(); it != CourseMovies().cend(); ++it)
        entries.append({it.key().toLatin1(), it.value()});
    WriteArchive(dir, entries);
}

// Which of the course's movies the temp movie file holds now, "-" for none.
inline QString MovieInTempFile()
{
    if (TempMoviePath.isEmpty())
        return QStringLiteral("-");
    QFile file(TempMoviePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("-");
    const QByteArray bytes = file.readAll();
    for (auto it = CourseMovies().cbegin(); it != CourseMovies().cend(); ++it) {
        if (it.value() == bytes)
            return it.key();
    }
    return QStringLiteral("?");
}

// Runs every pending event and the checks that follow them (pointer enter and leave are worked
// out once the queue is empty). Timers are not waited for.
inline void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline QPoint WindowPoint(QWidget *control, QPoint local)
{
    return control->mapTo(control->window(), local);
}

// Real mouse events, fed to the window system's queue of the control's top-level window.
inline void MoveTo(QWidget *control, QPoint local)
{
    QTest::mouseMove(control->window()->windowHandle(), WindowPoint(control, local));
    Settle();
}
inline void MoveTo(QWidget *control) { MoveTo(control, control->rect().center()); }

inline void Press(QWidget *control, Qt::MouseButton button, QPoint local)
{
    QTest::mousePress(control->window()->windowHandle(), button, {}, WindowPoint(control, local));
    Settle();
}
inline void Release(QWidget *control, Qt::MouseButton button, QPoint local)
{
    QTest::mouseRelease(control->window()->windowHandle(), button, {}, WindowPoint(control, local));
    Settle();
}

// Pointer onto the control, then press and release there.
inline void ClickOn(QWidget *control, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    MoveTo(control, local);
    Press(control, button, local);
    Release(control, button, local);
}
inline void ClickOn(QWidget *control, Qt::MouseButton button = Qt::LeftButton)
{
    ClickOn(control, control->rect().center(), button);
}

// The main window and the splash, shown on the offscreen screen, with the archive in a private
// working directory. Errors that reach the application's default handler are collected instead
// of being shown in a modal box.
class MainScreen
{
public:
    QString dir; // the working directory; every open() gets a fresh one
    QStringList errors;
    std::function<void(const QString &)> onError; // runs when an error is shown

    void open()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        dir = m_dir->path();
        errors.clear();
        onError = nullptr;
        QVERIFY(QDir::setCurrent(dir));
        Application->exceptionHandler = [this](const QString &message) {
            errors.append(message);
            if (onError)
                onError(message);
        };
        Form1 = new TForm1;
        // As the window's creation handler does at start-up.
        Form1->ShockwaveFlash1->setVisible(false);
        // A known movie in the idle animation, so that its Play and Stop can be seen whatever
        // the built-in animation is.
        QFile idle(dir + QStringLiteral("/idle.swf"));
        QVERIFY(idle.open(QIODevice::WriteOnly));
        idle.write(TinyMovie(0, 0xFF, 0));
        idle.close();
        Form1->ShockwaveFlash2->setMovie(idle.fileName());
        Form1->ShockwaveFlash2->Play();
        Fcarregando = new TFcarregando;
        Form1->showMaximizedBorderless();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Settle();
        MoveTo(Form1->Image1, QPoint(400, 30)); // the white band, clear of every button
        MoveTo(Form1->Image1, QPoint(401, 30));
    }

    void close()
    {
        Application->exceptionHandler = nullptr;
        delete Fcarregando;
        Fcarregando = nullptr;
        delete Form1;
        Form1 = nullptr;
        DeleteTempMovie(); // as the shutdown does
        TempMoviePath.clear();
        MovieDataPath.clear();
        MovieIndexPath.clear();
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    // Waits for the topic panel to come to rest in place.
    static bool WaitForPanelInPlace()
    {
        return QTest::qWaitFor([] { return Form1->Panel2->x() == 10 && !Form1->aparece->Enabled(); }, 5000);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The settings of the screen that the commands, the trees and the stage steps change.
inline const QStringList StateKeys = {
    QStringLiteral("stage.visible"), QStringLiteral("stage.movie"), QStringLiteral("stage.scale"),
    QStringLiteral("stage.loop"),    QStringLiteral("stage.playing"), QStringLiteral("idle.visible"),
    QStringLiteral("idle.playing"),  QStringLiteral("labels"),      QStringLiteral("title"),
    QStringLiteral("trees"),         QStringLiteral("panel"),       QStringLiteral("splash"),
    QStringLiteral("temp"),          QStringLiteral("errors"),
};

inline QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Every setting of the screen that a command may change, as text.
inline QMap<QString, QString> Snapshot(const MainScreen &screen)
{
    QMap<QString, QString> state;
    TShockwaveFlash *stage = Form1->ShockwaveFlash1;
    TShockwaveFlash *idle = Form1->ShockwaveFlash2;
    state[QStringLiteral("stage.visible")] = Flag(!stage->isHidden());
    const QString movie = stage->Movie();
    state[QStringLiteral("stage.movie")] = movie.isEmpty()                       ? QStringLiteral("none")
                                           : movie == QLatin1String(" ")        ? QStringLiteral("space")
                                           : movie == TempMoviePath              ? QStringLiteral("temp")
                                                                                 : movie;
    state[QStringLiteral("stage.scale")] = stage->scale();
    state[QStringLiteral("stage.loop")] = Flag(stage->Loop());
    state[QStringLiteral("stage.playing")] = Flag(stage->IsPlaying());
    state[QStringLiteral("idle.visible")] = Flag(!idle->isHidden());
    state[QStringLiteral("idle.playing")] = Flag(idle->IsPlaying());
    state[QStringLiteral("labels")] = Form1->Label2->Caption() + u'/' + Form1->Label3->Caption() + u'/'
                                      + Form1->Label4->Caption();
    state[QStringLiteral("title")] = Form1->Label1->Caption();
    state[QStringLiteral("trees")] = Flag(!Form1->TreeView1->isHidden()) + u',' + Flag(!Form1->TreeView2->isHidden());
    // A panel already in place with its timer running rests after the next tick.
    if (Form1->aparece->Enabled() && Form1->Panel2->x() >= 10)
        QTest::qWaitFor([] { return !Form1->aparece->Enabled(); }, 1000);
    const int left = Form1->Panel2->x();
    if (Form1->aparece->Enabled())
        state[QStringLiteral("panel")] = left >= 10 ? QStringLiteral("in,timer") : QStringLiteral("sliding");
    else
        state[QStringLiteral("panel")] = left == -410 ? QStringLiteral("away")
                                         : left == 10 ? QStringLiteral("in")
                                                      : QStringLiteral("stopped");
    state[QStringLiteral("splash")] = Flag(Fcarregando->isVisible());
    state[QStringLiteral("temp")] = MovieInTempFile();
    state[QStringLiteral("errors")] = screen.errors.isEmpty() ? QStringLiteral("-") : screen.errors.join(u'|');
    return state;
}

// "key=value; key=value" as a map.
inline QMap<QString, QString> ParseState(const QString &text)
{
    QMap<QString, QString> state;
    for (const QString &pair : text.split(QStringLiteral("; "))) {
        const qsizetype equals = pair.indexOf(u'=');
        state[pair.left(equals).trimmed()] = pair.mid(equals + 1);
    }
    return state;
}

// Compares the screen with "key=value; ..." naming every one of StateKeys.
inline void CompareState(const MainScreen &screen, const QString &expected)
{
    const QMap<QString, QString> want = ParseState(expected);
    QStringList sortedKeys = StateKeys;
    sortedKeys.sort();
    QStringList named = want.keys();
    named.sort();
    QCOMPARE(named, sortedKeys); // every row states every setting
    const QMap<QString, QString> got = Snapshot(screen);
    for (const QString &key : StateKeys)
        QVERIFY2(got.value(key) == want.value(key),
                 qPrintable(QStringLiteral("%1: got \"%2\", expected \"%3\"").arg(key, got.value(key), want.value(key))));
}

} // namespace fixture

// A test program: a private runtime directory (so the temp movie file is this run's own), the
// Qt application and the shell's application object titled as the program. Run on a Wayland
// compositor, the forms are shown as the program shows them there: scaled.
#define LUMORA_SCREENS_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        QTemporaryDir runtime;                                                                      \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));                              \
        QApplication app(argc, argv);                                                               \
        ScaledScreen::SetUp(); /* on Wayland: the forms in the scaled full-screen window */         \
        TApplication shell;                                                                         \
        shell.setTitle(QStringLiteral("Lumora"));                                                  \
        TestClass test;                                                                             \
        return QTest::qExec(&test, argc, argv);                                                     \
    }
