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
}

void OperationStatus::setProgressPosition(int position)
{
    m_position = position;
    emit progressChanged(m_position, m_maximum);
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
