#include "nestedwait.h"

NestedWait::NestedWait()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] {
        m_timedOut = true;
        m_loop.quit();
    });
}

void NestedWait::finish()
{
    m_finished = true;
    m_loop.quit();
}

void NestedWait::restartTimeout(int ms)
{
    m_timer.start(ms);
}

NestedWait::Outcome NestedWait::wait(int timeoutMs)
{
    if (!m_finished && !m_timedOut) {
        if (timeoutMs > 0)
            m_timer.start(timeoutMs);
        // exec() also returns when the application is asked to quit (every running loop is
        // told to exit, and a new one returns at once); neither flag is set then.
        m_loop.exec();
        m_timer.stop();
    }
    if (m_finished)
        return Outcome::Finished;
    if (m_timedOut)
        return Outcome::TimedOut;
    return Outcome::Aborted;
}
