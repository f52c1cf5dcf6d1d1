// Lumora on a Wayland session: a headless compositor at 1920 x 1080 (run-wayland.sh starts it).
// The program starts without a question and fills the output with its page scaled, centred on
// black; the picture on the output is what the forms draw; and pointer events placed on the
// output, as the compositor delivers them, reach the controls drawn under them.
#include "../screens/screenfixture.h"

#include "form2.h"
#include "form6.h"
#include "paintnow.h"
#include "topictrees.h"
#include "scaledscreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStyleHints>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

using namespace fixture;

namespace {

constexpr QSize OutputSize(1920, 1080);

// The output as the compositor shows it, through its screenshooter.
QImage TakeScreenshot()
{
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    if (shots.size() != 1)
        return {};
    return QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

bool IsBlack(QRgb pixel)
{
    return (pixel & 0xFFFFFF) == 0;
}

// The part of the output that is not black: its first and last non-black columns and rows.
QRect PageOn(const QImage &shot)
{
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (!IsBlack(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The share of pixels of `a` within `tolerance` of `b` in every channel, outside `skip`.
double ShareAlike(const QImage &a, const QImage &b, int tolerance, const QRect &skip = {})
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 alike = 0, counted = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            ++counted;
            alike += std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
                     && std::abs(qBlue(p) - qBlue(q)) <= tolerance;
        }
    }
    return counted ? double(alike) / double(counted) : 0;
}

// The page filling the output: full height, 4:3, centred to the pixel, black on both sides.
void VerifyPageFillsTheOutput(const QImage &shot, const QRect &page)
{
    QCOMPARE(shot.size(), OutputSize);
    QVERIFY2(page.isValid(), "the output is all black");
    QCOMPARE(page.top(), 0);
    QCOMPARE(page.bottom(), OutputSize.height() - 1);
    const int expectedWidth = OutputSize.height() * 4 / 3;
    QVERIFY2(std::abs(page.width() - expectedWidth) <= 2, qPrintable(QStringLiteral("page width %1").arg(page.width())));
    const int expectedLeft = (OutputSize.width() - expectedWidth) / 2;
    QVERIFY2(std::abs(page.left() - expectedLeft) <= 1, qPrintable(QStringLiteral("page left %1").arg(page.left())));
}

// The output point where the page point `p` of an 800 x 600 form is drawn.
QPointF OnOutput(const QRect &page, QPointF p)
{
    const double scale = page.height() / 600.0;
    return QPointF(page.left() + (p.x() + 0.5) * scale, page.top() + (p.y() + 0.5) * scale);
}

// A pointer event at an output point, as the compositor hands it to the program's window (the
// full-screen window lies at the output's origin).
void Pointer(QPointF at, QEvent::Type type, Qt::MouseButtons buttons = {}, Qt::MouseButton button = Qt::NoButton)
{
    QWindow *window = ScaledScreen::Frame()->windowHandle();
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(window, at, at, buttons,
                                                                                          button, type);
    Settle();
}

void ClickAt(QPointF at)
{
    Pointer(at, QEvent::MouseMove);
    Pointer(at, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    Pointer(at, QEvent::MouseButtonRelease, {}, Qt::LeftButton);
}

// The centre of `control` as a point of the main form.
QPointF CentreOf(const QWidget *control)
{
    return control->mapTo(Form1, control->rect().center());
}

} // namespace

class TestScaled : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void programFillsTheOutputWithoutAQuestion();
    void outputShowsTheFormsScaled();
    void clicksReachTheControlsUnderThem();

private:
    // The program's own screen, kept to be compared with the forms drawn here.
    QImage m_programShot;
    QRect m_programPage;
    MainScreen m_screen;
};

void TestScaled::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             qPrintable(QGuiApplication::platformName()));
    QVERIFY(ScaledScreen::Active());
    QCOMPARE(ScaledScreen::Factor(), 1.8);
}

void TestScaled::programFillsTheOutputWithoutAQuestion()
{
    QProcess program;
    program.setWorkingDirectory(QStringLiteral(LUMORA_COURSE_DIR));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("lumora.guard.debug=true;lumora.shell.debug=true;lumora.scaled.debug=true"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(LUMORA_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QByteArray log;
    // A question would hold the start-up before the message loop runs.
    const bool running = QTest::qWaitFor(
        [&] {
            program.waitForReadyRead(50);
            log += program.readAll();
            return log.contains("message loop running") && log.contains("frame QSize(1067, 600)");
        },
        20000);
    QVERIFY2(running, log.constData());
    QVERIFY2(log.contains("Wayland session: the display is left as it is"), log.constData());
    QVERIFY2(!log.contains("switch to"), log.constData());

    // The first picture may take a moment to reach the output.
    QElapsedTimer clock;
    clock.start();
    do {
        QTest::qWait(200);
        m_programShot = TakeScreenshot();
        m_programPage = PageOn(m_programShot);
    } while (m_programPage.height() < OutputSize.height() && clock.elapsed() < 10000);
    VerifyPageFillsTheOutput(m_programShot, m_programPage);

    // SIGTERM ends it as the session's end would.
    program.terminate();
    QVERIFY(program.waitForFinished(15000));
    log += program.readAll();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestScaled::outputShowsTheFormsScaled()
{
    m_screen.open();
    QTest::qWait(300);
    const QImage shot = TakeScreenshot();
    const QRect page = PageOn(shot);
    VerifyPageFillsTheOutput(shot, page);

    // The output shows what the window draws at the scaled resolution, to the pixel.
    const QImage drawn = ScaledScreen::Frame()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(drawn.width() >= OutputSize.width() && drawn.height() >= OutputSize.height(),
             qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));
    const double alike = ShareAlike(shot, drawn.copy(QRect(QPoint(0, 0), OutputSize)), 2);
    if (alike < 0.999) {
        // For a look: in the test's working directory.
        const QString out = qEnvironmentVariable("LUMORA_TEST_OUT", QDir::tempPath());
        shot.save(out + QStringLiteral("/output.png"));
        drawn.save(out + QStringLiteral("/window-drawn.png"));
    }
    QVERIFY2(alike >= 0.999, qPrintable(QString::number(alike)));

    // The loading splash: in the same window, centred on the output, on the screen as drawn.
    ShowAndPaintNow(Fcarregando);
    QTest::qWait(300);
    const QImage withSplash = TakeScreenshot();
    QCOMPARE(Fcarregando->parentWidget(), ScaledScreen::Frame());
    const QPoint offCentre = Fcarregando->geometry().center() - ScaledScreen::Frame()->rect().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    const QImage drawnWithSplash = ScaledScreen::Frame()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ShareAlike(withSplash, drawnWithSplash.copy(QRect(QPoint(0, 0), OutputSize)), 2) >= 0.999);
    const QRect splashOnOutput(QPoint(OutputSize.width() / 2 - 150, OutputSize.height() / 2 - 60), QSize(300, 120));
    QVERIFY(ShareAlike(withSplash.copy(splashOnOutput), shot.copy(splashOnOutput), 8) < 0.5);
    Fcarregando->hide();
    // The part that is not black is the main form, at the scaled size.
    const QImage onOutput = shot.copy(page);
    const QImage formDrawn = Form1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(formDrawn.size(), page.size());

    // The program showed the same screen but for its own idle animation (the fixture plays a
    // movie of its own there).
    if (!m_programShot.isNull() && m_programPage.size() == page.size()) {
        const QRect idle = QRect(Form1->ShockwaveFlash2->mapTo(Form1, QPoint(0, 0)), Form1->ShockwaveFlash2->size());
        const double scale = page.height() / 600.0;
        const QRect idleOnPage(QPoint(int(idle.left() * scale) - 2, int(idle.top() * scale) - 2),
                               QPoint(int((idle.right() + 1) * scale) + 2, int((idle.bottom() + 1) * scale) + 2));
        const double same = ShareAlike(m_programShot.copy(m_programPage), onOutput, 8, idleOnPage);
        QVERIFY2(same > 0.99, qPrintable(QString::number(same)));
    }
    m_screen.close();
}

void TestScaled::clicksReachTheControlsUnderThem()
{
    // The timers below reach this function's locals: they go with it, whatever way it returns.
    QObject scope;
    m_screen.open();
    WriteCourseArchive(m_screen.dir);
    Form2 = new TForm2;
    Form6 = new TForm6;
    QTest::qWait(300);
    const QRect page = PageOn(TakeScreenshot());
    QVERIFY(page.isValid());

    // Hovering: the button under the pointer shows its lit picture, and loses it again.
    Pointer(OnOutput(page, CentreOf(Form1->Image3)), QEvent::MouseMove);
    QCOMPARE(Form1->Image3->Picture(), Form1->botaoaulas.picture(0));
    Pointer(OnOutput(page, QPointF(400, 30)), QEvent::MouseMove);
    QCOMPARE(Form1->Image3->Picture(), Form1->botaoaulas.picture(1));

    // Aulas: the lessons' panel slides in.
    ClickAt(OnOutput(page, CentreOf(Form1->Image3)));
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("Aulas"));
    QVERIFY(MainScreen::WaitForPanelInPlace());
    QVERIFY(!Form1->TreeView1->isHidden());

    // A lesson of the tree (its branch opened first): its movie is extracted and plays on the
    // stage.
    TTreeView *tree = Form1->TreeView1;
    for (int index : {0, 1}) {
        const QRect row = tree->visualItemRect(tree->NodeAt(index));
        QVERIFY(tree->viewport()->rect().contains(row.center()));
        ClickAt(OnOutput(page, tree->viewport()->mapTo(Form1, QPoint(row.left() + 8, row.center().y()))));
    }
    QTRY_VERIFY(!Form1->ShockwaveFlash1->isHidden());
    QCOMPARE(MovieInTempFile(), TopicMovie(LessonTopics(), 1));
    QCOMPARE(Form1->ShockwaveFlash1->Movie(), TempMoviePath);

    // Ajuda: the help screen comes up modally over the page; a click on the place of another
    // button reaches only the help screen, which it closes.
    bool helpShown = false;
    QString titleWhileHelp;
    QTimer::singleShot(300, &scope, [&] {
        helpShown = Form2->isVisible() && Form2->geometry() == Form1->geometry();
        ClickAt(OnOutput(page, CentreOf(Form1->ZovImage1)));
        titleWhileHelp = Form1->Label1->Caption();
    });
    bool form2LeftOpen = false;
    QTimer::singleShot(10000, &scope, [&] { form2LeftOpen = true; Form2->Close(); }); // never left waiting
    ClickAt(OnOutput(page, CentreOf(Form1->ZovImage3)));
    QVERIFY(helpShown);
    QVERIFY(!form2LeftOpen);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(titleWhileHelp, QStringLiteral("Aulas"));

    // With the help screen gone, the buttons under it answer again.
    // (Past the double-click time: the click that closed the help screen was at this place.)
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    ClickAt(OnOutput(page, CentreOf(Form1->ZovImage1)));
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("Exercícios Resolvidos"));

    // Créditos: the credits screen comes up the same way and Esc, from the keyboard the
    // compositor gives the window, closes it.
    bool creditsShown = false;
    QTimer::singleShot(300, &scope, [&] {
        creditsShown = Form6->isVisible() && Form6->geometry() == Form1->geometry();
        QWindow *window = ScaledScreen::Frame()->windowHandle();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    });
    bool form6LeftOpen = false;
    QTimer::singleShot(10000, &scope, [&] { form6LeftOpen = true; Form6->Close(); }); // never left waiting
    ClickAt(OnOutput(page, CentreOf(Form1->Label5)));
    QVERIFY(creditsShown);
    QVERIFY(!form6LeftOpen);
    QVERIFY(!Form6->isVisible());

    delete Form6;
    Form6 = nullptr;
    delete Form2;
    Form2 = nullptr;
    m_screen.close();
}

LUMORA_SCREENS_TEST_MAIN(TestScaled)
#include "test_scaled.moc"
