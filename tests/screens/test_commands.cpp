// The menu commands, the background click and the topic panel's slide: what each one leaves on
// every control of the screen, from the states the user can reach.
#include "screenfixture.h"

using namespace fixture;

// Drives the real main window with mouse events and compares its whole state afterwards. init()
// and cleanup() run around every test function and every data row, so each row starts from a new
// window and directory, and the window is closed even when a check ends the test early.
class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_screen.open(); }
    void cleanup() { m_screen.close(); }

    void commandEffects_data();
    void commandEffects();
    void slideTickByTick();
    void slideOfAPanelInPlaceStopsAtTheNextTick();
    void hidingActsOnlyOnAPanelInPlace_data();
    void hidingActsOnlyOnAPanelInPlace();

private:
    // A failed check in here returns from this function only, so a caller running several steps
    // has to ask whether the test has failed before going on.
    void run(const QString &step);
    MainScreen m_screen;
};

// Steps, each done as the user would: "aulas", "resolvidos", "propostos" (the three menu buttons),
// "background" (a click on the background), "in-place" (wait for the panel to arrive),
// "sliding" (wait until it is on its way), "no-archive", "damage" (an index record of
// "0000.swf" running past the end of the data file), "scribble" (other bytes in the temp movie
// file).
void TestCommands::run(const QString &step)
{
    if (step == QLatin1String("aulas")) {
        ClickOn(Form1->Image3);
    } else if (step == QLatin1String("resolvidos")) {
        ClickOn(Form1->ZovImage1);
    } else if (step == QLatin1String("propostos")) {
        ClickOn(Form1->ZovImage2);
    } else if (step == QLatin1String("background")) {
        // This point is in the white band, where no button takes the click.
        ClickOn(Form1->Image1, QPoint(400, 30));
    } else if (step == QLatin1String("in-place")) {
        QVERIFY(MainScreen::WaitForPanelInPlace());
    } else if (step == QLatin1String("sliding")) {
        // Slowed down, so the panel is still on its way when the next click is handled however
        // busy the machine is; the pace is not what these rows are about.
        Form1->aparece->setInterval(250);
        // The first tick takes the panel from -410 to -390, which ends the wait; the next tick is
        // then 250 ms away, leaving time for the following step to find the panel moving.
        QTRY_VERIFY_WITH_TIMEOUT(Form1->Panel2->x() > -410, 5000);
        QVERIFY(Form1->aparece->Enabled());
    } else if (step == QLatin1String("no-archive")) {
        QVERIFY(QFile::remove(m_screen.dir + QStringLiteral("/lmr.dat")));
        QVERIFY(QFile::remove(m_screen.dir + QStringLiteral("/lmr1.dat")));
    } else if (step == QLatin1String("damage")) {
        const QByteArray proposed = CourseMovies().value(QStringLiteral("0000.swf"));
        // The damaged record comes last and claims 5000 bytes more than were written. With no
        // later movie behind it, reading that length must hit the end of the file.
        WriteArchive(m_screen.dir, {{"2100.swf", CourseMovies().value(QStringLiteral("2100.swf"))},
                                           {"0000.swf", proposed, qint32(proposed.size() + 5000)}});
    } else if (step == QLatin1String("scribble")) {
        // Needs an earlier "propostos", which sets the temp path. The file is closed at the end of
        // this block, so the new bytes are on disk before the next step runs.
        QFile temp(TempMoviePath);
        QVERIFY(temp.open(QIODevice::WriteOnly | QIODevice::Truncate));
        temp.write("not a movie");
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void TestCommands::commandEffects_data()
{
    // The expected text must name every key of StateKeys, or CompareState() fails the row before
    // it looks at any value.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");

    // The part shared by the rows where the movie loads. It ends with a separator, so a row can
    // append the remaining settings from "title" on.
    const QString propostosShown = QStringLiteral(
        "stage.visible=1; stage.movie=temp; stage.scale=ShowAll; stage.loop=0; stage.playing=1; "
        "idle.visible=0; idle.playing=0; labels=/Exercícios Propostos/; ");

    QTest::newRow("start: background click changes nothing")
        << "" << "background"
        << "stage.visible=0; stage.movie=none; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=; trees=0,0; panel=away; splash=0; temp=-; errors=-";
    // "space" means the stage's movie name is a single blank, which differs from "none", the empty
    // name of a stage that was never given one. The state is taken while the panel still moves,
    // hence "sliding".
    QTest::newRow("start: Aulas")
        << "" << "aulas"
        << "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=Aulas; trees=1,0; panel=sliding; splash=0; temp=-; errors=-";
    QTest::newRow("start: Exercícios Resolvidos")
        << "" << "resolvidos"
        << "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=Exercícios Resolvidos; trees=0,1; panel=sliding; splash=0; temp=-; errors=-";
    QTest::newRow("start: Exercícios Propostos")
        << "" << "propostos"
        << propostosShown + "title=; trees=0,0; panel=away; splash=0; temp=0000.swf; errors=-";
    QTest::newRow("panel in place: background click takes it away")
        << "aulas; in-place" << "background"
        << "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=Aulas; trees=1,0; panel=away; splash=0; temp=-; errors=-";
    // Clicking the background hides the panel only when it stands exactly at 10, so one on its way
    // goes on with its timer running.
    QTest::newRow("panel sliding: background click leaves it sliding")
        << "aulas; sliding" << "background"
        << "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=Aulas; trees=1,0; panel=sliding; splash=0; temp=-; errors=-";
    // The click starts the timer again although the panel is in place. Snapshot() waits for that
    // last tick, so the row can expect "in" and not "in,timer".
    QTest::newRow("panel in place with the exercises: Aulas switches tree and title at once")
        << "resolvidos; in-place" << "aulas"
        << "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=Aulas; trees=1,0; panel=in; splash=0; temp=-; errors=-";
    // Dropping the movie from the stage does not touch the temp file, which still holds 0000.swf.
    QTest::newRow("movie on the stage: Aulas drops it and puts ExactFit back")
        << "propostos" << "aulas"
        << "stage.visible=0; stage.movie=space; stage.scale=ExactFit; stage.loop=0; stage.playing=0; idle.visible=1; "
           "idle.playing=1; labels=//; title=Aulas; trees=1,0; panel=sliding; splash=0; temp=0000.swf; errors=-";
    QTest::newRow("movie on the stage: background click leaves the idle animation hidden")
        << "propostos" << "background"
        << propostosShown + "title=; trees=0,0; panel=away; splash=0; temp=0000.swf; errors=-";
    // The panel is hidden, but its title and tree keep what Aulas gave them; only the menu
    // commands for the trees change those.
    QTest::newRow("panel sliding: Exercícios Propostos stops it and takes it away")
        << "aulas; sliding" << "propostos"
        << propostosShown + "title=Aulas; trees=1,0; panel=away; splash=0; temp=0000.swf; errors=-";
    QTest::newRow("panel in place: Exercícios Propostos takes it away")
        << "resolvidos; in-place" << "propostos"
        << propostosShown + "title=Exercícios Resolvidos; trees=0,1; panel=away; splash=0; temp=0000.swf; errors=-";
    // The scribbled file would read as "?", so finding 0000.swf again proves that the second click
    // extracted the movie anew.
    QTest::newRow("Exercícios Propostos twice extracts and loads anew")
        << "propostos; scribble" << "propostos"
        << propostosShown + "title=; trees=0,0; panel=away; splash=0; temp=0000.swf; errors=-";
    // The stage is already visible with ShowAll and the idle animation hidden when the archive
    // fails to open, so these changes stay although no movie was loaded.
    QTest::newRow("no archive: the error is shown and the splash goes")
        << "no-archive" << "propostos"
        << "stage.visible=1; stage.movie=none; stage.scale=ShowAll; stage.loop=0; stage.playing=0; idle.visible=0; "
           "idle.playing=0; labels=/Exercícios Propostos/; title=; trees=0,0; panel=away; splash=0; temp=-; "
           "errors=Cannot open file ./lmr.dat";
    // "stopped" stands for a timer that is off with the panel at neither end, for example at -390.
    // The timer is halted before the archive is opened, but the panel is not moved away once that
    // fails.
    QTest::newRow("no archive while sliding: the panel stays where the slide stopped")
        << "aulas; sliding; no-archive" << "propostos"
        << "stage.visible=1; stage.movie=space; stage.scale=ShowAll; stage.loop=0; stage.playing=0; idle.visible=0; "
           "idle.playing=0; labels=/Exercícios Propostos/; title=Aulas; trees=1,0; panel=stopped; splash=0; temp=-; "
           "errors=Cannot open file ./lmr.dat";
    // The failed extraction has already changed the temp file, so its bytes match no course movie.
    // The stage keeps the same path and goes on playing what it loaded before.
    QTest::newRow("damaged archive: the previous movie stays on the stage")
        << "propostos; damage" << "propostos"
        << "stage.visible=1; stage.movie=temp; stage.scale=ShowAll; stage.loop=0; stage.playing=1; idle.visible=0; "
           "idle.playing=0; labels=/Exercícios Propostos/; title=; trees=0,0; panel=away; splash=0; temp=?; "
           "errors=Stream read error";
}

void TestCommands::commandEffects()
{
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    WriteCourseArchive(m_screen.dir);
    // Skipping empty parts matters for the rows without setup: an empty text would otherwise yield
    // one empty step, which run() rejects as unknown.
    for (const QString &step : setup.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        run(step);
        if (QTest::currentTestFailed())
            return;
    }
    // Errors raised during the setup are dropped, so the comparison sees only those of the action.
    m_screen.errors.clear();
    run(action);

    CompareState(m_screen, expected);
}

void TestCommands::slideTickByTick()
{
    QList<int> positions;
    QList<bool> running;
    // The values are those after the form has handled the tick: the first recorded position is
    // expected to be -390, not -410.
    connect(Form1->aparece, &TTimer::OnTimer, this, [&] {
        positions << Form1->Panel2->x();
        running << Form1->aparece->Enabled();
    });
    ClickOn(Form1->Image3);
    QVERIFY(MainScreen::WaitForPanelInPlace());
    QList<int> expected;
    // From -410 in steps of 20: k = 1 gives -390 and k = 21 gives 10.
    for (int k = 1; k <= 21; ++k)
        expected << -410 + 20 * k;
    expected << 10; // the 22nd tick finds it in place and stops the timer
    QCOMPARE(positions, expected);
    // The timer may be found off just once, and at the last tick, so it neither stops early nor
    // ticks on after stopping.
    QCOMPARE(running.count(false), 1);
    QCOMPARE(running.last(), false);
    // Leaves time for a stray further tick, which would make the list longer than 22 or push the
    // panel past 10.
    QTest::qWait(50);
    QCOMPARE(positions.size(), 22);
    QCOMPARE(Form1->Panel2->x(), 10);
}

void TestCommands::slideOfAPanelInPlaceStopsAtTheNextTick()
{
    ClickOn(Form1->ZovImage1);
    QVERIFY(MainScreen::WaitForPanelInPlace());
    int ticks = 0;
    // Connected after the first slide has ended, so only ticks caused by the second click are
    // counted.
    connect(Form1->aparece, &TTimer::OnTimer, this, [&] { ++ticks; });
    ClickOn(Form1->Image3);
    QTRY_VERIFY(!Form1->aparece->Enabled());
    // A timer that never started would also pass the wait above; the count of 1 shows that the
    // click did start it.
    QCOMPARE(ticks, 1);
    QCOMPARE(Form1->Panel2->x(), 10);
}

void TestCommands::hidingActsOnlyOnAPanelInPlace_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("after");
    QTest::newRow("in place") << 10 << -410;
    QTest::newRow("away") << -410 << -410;
    QTest::newRow("on its way") << -10 << -10;
    // Near the resting place but not on it: a looser test such as "left edge on the screen" would
    // wrongly hide the panel here, as only 10 counts.
    QTest::newRow("at the edge") << 0 << 0;
}

void TestCommands::hidingActsOnlyOnAPanelInPlace()
{
    QFETCH(int, left);
    QFETCH(int, after);
    // Places the panel directly, with no slide and no timer, so the result depends on the position
    // alone. The top of 82 is checked again below because hiding may change only the left edge.
    Form1->Panel2->move(left, 82);
    Form1->HideTopicPanel(Form1->Panel2);
    QCOMPARE(Form1->Panel2->pos(), QPoint(after, 82));
}

LUMORA_SCREENS_TEST_MAIN(TestCommands)
#include "test_commands.moc"
