#pragma once

#include "common/engineclock.h"

#include <QList>

// Paces every memory step (the reads, the writes, the selects and the
// reset) at `ms`; the search keeps its own windows.
inline void SetMemoryStepIntervals(const QList<EngineTimer *> &timers, int ms)
{
    for (EngineTimer *timer : timers) {
        const QString &name = timer->name();
        if (name.startsWith(QLatin1String("TRead")) || name.startsWith(QLatin1String("TWrite")) ||
            name.startsWith(QLatin1String("TSelMem")) || name == QLatin1String("TReset"))
            timer->setInterval(ms);
    }
}
