#include "ui/elapsedtime.h"

#include <QElapsedTimer>

ElapsedTimeDisplay::ElapsedTimeDisplay(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    m_now = []() {
        static QElapsedTimer since = []() {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return since.elapsed();
    };
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &ElapsedTimeDisplay::refresh);
    refresh();
}

QString ElapsedTimeDisplay::format(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ElapsedTimeDisplay::setTimeSource(std::function<qint64()> nowMs)
{
    // What ran so far stays counted; the rest is measured on the new clock.
    if (m_running) {
        m_accumulated = elapsedMs();
        m_startedAt = nowMs();
    }
    m_now = std::move(nowMs);
}

qint64 ElapsedTimeDisplay::elapsedMs() const
{
    return m_accumulated + (m_running ? qMax<qint64>(0, m_now() - m_startedAt) : 0);
}

void ElapsedTimeDisplay::Start()
{
    if (m_running)
        return;
    m_running = true;
    m_startedAt = m_now();
    m_tick.start();
    refresh();
}

void ElapsedTimeDisplay::Stop()
{
    if (!m_running)
        return;
    m_accumulated = elapsedMs();
    m_running = false;
    m_tick.stop();
    refresh();
}

void ElapsedTimeDisplay::Reset()
{
    m_accumulated = 0;
    if (m_running)
        m_startedAt = m_now();
    refresh();
}

void ElapsedTimeDisplay::refresh()
{
    setText(format(elapsedMs()));
}
