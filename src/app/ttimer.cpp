/*
 * Wraps a QTimer that is stopped and, if due, restarted on each real property change.
 */
#include "ttimer.h"

#include <algorithm>

TTimer::TTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::OnTimer);
}

void TTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void TTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    update();
}

void TTimer::update()
{
    m_timer.stop();
    // Interval 3 ticks every 10 ms; 0 or less stays stopped though still enabled.
    if (m_enabled && m_interval > 0)
        m_timer.start(std::max(m_interval, MinimumTickMs));
}
