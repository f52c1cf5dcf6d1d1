/*
 * Runs the start-up display check and its restoring counterpart against a fake display, and
 * compares the messages shown, the termination of the program and the mode calls made. Each test
 * creates a TApplication, calls prepare() to reset the program-wide variables and install the
 * double and the dialog hooks, and then starts the guard. The double records the calls in order,
 * while the hooks collect texts in m_seen and answer questions with m_answer. The tests then read
 * these records together with the guard's own global variables, and cleanup() takes the double and
 * the hooks out again.
 */
#include "displayguard.h"
#include "displaymodesdouble.h"
#include "form1.h"
#include "form2.h"
#include "form6.h"
#include "messagedialogs.h"
#include "tapplication.h"
#include "tfcarregando.h"

#include <QTest>
#include <QTimer>

#include <optional>

namespace {
using Kind = DisplayModesDouble::Call::Kind;
using Modes = std::vector<DisplayModeRecord>;

// Compared for equality with the mask of each change request checked, so a request that also named
// the depth would fail.
constexpr std::uint32_t WidthAndHeight = 0x00180000;

// Listed modes start with an empty field mask, so a mask found in a change request was put there
// by the guard.
DisplayModeRecord mode(int width, int height, int bits)
{
    return {0, width, height, bits};
}

// NotAsked and Decline both make the question hook return false. NotAsked marks the rows in which
// no question may appear, which the "asked" column then checks.
enum class Answer { NotAsked, Ok, Decline };

// What one run of the guard did, as the user and the display saw it.
struct Seen
{
    // Holds plain messages and questions together, in the order shown.
    QStringList messages;
    int questions = 0;
    bool terminated = false;
};
} // namespace

// Qt Test needs these declarations to carry the types in data columns. They have to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Modes)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(ScreenMetrics)

class TestDisplayGuard : public QObject
{
    Q_OBJECT

    DisplayModesDouble *m_display = nullptr;
    Seen m_seen;
    bool m_answer = false;

    // A fresh display and fresh program-wide state, as at the start of a run.
    void prepare(const ScreenMetrics &screen, const Modes &modes, bool answer)
    {
        // The guard keeps its state in globals that survive from one data row to the next. A
        // ModeChanged left true, for instance, would make a later restore look wanted.
        ModeChanged = false;
        SavedWidth = SavedHeight = CurrentModeIndex = 0;
        ModeRecord = {};
        auto display = std::make_unique<DisplayModesDouble>();
        display->screen = screen;
        display->modes = modes;
        // Ownership moves away in the next statement, so a plain pointer is kept for reading the
        // recorded calls. It is valid only while this double is installed.
        m_display = display.get();
        SetDisplayModes(std::move(display));
        m_seen = {};
        m_answer = answer;
        // The first hook takes plain messages, the second takes questions and returns the answer.
        // Both capture this, so cleanup() has to remove them. No real dialog opens, which would
        // block the test.
        setMessageDialogHooks({[this](const QString &text) { m_seen.messages << text; },
                               [this](const QString &text) {
                                   ++m_seen.questions;
                                   m_seen.messages << text;
                                   return m_answer;
                               }});
    }

    // Gives the record of the last change request, or nothing if the guard made none.
    std::optional<DisplayModeRecord> applied() const
    {
        const auto calls = m_display->callsOf(Kind::Apply);
        if (calls.empty())
            return std::nullopt;
        return calls.back().record;
    }

private slots:
    // Qt Test calls this after every data row, also a failed one. By then the test function has
    // returned, so its local TApplication was destroyed while the double was still installed.
    void cleanup()
    {
        setMessageDialogHooks({});
        SetDisplayModes(nullptr);
        m_display = nullptr;
    }

    // The rows follow the order of the guard's decisions. A depth below 16 is refused first,
    // whatever the width; 800 wide is then accepted as it is; otherwise the mode list decides. In
    // these rows a mode qualifies if it is 800 wide or has the screen's own depth.
    void outcomes_data()
    {
        QTest::addColumn<ScreenMetrics>("screen");
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("message");   // the message shown before any question, or empty
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<bool>("changed");

        const QString colour = QString::fromUtf8(ColourMessageText);
        const QString resolution = QString::fromUtf8(ResolutionMessageText);
        const Modes usual{mode(1024, 768, 32), mode(800, 600, 32), mode(640, 480, 32)};

        QTest::newRow("800 wide, 32 bits: accepted") << ScreenMetrics{800, 600, 32} << usual << Answer::NotAsked
                                                     << QString() << false << false << false;
        QTest::newRow("800x480 at 16 bits: height never compared")
            << ScreenMetrics{800, 480, 16} << Modes{mode(800, 480, 16)} << Answer::NotAsked << QString() << false
            << false << false;
        QTest::newRow("800x600 at 8 bits: colour") << ScreenMetrics{800, 600, 8} << Modes{mode(800, 600, 8)}
                                                   << Answer::NotAsked << colour << false << true << false;
        QTest::newRow("1024x768 at 8 bits: colour, no question")
            << ScreenMetrics{1024, 768, 8} << Modes{mode(800, 600, 8), mode(1024, 768, 8)} << Answer::NotAsked
            << colour << false << true << false;
        // The limit lies between 15 and 16 bits: the usual modes would qualify, but the depth is
        // judged before the list.
        QTest::newRow("1024x768 at 15 bits: colour") << ScreenMetrics{1024, 768, 15} << usual << Answer::NotAsked
                                                     << colour << false << true << false;
        // The screen has 32 bits and the modes 16 and 24, and neither is 800 wide, so both
        // conditions fail.
        QTest::newRow("no mode qualifies: resolution")
            << ScreenMetrics{1024, 768, 32} << Modes{mode(640, 480, 16), mode(1024, 768, 24)} << Answer::NotAsked
            << resolution << false << true << false;
        QTest::newRow("no modes at all: resolution") << ScreenMetrics{1024, 768, 32} << Modes{} << Answer::NotAsked
                                                     << resolution << false << true << false;
        QTest::newRow("qualifying mode, OK: switched") << ScreenMetrics{1024, 768, 32} << usual << Answer::Ok
                                                       << QString() << true << false << true;
        QTest::newRow("qualifying mode, declined: ends untouched")
            << ScreenMetrics{1024, 768, 32} << usual << Answer::Decline << QString() << true << true << false;
        QTest::newRow("800 wide at 8 bits only, screen at 32: width alone qualifies")
            << ScreenMetrics{1024, 768, 32} << Modes{mode(800, 600, 8), mode(1024, 768, 16)} << Answer::Ok
            << QString() << true << false << true;
        // The 640x480 mode qualifies because its 16 bits equal the screen's, although the switch
        // will still ask for 800x600.
        QTest::newRow("nothing 800 wide, one mode at 16: depth alone qualifies")
            << ScreenMetrics{640, 480, 16} << Modes{mode(640, 480, 16), mode(1024, 768, 32)} << Answer::Ok
            << QString() << true << false << true;
    }

    void outcomes()
    {
        QFETCH(ScreenMetrics, screen);
        QFETCH(Modes, modes);
        QFETCH(Answer, answer);
        QFETCH(QString, message);
        QFETCH(bool, asked);
        QFETCH(bool, terminated);
        QFETCH(bool, changed);

        TApplication app;
        prepare(screen, modes, answer == Answer::Ok);
        CheckDisplayMode();

        // Comparing the complete list checks the order, a message before a question, and also that
        // nothing else was shown.
        QStringList expected;
        if (!message.isEmpty())
            expected << message;
        if (asked)
            expected << QString::fromUtf8(SwitchQuestionText);
        QCOMPARE(m_seen.messages, expected);
        QCOMPARE(m_seen.questions, asked ? 1 : 0);
        QCOMPARE(app.Terminated(), terminated);
        QCOMPARE(ModeChanged, changed);
        // The start-up size is saved on every path, including the refusals.
        QCOMPARE(SavedWidth, screen.width);
        QCOMPARE(SavedHeight, screen.height);

        const auto change = applied();
        QCOMPARE(change.has_value(), changed);
        if (changed) {
            // Only width and height are named; the depth is not part of the request.
            QCOMPARE(change->fields, WidthAndHeight);
            QCOMPARE(change->width, 800);
            QCOMPARE(change->height, 600);
            QCOMPARE(m_display->screen.width, 800);
            QCOMPARE(m_display->screen.height, 600);
            // The double keeps its depth because the request did not name it.
            QCOMPARE(m_display->screen.bitsPerPixel, screen.bitsPerPixel);
        } else {
            QCOMPARE(m_display->screen.width, screen.width);
            QCOMPARE(m_display->screen.height, screen.height);
        }
    }

    // Every mode is enumerated, whatever the outcome, and the last mode with the start-up width
    // and depth becomes the current one; the height plays no part.
    void currentModeIndex_data()
    {
        QTest::addColumn<ScreenMetrics>("screen");
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<int>("expected");

        // Modes 0, 2 and 4 are 1024 wide with 32 bits, so the last, 4, wins although its height is
        // 576. Mode 5 has the width but only 16 bits.
        QTest::newRow("last of several matches")
            << ScreenMetrics{1024, 768, 32}
            << Modes{mode(1024, 768, 32), mode(800, 600, 32), mode(1024, 600, 32), mode(640, 480, 32),
                     mode(1024, 576, 32), mode(1024, 768, 16)}
            << 4;
        // 0 is the index of a real mode as well, so the result alone cannot tell "no match" from a
        // match at the first mode.
        QTest::newRow("no match leaves 0") << ScreenMetrics{1024, 768, 32}
                                           << Modes{mode(800, 600, 16), mode(1024, 768, 16), mode(640, 480, 32)} << 0;
        QTest::newRow("match found on a refused display too")
            << ScreenMetrics{1024, 768, 8} << Modes{mode(800, 600, 8), mode(1024, 768, 8), mode(640, 480, 8)} << 1;
        QTest::newRow("match found when 800 wide") << ScreenMetrics{800, 600, 32}
                                                   << Modes{mode(1024, 768, 32), mode(800, 600, 32), mode(800, 480, 32)}
                                                   << 2;
    }

    void currentModeIndex()
    {
        QFETCH(ScreenMetrics, screen);
        QFETCH(Modes, modes);
        QFETCH(int, expected);

        TApplication app;
        prepare(screen, modes, true);
        CheckDisplayMode();
        QCOMPARE(CurrentModeIndex, expected);
        const auto enumerated = m_display->callsOf(Kind::Enumerate);
        // Modes 0..n-1 found, then one past the last.
        QVERIFY(enumerated.size() >= modes.size() + 1);
        // The loop includes n equal to the number of modes; that call must report failure, which
        // is how the guard learns where the list ends.
        for (std::size_t n = 0; n <= modes.size(); ++n) {
            QCOMPARE(enumerated[n].index, int(n));
            QCOMPARE(enumerated[n].result, n < modes.size());
        }
    }

    // Only modes 0..19 are stored and searched.
    void twentyModeBound_data()
    {
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<int>("currentIndex");
        QTest::addColumn<bool>("asked");

        // The filler mode is neither 800 wide nor 32 bits deep, so on the 1024x768 screen at 32
        // bits it neither qualifies nor matches.
        Modes late(20, mode(1280, 1024, 16));
        late.push_back(mode(800, 600, 32));  // 20: would qualify
        late.push_back(mode(1024, 768, 32)); // 21: would match
        QTest::newRow("qualifier and match past the bound") << late << 0 << false;

        // Without the bound, the match at 22 would replace the one at 5, since the last match
        // wins.
        Modes both(25, mode(1280, 1024, 16));
        both[5] = mode(1024, 768, 32);
        both[19] = mode(800, 600, 16);
        both[22] = mode(1024, 768, 32);
        QTest::newRow("match at 5 and 22: 5 stays") << both << 5 << true;

        // The last index inside the bound. No mode here is 800 wide; this one qualifies by its
        // depth and is the current mode too.
        Modes exact(20, mode(1280, 1024, 16));
        exact[19] = mode(1024, 768, 32);
        QTest::newRow("exactly twenty, match at 19") << exact << 19 << true;
    }

    void twentyModeBound()
    {
        QFETCH(Modes, modes);
        QFETCH(int, currentIndex);
        QFETCH(bool, asked);

        TApplication app;
        prepare({1024, 768, 32}, modes, true);
        CheckDisplayMode();
        QCOMPARE(CurrentModeIndex, currentIndex);
        QCOMPARE(m_seen.questions, asked ? 1 : 0);
        if (!asked)
            QCOMPARE(m_seen.messages, QStringList{QString::fromUtf8(ResolutionMessageText)});

        // Numbers 0..20 are asked for during the enumeration (the 21st stops it), none beyond.
        auto enumerated = m_display->callsOf(Kind::Enumerate);
        if (asked)
            enumerated.pop_back(); // the re-read of the current mode before the change
        // The lists hold 22, 25 and 20 modes. The first two would go on past 20, so the count
        // proves that the guard stops by itself; in the third, call 20 finds no mode.
        QCOMPARE(enumerated.size(), std::size_t(21));
        for (int n = 0; n <= 20; ++n)
            QCOMPARE(enumerated[std::size_t(n)].index, n);
    }

    // Before the change the current mode is read again into the record; the change then names
    // width and height only, and the rest of the record is that mode's.
    void switchStartsFromCurrentMode()
    {
        TApplication app;
        // The three modes differ in depth, so 32 bits in the request can only come from reading
        // mode 1 again. A record left over from the enumeration would carry the 8 bits of mode 2.
        prepare({1024, 768, 32}, {mode(800, 600, 16), mode(1024, 768, 32), mode(640, 480, 8)}, true);
        CheckDisplayMode();
        QCOMPARE(CurrentModeIndex, 1);

        const auto &calls = m_display->calls;
        // Has to come before the index below, because size() - 2 wraps around for a shorter list.
        QVERIFY(calls.size() >= 2);
        const auto &reread = calls[calls.size() - 2];
        QCOMPARE(reread.kind, Kind::Enumerate);
        QCOMPARE(reread.index, 1);
        QCOMPARE(calls.back().kind, Kind::Apply);
        QCOMPARE(calls.back().record.fields, WidthAndHeight);
        QCOMPARE(calls.back().record.bitsPerPixel, 32);
        // The guard writes the new size into the global record it has just read again.
        QCOMPARE(ModeRecord.width, 800);
        QCOMPARE(ModeRecord.height, 600);
    }

    void restore_data()
    {
        QTest::addColumn<ScreenMetrics>("screen");
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("honoured");
        QTest::addColumn<bool>("restores");

        const Modes usual{mode(640, 480, 32), mode(1024, 768, 32), mode(800, 600, 32), mode(1024, 768, 32)};
        QTest::newRow("after OK") << ScreenMetrics{1024, 768, 32} << usual << true << true << true;
        // ModeChanged records that a switch was requested, not that it succeeded, so the restoring
        // calls are expected here as well.
        QTest::newRow("after OK, switch not carried out")
            << ScreenMetrics{1024, 768, 32} << usual << true << false << true;
        // No mode is 1280 wide, so the index stays 0 and the 640x480 mode is the one read again.
        // The size put back is still 1280x1024, as it comes from the saved width and height.
        QTest::newRow("after OK, no current mode found")
            << ScreenMetrics{1280, 1024, 32} << usual << true << true << true;
        QTest::newRow("after declining") << ScreenMetrics{1024, 768, 32} << usual << false << true << false;
        QTest::newRow("after a colour refusal") << ScreenMetrics{1024, 768, 8} << usual << true << true << false;
        QTest::newRow("after accepting 800 wide") << ScreenMetrics{800, 600, 32} << usual << true << true << false;
    }

    void restore()
    {
        QFETCH(ScreenMetrics, screen);
        QFETCH(Modes, modes);
        QFETCH(bool, answer);
        QFETCH(bool, honoured);
        QFETCH(bool, restores);

        TApplication app;
        prepare(screen, modes, answer);
        // Set only for the guard's own change. It is turned on again before the restore, so that
        // the restoring request takes effect on the double.
        m_display->honourChanges = honoured;
        CheckDisplayMode();
        // Marks where the guard's calls end, so that the ones compared below belong to the restore
        // alone.
        const std::size_t callsBefore = m_display->calls.size();
        m_display->honourChanges = true;

        RestoreDisplayMode();

        const std::vector<DisplayModesDouble::Call> after(m_display->calls.begin() + long(callsBefore),
                                                          m_display->calls.end());
        if (!restores) {
            // Without an earlier switch the restore must leave the display alone completely, not
            // even reading a mode.
            QVERIFY(after.empty());
            QCOMPARE(m_display->screen.width, screen.width);
            QCOMPARE(m_display->screen.height, screen.height);
            return;
        }
        QCOMPARE(after.size(), std::size_t(2));
        QCOMPARE(after[0].kind, Kind::Enumerate);
        QCOMPARE(after[0].index, CurrentModeIndex);
        QCOMPARE(after[1].kind, Kind::Apply);
        QCOMPARE(after[1].record.fields, WidthAndHeight);
        QCOMPARE(after[1].record.width, screen.width);
        QCOMPARE(after[1].record.height, screen.height);
        QCOMPARE(m_display->screen.width, screen.width);
        QCOMPARE(m_display->screen.height, screen.height);
        // ModeChanged is never set back.
        QVERIFY(ModeChanged);
    }

    // The guard as the main window's creation runs it: a whole run over the double, from
    // start-up to shutdown.
    void wholeRun_data()
    {
        QTest::addColumn<ScreenMetrics>("screen");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("loopRuns");

        QTest::newRow("switched, then put back at the end") << ScreenMetrics{1024, 768, 32} << true << true;
        QTest::newRow("declined: ends before the loop, nothing restored")
            << ScreenMetrics{1024, 768, 32} << false << false;
        QTest::newRow("colour refusal: ends before the loop") << ScreenMetrics{1024, 768, 8} << true << false;
    }

    void wholeRun()
    {
        QFETCH(ScreenMetrics, screen);
        QFETCH(bool, answer);
        QFETCH(bool, loopRuns);

        TApplication app;
        app.setTitle(QStringLiteral("Lumora"));
        prepare(screen, {mode(1024, 768, 32), mode(800, 600, 32), mode(640, 480, 32)}, answer);
        app.CreateForm(Form1);
        app.CreateForm(Form6);
        app.CreateForm(Form2);
        app.CreateForm(Fcarregando);
        // Checked after all four forms exist: a refusal marks the program as terminated, but the
        // remaining forms are still created.
        QCOMPARE(app.Terminated(), !loopRuns);

        bool ranInLoop = false;
        QSizeF sizeWhileRunning;
        // A zero timer fires only once an event loop runs, so ranInLoop stays false when the
        // program ends before the loop. The size is sampled inside, since the old mode is back by
        // the time Run() returns. The test relies on Image7Click to end the loop.
        QTimer::singleShot(0, &app, [&] {
            ranInLoop = true;
            sizeWhileRunning = QSizeF(m_display->screen.width, m_display->screen.height);
            Form1->Image7Click();
        });
        app.Run();
        QCOMPARE(ranInLoop, loopRuns);
        if (loopRuns)
            QCOMPARE(sizeWhileRunning, QSizeF(800, 600));
        // Whatever happened, the display is as it was found.
        QCOMPARE(m_display->screen.width, screen.width);
        QCOMPARE(m_display->screen.height, screen.height);
        // Two requests for a switched run, the change and its undoing; none when the guard refused
        // or the user declined.
        QCOMPARE(m_display->callsOf(Kind::Apply).size(), std::size_t(loopRuns ? 2 : 0));
    }
};

QTEST_MAIN(TestDisplayGuard)
#include "test_displayguard.moc"
