#pragma once

#include <QEventLoop>
#include <QTimer>

// Blocks the caller until finish() is called, a time-out passes or the application quits,
// while the window's events keep flowing (clicks, repaints, other timers). Re-entrant
// handlers may run during the wait; the caller must hold no state that they could invalidate.
class NestedWait final
{
public:
    enum class Outcome { Finished, TimedOut, Aborted };

    NestedWait();

    // Ends the wait with Finished. Safe to call before wait() (it then returns at once) and
    // more than once.
    void finish();

    // Starts (or restarts) the time-out; a running wait() ends with TimedOut when it passes.
    // Calling it again while waiting measures from the new call: an inactivity time-out.
    void restartTimeout(int ms);

    // Runs the nested loop. `timeoutMs` <= 0 waits with no time-out of its own.
    Outcome wait(int timeoutMs);

private:
    QEventLoop m_loop;
    QTimer m_timer;
    bool m_finished = false;
    bool m_timedOut = false;
};
