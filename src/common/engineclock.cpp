#include "common/engineclock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

RealClock::RealClock() = default;

RealClock::~RealClock()
{
    for (auto &entry : m_timers)
        delete entry.second;
}

qint64 RealClock::nowMs() const
{
    // Monotonic: a system clock set back or forward (time sync on a site
    // laptop) must not end a drain or a supervision early or late.
    static QElapsedTimer since = []() {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

int RealClock::callAfter(int ms, std::function<void()> fn)
{
    const int handle = m_next++;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, handle, fn = std::move(fn)]() {
        auto it = m_timers.find(handle);
        if (it == m_timers.end())
            return;
        it->second->deleteLater();
        m_timers.erase(it);
        fn();
    });
    m_timers[handle] = timer;
    timer->start(qMax(0, ms));
    return handle;
}

void RealClock::cancel(int handle)
{
    auto it = m_timers.find(handle);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}

void RealClock::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RealClock::wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(qMax(0, ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

EngineTimer::EngineTimer(QString name, EngineClock &clock, int intervalMs)
    : m_name(std::move(name)), m_clock(clock), m_interval(intervalMs)
{
}

EngineTimer::~EngineTimer()
{
    if (m_handle)
        m_clock.cancel(m_handle);
}

void EngineTimer::schedule()
{
    if (m_handle)
        m_clock.cancel(m_handle);
    m_handle = 0;
    // An interval of 0 means a stopped timer, as with the platform timers.
    if (m_enabled && m_interval > 0)
        m_handle = m_clock.callAfter(m_interval, [this]() { fire(); });
}

void EngineTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    schedule();
}

void EngineTimer::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    schedule();
}

void EngineTimer::fire()
{
    m_handle = 0;
    // Re-arm first: a handler that does not disable the timer gets the next tick.
    schedule();
    if (m_handler)
        m_handler();
}
