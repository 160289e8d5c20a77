#pragma once

#include <QLabel>
#include <QTimer>

#include <functional>

// Elapsed time of an operation, counting up as "hh:nn:ss".
class ElapsedTimeDisplay : public QLabel
{
    Q_OBJECT
public:
    explicit ElapsedTimeDisplay(QWidget *parent = nullptr);

    // Milliseconds of a monotonic clock; the window passes the engine's, so
    // that an operation's time is the time its commands took. By default
    // the system's monotonic clock.
    void setTimeSource(std::function<qint64()> nowMs);

    void Start();
    void Stop();
    void Reset();
    bool isRunning() const { return m_running; }
    qint64 elapsedMs() const;

    static QString format(qint64 ms);

private:
    void refresh();

    std::function<qint64()> m_now;
    qint64 m_startedAt = 0;
    QTimer m_tick;
    qint64 m_accumulated = 0;
    bool m_running = false;
};
