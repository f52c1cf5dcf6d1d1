#include "ttimer.h"

#include <QElapsedTimer>
#include <QTest>

// The timers keep the 10 ms floor of the platform the course was written for, and only tick
// while enabled.
class TestTTimer : public QObject
{
    Q_OBJECT
private slots:
    void createdDisabled()
    {
        TTimer timer;
        QVERIFY(!timer.Enabled());
        int ticks = 0;
        connect(&timer, &TTimer::OnTimer, [&] { ++ticks; });
        timer.setInterval(1);
        QTest::qWait(50);
        QCOMPARE(ticks, 0);
    }

    void oneMillisecondTicksNoFasterThanTenMilliseconds()
    {
        TTimer timer;
        timer.setInterval(1);
        int ticks = 0;
        connect(&timer, &TTimer::OnTimer, [&] { ++ticks; });
        QElapsedTimer clock;
        clock.start();
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 5000);
        timer.setEnabled(false);
        // Ten ticks at a 10 ms floor cannot come in less than about 100 ms.
        QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(TestTTimer)
#include "test_ttimer.moc"
