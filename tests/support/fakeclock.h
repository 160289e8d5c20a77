#pragma once

#include "common/engineclock.h"

#include <functional>
#include <map>

// The engine clock on virtual time: a whole bus sequence plays in
// milliseconds and deterministically.
class FakeClock : public EngineClock
{
public:
    qint64 nowMs() const override { return m_now; }
    int callAfter(int ms, std::function<void()> fn) override;
    void cancel(int handle) override;
    void processEvents() override;
    void wait(int ms) override { advance(ms); }

    // Moves virtual time forward by `ms`, firing every due callback in
    // deadline order (ties in the order they were scheduled).
    void advance(qint64 ms);
    // Advances in small steps until `done` holds or `limitMs` has passed;
    // returns whether `done` held.
    bool advanceUntil(const std::function<bool()> &done, qint64 limitMs, qint64 stepMs = 1);
    int pendingCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        qint64 deadline;
        int handle;
        std::function<void()> fn;
    };
    bool fireNextDue(qint64 upTo);

    qint64 m_now = 0;
    int m_next = 1;
    std::map<int, Entry> m_entries;
};
