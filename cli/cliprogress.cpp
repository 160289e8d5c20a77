#include "cli/cliprogress.h"

#include "tables/seriestype.h"

namespace
{

// "0:07", "1:05", "1:02:03"
QString durationText(qint64 ms)
{
    const qint64 seconds = (ms + 999) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2")
                             .arg(m, h > 0 ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2").arg(h).arg(mmss) : mmss;
}

} // namespace

bool ProgressThrottle::admit(qint64 nowMs)
{
    if (m_lastMs && nowMs - *m_lastMs < m_intervalMs)
        return false;
    m_lastMs = nowMs;
    return true;
}

bool WritesParts(BusOperation operation)
{
    return operation == BusOperation::SendSerials || operation == BusOperation::WriteParams ||
           operation == BusOperation::Restore;
}

QString ProgressLine(const ProgressState &state)
{
    const QString operation = BusOperationVerb(state.operation);
    if (operation.isEmpty() || state.index < 0 || state.index >= state.stations.size() ||
        state.maximum <= 0)
        return QString();
    const ProgressStation &station = state.stations.at(state.index);
    // The parts before the door station in work are done; the one in work
    // is the next of its own. Between two door stations the last part of the
    // one just written stays shown until the next one begins.
    int before = 0;
    for (int i = 0; i < state.index; ++i)
        before += state.stations.at(i).parts;
    const int part = qBound(1, state.position - before + 1, qMax(1, station.parts));
    const int position = qBound(0, state.position, state.maximum);

    QString line = QStringLiteral("%1 %2 (%3), part %4 of %5, %6%")
                       .arg(operation)
                       .arg(station.serial)
                       .arg(DeviceTypeText(station.deviceType))
                       .arg(part)
                       .arg(station.parts)
                       .arg(position * 100 / state.maximum);
    if (state.pacedParts > 0 && state.paceMs >= 0) {
        const qint64 left = state.paceMs * (state.maximum - position) / state.pacedParts;
        line += QStringLiteral(", %1 left").arg(durationText(left));
    }
    return line;
}
