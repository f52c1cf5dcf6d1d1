#pragma once

#include <QObject>
#include <QTimer>

// A timer as the course's screens expect it: Enabled and Interval as plain properties, ticks
// delivered on the UI thread between events. Like the platform the course was written for, it
// ticks no faster than once every 10 ms, whatever interval is asked for.
class TTimer final : public QObject
{
    Q_OBJECT
public:
    static constexpr int MinimumTickMs = 10;

    explicit TTimer(QObject *parent = nullptr);

    bool Enabled() const { return m_enabled; }
    // Enabling starts ticks at the current interval; enabling an enabled timer changes nothing.
    void setEnabled(bool enabled);
    int Interval() const { return m_interval; }
    // A new interval restarts the count of a running timer.
    void setInterval(int ms);

signals:
    void OnTimer();

private:
    void update();

    QTimer m_timer;
    bool m_enabled = false; // every timer of the program is created disabled
    int m_interval = 1000;
};
