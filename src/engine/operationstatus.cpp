#include "engine/operationstatus.h"

QString OperationStatus::idleCaption(BusOperation button)
{
    switch (button) {
    case BusOperation::ReadSerials:
        return QStringLiteral("Read serials");
    case BusOperation::SendSerials:
        return QStringLiteral("Send serials");
    case BusOperation::ReadParams:
        return QStringLiteral("Parameters");
    default:
        return QString();
    }
}

QString OperationStatus::caption(BusOperation button) const
{
    return m_captions.value(button, idleCaption(button));
}

void OperationStatus::setCaption(BusOperation button, const QString &caption)
{
    if (idleCaption(button).isEmpty() || caption == this->caption(button))
        return;
    m_captions[button] = caption;
    emit captionChanged(button, caption);
}

void OperationStatus::setProgressMaximum(int maximum)
{
    m_maximum = maximum;
    emit progressChanged(m_position, m_maximum);
    emit workChanged();
}

void OperationStatus::setProgressPosition(int position)
{
    m_position = position;
    emit progressChanged(m_position, m_maximum);
    emit workChanged();
}

void OperationStatus::stepProgress()
{
    setProgressPosition(m_position + 1);
}

void OperationStatus::elapsed(Elapsed action)
{
    m_elapsedRunning = action == Elapsed::Start;
    emit elapsedChanged(action);
}

void OperationStatus::plan(BusOperation operation, const QList<PlannedTarget> &targets,
                           int msPerCommand, int msPerTarget)
{
    m_workOperation = operation;
    m_plan = targets;
    m_targetIndex = 0;
    m_msPerCommand = qMax(0, msPerCommand);
    m_msPerTarget = qMax(0, msPerTarget);
    emit workChanged();
}

void OperationStatus::setTargetIndex(int index)
{
    if (index == m_targetIndex)
        return;
    m_targetIndex = index;
    emit workChanged();
}

void OperationStatus::setSearchStep(bool mainStage, qint32 asked)
{
    m_workOperation = BusOperation::FindDevices;
    m_plan.clear();
    m_mainStage = mainStage;
    m_asked = asked;
    emit workChanged();
}

void OperationStatus::clearWork()
{
    if (m_workOperation == BusOperation::None)
        return;
    m_workOperation = BusOperation::None;
    m_plan.clear();
    m_targetIndex = 0;
    m_asked = 0;
    emit workChanged();
}

OperationStatus::Work OperationStatus::work() const
{
    Work w;
    w.operation = m_workOperation;
    if (m_workOperation == BusOperation::FindDevices) {
        // Door stations announce themselves as the search goes: no share
        // and no time left can be told.
        w.deviceType = m_mainStage ? 0 : 1;
        w.serial = m_asked;
        return w;
    }
    if (m_workOperation == BusOperation::None || m_targetIndex < 0 ||
        m_targetIndex >= m_plan.size())
        return w;
    const PlannedTarget &t = m_plan.at(m_targetIndex);
    w.serial = t.serial;
    w.deviceType = t.deviceType;
    w.parts = t.commands;
    // The position counts the commands done over the whole operation.
    int before = 0;
    for (int i = 0; i < m_targetIndex; ++i)
        before += m_plan.at(i).commands;
    const int doneHere = qBound(0, m_position - before, t.commands);
    w.part = qMin(doneHere + 1, t.commands);
    if (m_maximum > 0)
        w.percent = int(qint64(qBound(0, m_position, m_maximum)) * 100 / m_maximum);
    qint64 commandsLeft = t.commands - doneHere;
    for (int i = m_targetIndex + 1; i < m_plan.size(); ++i)
        commandsLeft += m_plan.at(i).commands;
    const qint64 targetsLeft = m_plan.size() - 1 - m_targetIndex;
    w.msLeft = commandsLeft * m_msPerCommand + targetsLeft * m_msPerTarget;
    return w;
}
