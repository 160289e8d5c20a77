#pragma once

#include "engine/enginestate.h"

#include <QList>
#include <QString>

#include <optional>

// Lets a progress line through at most once per interval, so that a log
// file or a CI console gets a steady trace instead of one line per part.
class ProgressThrottle
{
public:
    explicit ProgressThrottle(qint64 intervalMs = 1000) : m_intervalMs(intervalMs) {}

    // Whether a line may go out at `nowMs` (a monotonic clock); a line let
    // through starts the next interval.
    bool admit(qint64 nowMs);

private:
    qint64 m_intervalMs;
    std::optional<qint64> m_lastMs;
};

// One door station of a running memory operation.
struct ProgressStation {
    qint32 serial = 0;
    int deviceType = 0; // 0 MAIN, 1 EXT
    int parts = 0;      // commands it takes: reads of 4 bytes, writes of 2
};

// Where a running memory operation stands.
struct ProgressState {
    BusOperation operation = BusOperation::None;
    QList<ProgressStation> stations;
    int index = 0;    // the door station in work
    int position = 0; // parts done over all door stations
    int maximum = 0;  // parts of all door stations
    // The pace so far: `pacedParts` parts took `paceMs`. Counted from the
    // first part done, so that the bus initialisation and the selection do
    // not weigh on every part still to come.
    int pacedParts = 0;
    qint64 paceMs = 0;
};

// Whether the operation's parts are writes (else reads).
bool WritesParts(BusOperation operation);

// "Writing 74565 (MAIN), part 7 of 60, 11%, 1:05 left": the operation, the
// door station in work with its part, the share of the whole operation and
// the time left at the pace so far (left out while there is no pace yet).
// Empty when no door station is in work.
QString ProgressLine(const ProgressState &state);
