#include "support/fakeclock.h"

int FakeClock::callAfter(int ms, std::function<void()> fn)
{
    const int handle = m_next++;
    m_entries[handle] = Entry{m_now + qMax(0, ms), handle, std::move(fn)};
    return handle;
}

void FakeClock::cancel(int handle)
{
    m_entries.erase(handle);
}

bool FakeClock::fireNextDue(qint64 upTo)
{
    // Handles grow with scheduling order, so the first minimum found while
    // walking the map in handle order is the earliest-scheduled one.
    auto best = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.deadline <= upTo &&
            (best == m_entries.end() || it->second.deadline < best->second.deadline))
            best = it;
    }
    if (best == m_entries.end())
        return false;
    m_now = qMax(m_now, best->second.deadline);
    auto fn = std::move(best->second.fn);
    m_entries.erase(best);
    fn();
    return true;
}

void FakeClock::processEvents()
{
    while (fireNextDue(m_now)) {
    }
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    while (fireNextDue(target)) {
    }
    // A nested wait inside a handler may already have moved past the target.
    m_now = qMax(m_now, target);
}

bool FakeClock::advanceUntil(const std::function<bool()> &done, qint64 limitMs, qint64 stepMs)
{
    const qint64 end = m_now + limitMs;
    processEvents();
    while (!done()) {
        if (m_now >= end)
            return false;
        advance(qMin(stepMs, end - m_now));
    }
    return true;
}
