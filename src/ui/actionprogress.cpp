#include "ui/actionprogress.h"

#include "engine/bussession.h"
#include "tables/seriestype.h"
#include "ui/elapsedtime.h"

#include <QProgressBar>

ActionProgress::ActionProgress(BusSession &session, QProgressBar *bar, ElapsedTimeDisplay *elapsed,
                               QObject *parent)
    : QObject(parent), m_session(session), m_bar(bar), m_elapsed(elapsed)
{
    connect(&session.status(), &OperationStatus::workChanged, this, &ActionProgress::refresh);
    connect(&session, &BusSession::actionFinished, this, &ActionProgress::actionFinished);
    refresh();
}

QString ActionProgress::describe(const OperationStatus::Work &work)
{
    const QString type = DeviceTypeText(work.deviceType);
    if (work.operation == BusOperation::FindDevices) {
        return work.serial > 0
                   ? QStringLiteral("Finding devices: type of %1 (%2)").arg(work.serial).arg(type)
                   : QStringLiteral("Finding devices: %1 door stations").arg(type);
    }
    const QString what = BusOperationVerb(work.operation);
    if (what.isEmpty() || work.serial <= 0)
        return QString();
    QString text = QStringLiteral("%1 %2 (%3)").arg(what).arg(work.serial).arg(type);
    if (work.parts > 0)
        text += QStringLiteral(", part %1 of %2").arg(work.part).arg(work.parts);
    if (work.percent >= 0)
        text += QStringLiteral(" | %1%").arg(work.percent);
    if (work.msLeft >= 0) {
        // Whole seconds, rounded up: "00:00:00 left" only at the very end.
        const qint64 ms = (work.msLeft + 999) / 1000 * 1000;
        text += QStringLiteral(" | ") + ElapsedTimeDisplay::format(ms) + QStringLiteral(" left");
    }
    return text;
}

void ActionProgress::refresh()
{
    m_text = describe(m_session.status().work());
    // The bar's format replaces only %p, %v and %m: "12%" stays as it is.
    m_bar->setFormat(m_text);
    m_bar->setTextVisible(!m_text.isEmpty());
}

void ActionProgress::busChanged(bool busy)
{
    if (!busy || m_timing)
        return;
    m_timing = true;
    m_elapsed->Stop();
    m_elapsed->Reset();
    m_elapsed->Start();
}

void ActionProgress::actionFinished(const ActionResult &result)
{
    // Another action refused while this one still holds the bus (its own
    // result line is still to come).
    if (result.outcome == ActionResult::Outcome::Refused && !m_session.idle())
        return;
    if (!m_timing)
        return;
    m_timing = false;
    // The time stays shown until the next action starts.
    m_elapsed->Stop();
}

void ActionProgress::otherStarted()
{
    if (!m_timing)
        m_elapsed->Start();
}

void ActionProgress::otherStopped()
{
    if (m_timing)
        return;
    m_elapsed->Stop();
    m_elapsed->Reset();
}
